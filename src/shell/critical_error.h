#pragma once
// The " Error " box of device-level file failures. It is made during start-up,
// so that nothing has to be found while a file call is failing.
#include <string>

#include "ui/window.h"

constexpr int CRITICAL_ERROR_CODES = 16;
extern const char* const critical_error_texts[CRITICAL_ERROR_CODES];

extern WindowPtr error_window;

// Creates the hidden box with its two buttons; false when memory runs out.
bool error_window_create();
void error_window_destroy();

// The platform's critical-error hook: shows the box naming the path and the
// error. True when the user chose Retry. A device that is not a disk fails the
// call without a box. Without the box (or in console mode, where nobody can
// answer) the line goes to standard error and the call fails.
bool critical_error_handler(int code, const std::string& path, bool retry_allowed);
