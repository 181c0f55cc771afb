#pragma once
// The command line: "talox source [/L:x] [/B] [/R]" in any case and combination,
// and the conventional -L/--load-address, -f/--format, -b/--mono, -r/--remain,
// -h/--help, --version, and the actions for build scripts (--save, --fill,
// --compare, --crc, --reset, --report, --watch). Parsing is a pure function; applying the result sets the globals.
#include <cstdint>
#include <string>
#include <vector>

#include "shell/setup_line.h"

// Exit statuses.
constexpr int EXIT_OK = 0;
constexpr int EXIT_BATCH_FAILED = 1;  // batch load failed, aborted or out of range; no board
constexpr int EXIT_USAGE = 2;         // command-line error, or no terminal for an interactive run
constexpr int EXIT_DIFFERENT = 3;     // --compare found differences
constexpr int EXIT_LOST_DATA = 4;     // --strict: a load cut or folded data, or found no data records

// A --poke: bytes to write at an address.
struct Poke {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
};

// Actions for build scripts, run in this order whatever their order on the
// command line: set, show-setup, fill, load (the sources), poke, compare, dump,
// save, crc, reset, watch.
struct ScriptActions {
    bool fill = false;
    uint8_t fill_value = 0;
    bool compare = false;
    std::string compare_path;
    bool save = false;
    std::string save_path;
    int16_t save_format = -1;  // -1: the stored save format
    bool save_swap = false;
    bool crc = false;
    bool reset = false;
    unsigned reset_ms = 100;
    bool report = false;
    bool watch = false;
    bool strict = false;  // a load that loses data fails with EXIT_LOST_DATA
    bool merge = false;   // every source loaded in turn, each writing only its records' bytes
    std::vector<Poke> pokes;  // in the order given
    bool dump = false;        // memory in xxd's form on standard output
    bool has_dump_range = false;
    uint32_t dump_from = 0;
    uint32_t dump_to = 0;  // inclusive
    // --from/--to: the range of save, fill and crc (fill and crc default to all memory).
    bool has_from = false;
    bool has_to = false;
    uint32_t from = 0;
    uint32_t to = 0;
    // --set NAME=VALUE, applied (and stored) before every other action; --show-setup after them.
    std::vector<SetupItem> setup;
    bool show_setup = false;

    bool any() const {
        return fill || compare || save || crc || reset || report || watch || !pokes.empty() || dump ||
               !setup.empty() || show_setup;
    }
};

struct CommandLine {
    enum class Action { Run, Usage, Help, Version, Error };
    Action action = Action::Run;
    std::string message;  // Error: the line to print

    int16_t force_mono = 0;
    bool no_mouse = false;   // --no-mouse: no mouse reports this run
    int16_t mouse_set = -1;  // --mouse=on|off: the stored setting becomes 1 or 0; -1 keeps it
    int16_t scan_item_enabled = 0;
    int16_t remain_after_load = 0;
    int16_t source_given = 0;
    std::string source_path;  // the last source given
    std::vector<std::string> sources;  // every source, in the order given
    uint32_t load_start = 0;
    int16_t file_format = -1;  // -f/--format: the format for this run only; -1 keeps the setting
    bool format_auto = false;  // -f auto: the format the source's content shows
    ScriptActions script;
    bool quiet = false;  // -q/--quiet: no progress lines

    // A source or an action given without /R: do it and leave.
    bool batch() const { return (source_given || script.any()) && !remain_after_load; }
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
