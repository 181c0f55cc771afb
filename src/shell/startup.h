#pragma once
// The run after the command line: start-up, the batch load or the main screen,
// and the one shutdown sequence every way out goes through.
#include <functional>

#include "shell/cmdline.h"

struct RunHooks {
    // Installs the display just before the screen is started (the terminal, or
    // nothing in console mode and in tests). False stops the run with status 2.
    std::function<bool()> start_screen;
    // Ends the process after a quit signal's shutdown (the product exits; tests
    // may leave otherwise). It must not return.
    std::function<void(int status)> leave;
};

// 1 when the configuration file was read at start-up: a first run has none.
extern int16_t settings_loaded;

// Runs everything from the board and the work block to the shutdown sequence
// and returns the exit status.
int talox_run(const CommandLine& line, const RunHooks& hooks);
