#pragma once
// The command line: "talox source [/L:x] [/B] [/R]" in any case and combination,
// and the conventional -L/--load-address, -f/--format, -b/--mono, -r/--remain,
// -h/--help, --version. Parsing is a pure function; applying the result sets the globals.
#include <cstdint>
#include <string>

// Exit statuses.
constexpr int EXIT_OK = 0;
constexpr int EXIT_BATCH_FAILED = 1;  // batch load failed, aborted or out of range; no board
constexpr int EXIT_USAGE = 2;         // command-line error, or no terminal for an interactive run

struct CommandLine {
    enum class Action { Run, Usage, Help, Version, Error };
    Action action = Action::Run;
    std::string message;  // Error: the line to print

    int16_t force_mono = 0;
    int16_t scan_item_enabled = 0;
    int16_t remain_after_load = 0;
    int16_t source_given = 0;
    std::string source_path;
    uint32_t load_start = 0;
    int16_t file_format = -1;  // -f/--format: the format for this run only; -1 keeps the setting

    // A source given without /R: load it and leave.
    bool batch() const { return source_given && !remain_after_load; }
};

// Does the name an argument gives exist (file or directory)?
using PathExists = bool (*)(const std::string& path);

// argv[0] is the program and is not examined.
CommandLine cmdline_parse(int argc, const char* const* argv, PathExists exists);
// The same with the real file system.
CommandLine cmdline_parse(int argc, const char* const* argv);

// The usage text, one line per string joined with '\n' and ending in one; with
// conventional set, followed by the conventional forms and the exit statuses.
std::string cmdline_usage(bool conventional);
std::string cmdline_version();

// Copies the result into the command-line globals (after settings_defaults).
void cmdline_apply(const CommandLine& line);
