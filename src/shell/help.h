#pragma once
// The Help window of the main screen's keys (F1).
#include <cstdint>

#include "ui/window.h"

// The key hook of the main window, and the one the file dialogs are given:
// on F1 it shows the Help window and then lets the calling dialog go on where
// it was; other keys are ignored.
void help_hook(Window* window, int16_t ascii, int16_t scan);
// Shows the Help window until OK, Enter or Escape.
void help_window();
