#pragma once
// The actions a build script asks of one run, after start-up: fill, load the
// source, compare, save, crc, reset, then watch the source and load it again.
#include "shell/cmdline.h"

// Runs the actions line names and the load of its source; returns the exit
// status (EXIT_OK, EXIT_BATCH_FAILED, EXIT_USAGE for a range outside memory,
// EXIT_DIFFERENT when --compare found differences).
int script_run(const CommandLine& line);
// Prints the result lines held back while the screen owned the terminal.
void script_output_flush();
