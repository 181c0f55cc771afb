#include "shell/script.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <zlib.h>

#include "hardware/memory.h"
#include "hardware/registers.h"
#include "platform/display/screen.h"
#include "platform/system/clock.h"
#include "platform/system/file.h"
#include "platform/system/path.h"
#include "platform/system/signals.h"
#include "platform/system/watch.h"
#include "state/hex.h"
#include "state/settings.h"
#include "state/work_block.h"
#include "transfer/fill.h"
#include "transfer/format_detect.h"
#include "transfer/load.h"
#include "transfer/save.h"
#include "transfer/transfer_files.h"
#include "ui/message_box.h"

namespace {

// How long a changed source must stay untouched before it is loaded again.
constexpr unsigned WATCH_QUIET_MS = 200;

const char* const FORMAT_OPTIONS[] = {"binary", "intel", "motorola", "external"};
const char* const FORMAT_NAMES[] = {"binary", "Intel HEX", "Motorola S-records", "external"};

std::string hex(uint32_t value, int leading_zeros = 0) {
    char text[9];
    u32_to_hex(value, text, leading_zeros);
    return text;
}

// Result lines go to standard output; while the screen owns the terminal they
// wait for it to close.
std::vector<std::string> held_lines;

void out_line(const std::string& text) {
    if (display_get()) {
        held_lines.push_back(text);
        return;
    }
    std::fputs((text + "\n").c_str(), stdout);
    std::fflush(stdout);
}

uint32_t memory_bytes() { return memory_kb * 1024u; }

// CRC-32 (zlib's) of emulation memory from..to, a block at a time.
uint32_t memory_crc(uint32_t from, uint32_t to) {
    uLong crc = crc32(0L, Z_NULL, 0);
    PageSteps steps(from, to - from + 1);
    PageStep step;
    while (steps.next(step)) {
        block_read(transfer_buffer, step.page, 0);
        crc = crc32(crc, transfer_buffer + step.offset, step.length);
    }
    return static_cast<uint32_t>(crc);
}

// The stored settings an action borrows for itself, given back when it ends.
template <typename T>
class Borrow {
public:
    Borrow(T& setting, T value) : setting_(setting), saved_(setting) { setting_ = value; }
    ~Borrow() { setting_ = saved_; }
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;

private:
    T& setting_;
    T saved_;
};

bool range_inside_memory(const ScriptActions& s) {
    if (!s.has_from || s.to < memory_bytes()) return true;
    message_box(("--from " + hex(s.from) + "h --to " + hex(s.to) + "h is outside memory.").c_str(),
                ("Valid range: 0h - " + hex(memory_bytes() - 1) + "h.").c_str(), 1);
    return false;
}

bool fill(const ScriptActions& s) {
    Borrow<uint8_t> value(blank_value, s.fill_value);
    ProgressWindow progress(" Filling ", memory_kb);
    const uint32_t from = s.has_from ? s.from : 0;
    const uint32_t to = s.has_from ? s.to : memory_bytes() - 1;
    const int16_t result = fill_pages(from, to - from + 1, progress, 0);
    pages_load(view_block);
    return result == 1;
}

// The format to load the source in: by content for -f auto, else as set, with
// a warning when a binary load is asked of a file that reads as records.
int16_t load_format(const CommandLine& line) {
    const int16_t found = source_format_detect(line.source_path);
    if (line.format_auto) return found;
    if (file_format != FORMAT_BINARY || found == FORMAT_BINARY) return file_format;
    const std::string first = line.source_path + " reads as " + FORMAT_NAMES[found] + ".";
    const std::string second = std::string("Loading it as binary, as set; -f ") + FORMAT_OPTIONS[found] +
                               " reads it as " + FORMAT_NAMES[found] + ".";
    message_box(first.c_str(), second.c_str(), 1);
    return file_format;
}

bool save(const ScriptActions& s) {
    Borrow<uint32_t> from(save_from, s.from);
    Borrow<uint32_t> to(save_to, s.to);
    Borrow<int16_t> format(file_format, s.save_format >= 0 ? s.save_format : file_format);
    Borrow<int16_t> swap(swap_bytes, s.save_swap ? int16_t{1} : swap_bytes);
    return save_range(s.save_path) == 1;
}

void crc(const ScriptActions& s) {
    const uint32_t from = s.has_from ? s.from : 0;
    const uint32_t to = s.has_from ? s.to : memory_bytes() - 1;
    out_line(hex(memory_crc(from, to), 1) + " " + hex(from) + "h-" + hex(to) + "h");
}

// Every unit's Reset line low for ms, then back to its Out: state.
void reset_target(unsigned ms) {
    int16_t kept[4];
    std::copy(std::begin(out_reset), std::end(out_reset), kept);
    for (int u = 0; u < unit_count; ++u) set_reset_out(1, u);
    clock_delay_ms(ms);
    for (int u = 0; u < unit_count; ++u) set_reset_out(kept[u], u);
}

std::string local_time() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &parts);
    return text;
}

// Loads the source again each time it changes, until a quit signal.
int watch(const CommandLine& line, FileWatch& watcher) {
    std::string error;
    for (;;) {
        const FileWatch::Event event = watcher.wait(WATCH_QUIET_MS, error);
        if (event == FileWatch::Event::Quit) {
            signal_quit_claim();
            return EXIT_OK;
        }
        if (event == FileWatch::Event::Error) {
            message_box("Unable to watch:", error.c_str(), 1);
            return EXIT_BATCH_FAILED;
        }
        uint32_t loaded = 0;
        if (load_file(line.source_path, &loaded) != 1) continue;
        std::string text = local_time() + " " + path_basename(line.source_path) + " " + std::to_string(loaded) +
                           " bytes";
        if (loaded > 0) text += " CRC-32 " + hex(memory_crc(load_start, load_start + loaded - 1), 1);
        if (line.script.reset) {
            reset_target(line.script.reset_ms);
            text += " reset";
        }
        out_line(text);
    }
}

}  // namespace

int script_run(const CommandLine& line) {
    const ScriptActions& s = line.script;
    if (!range_inside_memory(s)) return EXIT_USAGE;
    // A watch that cannot start fails before anything is written.
    FileWatch watcher;
    std::string error;
    if (s.watch && !watcher.open(line.source_path, error)) {
        message_box("Unable to watch:", error.c_str(), 1);
        return EXIT_BATCH_FAILED;
    }
    if (s.fill && !fill(s)) return EXIT_BATCH_FAILED;
    Borrow<int16_t> format(file_format, line.source_given ? load_format(line) : file_format);
    if (line.source_given) {
        const int status = batch_load();
        if (status != EXIT_OK) return status;
    }
    if (s.save && !save(s)) return EXIT_BATCH_FAILED;
    if (s.crc) crc(s);
    if (s.reset) reset_target(s.reset_ms);
    if (s.watch) return watch(line, watcher);
    return EXIT_OK;
}

void script_output_flush() {
    for (const std::string& text : held_lines) std::fputs((text + "\n").c_str(), stdout);
    held_lines.clear();
    std::fflush(stdout);
}
