#pragma once
// The actions a build script asks of one run, after start-up: fill, load the
// source (or merge the sources), poke, compare, dump, save, crc, reset, then
// watch the source and load it again.
#include "shell/cmdline.h"
#include "state/transfer_request.h"
#include "transfer/load.h"

// Runs the actions line names and the load of its source; returns the exit
// status (EXIT_OK, EXIT_BATCH_FAILED, EXIT_USAGE for a range outside memory,
// EXIT_DIFFERENT when --compare found differences).
int script_run(const CommandLine& line);
// The batch load of the source: the request (or shows "Load address out of
// range." and sets load_start to 0), then the scope recomputed. Returns the
// exit status: 0 when the file was loaded, 1 when the load failed, was aborted
// or the address was out of range.
// warnings, when given, receives what the load lost; written, what a merged
// load wrote.
int batch_load(const LoadRequest& request, LoadWarnings* warnings = nullptr, MemoryRanges* written = nullptr);
// While --watch runs, the exit status a quit signal ends it with (that of the
// actions before it, whether the signal comes between reloads or during one);
// -1 otherwise.
int script_watch_status();
// Prints the result lines held back while the screen owned the terminal and
// flushes standard output. Returns status, or EXIT_BATCH_FAILED (saying why on
// standard error) when standard output could not be written.
int script_output_flush(int status);
