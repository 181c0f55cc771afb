#include "shell/script.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "hardware/cards.h"
#include "hardware/memory.h"
#include "hardware/registers.h"
#include "platform/terminal/screen.h"
#include "platform/system/clock.h"
#include "platform/system/crc.h"
#include "platform/system/file.h"
#include "platform/system/path.h"
#include "platform/system/signals.h"
#include "platform/system/watch.h"
#include "report/report.h"
#include "shell/setup_line.h"
#include "state/hex.h"
#include "state/settings.h"
#include "state/transfer_request.h"
#include "state/work_block.h"
#include "transfer/fill.h"
#include "transfer/format_detect.h"
#include "transfer/hex_read.h"
#include "transfer/load.h"
#include "transfer/range_ops.h"
#include "transfer/save.h"
#include "transfer/transfer_files.h"
#include "ui/message_box.h"

namespace {

// How long a changed source must stay untouched before it is loaded again.
constexpr unsigned WATCH_QUIET_MS = 200;

const char* const FORMAT_OPTIONS[] = {"binary", "intel", "motorola", "external", "elf"};
const char* const FORMAT_NAMES[] = {"binary", "Intel HEX", "Motorola S-records", "external", "ELF"};

std::string hex(uint32_t value, int leading_zeros = 0) {
    char text[9];
    u32_to_hex(value, text, leading_zeros);
    return text;
}

// At most this many differing runs or overwritten ranges are listed.
constexpr size_t LISTED_MAX = 20;

// While --watch runs: the exit status it ends with, else -1.
int watch_status = -1;

// Result lines go to standard output; while the screen owns the terminal they
// wait for it to close.
std::vector<std::string> held_lines;

// The reason of the first failed write to standard output, else 0: a full
// disk or a closed pipe must not pass for a finished dump.
int output_errno = 0;

void out_write(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && output_errno == 0) output_errno = errno;
}

void out_flush() {
    if (std::fflush(stdout) != 0 && output_errno == 0) output_errno = errno;
}

// Text for standard output as it is, newlines included.
void out_text(std::string_view text) {
    if (display_get()) {
        held_lines.emplace_back(text);
        return;
    }
    out_write(text);
}

void out_line(const std::string& text) {
    out_text(text + "\n");
    if (!display_get()) out_flush();
}

uint32_t memory_bytes() { return memory_kb * 1024u; }

bool range_inside_memory(const ScriptActions& s) {
    if (!s.has_from || s.to < memory_bytes()) return true;
    message_box(("--from " + hex(s.from) + "h --to " + hex(s.to) + "h is outside memory.").c_str(),
                ("Valid range: 0h - " + hex(memory_bytes() - 1) + "h.").c_str(), BUTTONS_OK);
    return false;
}

bool fill(const ScriptActions& s) {
    FillRequest request = fill_request_from_settings();
    request.value = s.fill_value;
    if (s.has_from) {
        request.from = s.from;
        request.length = s.to - s.from + 1;
    }
    const FillResult result = fill_memory(request);
    pages_load(view_block);
    return result == FillResult::Filled;
}

// The format to load a source in: by content for -f auto, else as set, with
// a warning when a binary load is asked of a file that reads as records.
int16_t load_format(const CommandLine& line, const std::string& path) {
    // A set record format needs no look at the content, which is a whole read of the file.
    if (!line.format_auto && file_format != FORMAT_BINARY) return file_format;
    const int16_t found = source_format_detect(path);
    if (line.format_auto) return found;
    if (file_format != FORMAT_BINARY || found == FORMAT_BINARY) return file_format;
    const std::string first = path + " reads as " + FORMAT_NAMES[found] + ".";
    const std::string second = std::string("Loading it as binary, as set; -f ") + FORMAT_OPTIONS[found] +
                               " reads it as " + FORMAT_NAMES[found] + ".";
    message_box(first.c_str(), second.c_str(), BUTTONS_OK);
    return file_format;
}

bool save(const ScriptActions& s) {
    SaveRequest request = save_request_from_settings(s.save_path);
    request.from = s.from;
    request.to = s.to;
    if (s.save_format >= 0) request.format = s.save_format;
    if (s.save_swap) request.swap = true;
    return save_range(request) == SaveResult::Saved;
}

void crc(const ScriptActions& s) {
    const uint32_t from = s.has_from ? s.from : 0;
    const uint32_t to = s.has_from ? s.to : memory_bytes() - 1;
    out_line(hex(memory_crc(from, to), 1) + " " + hex(from) + "h-" + hex(to) + "h");
}

// The format a file is read in: by content for -f auto, else as set.
int16_t format_for(const CommandLine& line, const std::string& path) {
    return line.format_auto ? source_format_detect(path) : file_format;
}

std::string byte_hex(uint8_t value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// A run of differing bytes: where it starts and ends, and its first pair.
struct Difference {
    uint32_t from = 0;
    uint32_t to = 0;
    uint8_t memory = 0;
    uint8_t file = 0;
};

// Memory from load_start against the image loading path would give, without
// writing memory. 1 equal, 0 different, -1 when there is no image.
int compare(const CommandLine& line) {
    const std::string& path = line.script.compare_path;
    LoadRequest request = load_request_from_settings(path);
    request.format = format_for(line, path);
    if (!file_exists(path)) {
        message_box("Unable to find:", path.c_str(), BUTTONS_OK);
        return -1;
    }
    if (load_start >= memory_bytes()) {
        message_box("Load address out of range.", ("Valid range: 0h - " + hex(memory_bytes() - 1) + "h.").c_str(),
                    BUTTONS_OK);
        return -1;
    }
    LoadImage image;
    if (!load_image_open(request, image)) return -1;

    const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(image.size(), memory_bytes() - load_start));
    std::vector<Difference> runs;
    uint64_t differing = 0;
    size_t run_count = 0;
    bool in_run = false;
    PageSteps steps(load_start, length);
    PageStep step;
    while (steps.next(step)) {
        const uint8_t* in_file = nullptr;
        if (image.take(step.length, in_file) != static_cast<long>(step.length)) {
            message_box("Unable to read:", path.c_str(), BUTTONS_OK);
            return -1;
        }
        block_read(search_pages, step.page, 0);
        for (uint32_t i = 0; i < step.length; ++i) {
            const uint8_t in_memory = search_pages[step.offset + i];
            const uint32_t address = step.page * BLOCK_BYTES + step.offset + i;
            if (in_memory == in_file[i]) {
                in_run = false;
                continue;
            }
            ++differing;
            if (!in_run) {
                ++run_count;
                if (runs.size() < LISTED_MAX) runs.push_back({address, address, in_memory, in_file[i]});
            } else if (run_count <= LISTED_MAX) {
                runs.back().to = address;
            }
            in_run = true;
        }
    }
    for (const Difference& d : runs) {
        out_line(hex(d.from) + "h-" + hex(d.to) + "h: " + std::to_string(d.to - d.from + 1) +
                 " bytes differ (first: memory " + byte_hex(d.memory) + "h, file " + byte_hex(d.file) + "h)");
    }
    if (run_count > runs.size()) out_line("... and " + std::to_string(run_count - runs.size()) + " more runs");
    if (run_count > 0) {
        out_line(std::to_string(differing) + " bytes differ in " + std::to_string(run_count) + " runs");
    }
    return run_count == 0 ? 1 : 0;
}

// What the records of a HEX or S-record load, or the loadable segments of an
// ELF one, covered, told by the reader.
class RecordReport {
public:
    RecordReport() = default;
    RecordReport(const RecordReport&) = delete;
    RecordReport& operator=(const RecordReport&) = delete;

    RecordObserver observer() {
        return [this](uint32_t address, uint32_t count) { records_.push_back({address, count}); };
    }

    // Of an ELF load (segments) or of records.
    void print(bool segments) const {
        const std::string kind = segments ? "segment" : "record";
        // Coverage depth changes at each record's ends; a sweep over the record
        // addresses gives the covered ranges (depth >= 1), one over where the
        // address mask puts them in memory the overwritten ones (depth >= 2),
        // records folded onto others included.
        uint64_t mask = 1;
        while (mask < memory_bytes()) mask <<= 1;
        std::vector<std::pair<uint64_t, int>> edges, masked;
        uint64_t data = 0, cut = 0;
        for (const auto& [address, count] : records_) {
            if (count == 0) continue;
            edges.push_back({address, 1});
            edges.push_back({static_cast<uint64_t>(address) + count, -1});
            const uint64_t target = address & (mask - 1);
            masked.push_back({target, 1});
            masked.push_back({target + count, -1});
            data += count;
            cut += cut_bytes(address, count);
        }
        std::vector<std::pair<uint64_t, uint64_t>> covered, overwritten;
        uint64_t overwritten_bytes = 0;
        sweep(edges, [&](uint64_t at, uint64_t next, int depth) {
            if (depth >= 1) extend(covered, at, next);
        });
        sweep(masked, [&](uint64_t at, uint64_t next, int depth) {
            if (depth < 2) return;
            extend(overwritten, at, next);
            overwritten_bytes += (next - at) * static_cast<uint64_t>(depth - 1);
        });
        out_line((segments ? "Segments" : "Records") + std::string(" cover: ") + ranges_text(covered, covered.size()));
        out_line("Data bytes: " + std::to_string(data));
        std::string line = "Overwritten by a later " + kind + ": " + std::to_string(overwritten_bytes) + " bytes";
        if (!overwritten.empty()) line += " (" + ranges_text(overwritten, LISTED_MAX) + ")";
        out_line(line);
        out_line("Cut at the end of memory: " + std::to_string(cut) + " bytes");
    }

private:
    // Calls take(at, next, depth) for each stretch between edges, in order.
    template <typename Take>
    static void sweep(std::vector<std::pair<uint64_t, int>>& edges, Take take) {
        std::sort(edges.begin(), edges.end());
        int depth = 0;
        for (size_t i = 0; i < edges.size(); ++i) {
            const uint64_t at = edges[i].first;
            depth += edges[i].second;
            if (i + 1 < edges.size() && edges[i + 1].first == at) continue;  // all edges at one place first
            const uint64_t next = i + 1 < edges.size() ? edges[i + 1].first : at;
            take(at, next, depth);
        }
    }

    // Adds from..to (exclusive) to ranges, joining it to the last one when they meet.
    static void extend(std::vector<std::pair<uint64_t, uint64_t>>& ranges, uint64_t from, uint64_t to) {
        if (from >= to) return;
        if (!ranges.empty() && ranges.back().second == from) {
            ranges.back().second = to;
        } else {
            ranges.push_back({from, to});
        }
    }

    static std::string ranges_text(const std::vector<std::pair<uint64_t, uint64_t>>& ranges, size_t most) {
        if (ranges.empty()) return "none";
        std::string text;
        for (size_t i = 0; i < ranges.size() && i < most; ++i) {
            if (i > 0) text += ", ";
            text += hex(static_cast<uint32_t>(ranges[i].first)) + "h-" +
                    hex(static_cast<uint32_t>(ranges[i].second - 1)) + "h";
        }
        if (ranges.size() > most) text += ", ... " + std::to_string(ranges.size() - most) + " more";
        return text;
    }

    // The bytes of a record that do not reach memory: the reader keeps a
    // record from its masked address to the end of memory, and the load puts
    // the image from load_start on.
    static uint64_t cut_bytes(uint32_t address, uint32_t count) {
        const uint64_t size = memory_bytes();
        uint64_t mask = 1;
        while (mask < size) mask <<= 1;
        const uint64_t target = address & (mask - 1);
        const uint64_t kept_in_image = target < size ? std::min<uint64_t>(count, size - target) : 0;
        const uint64_t room = target + load_start < size ? size - target - load_start : 0;
        return count - std::min(kept_in_image, room);
    }

    std::vector<std::pair<uint32_t, uint32_t>> records_;
};

// Every unit's Reset line low for ms, then back to its Out: state.
void reset_target(unsigned ms) {
    int16_t kept[4];
    std::copy(std::begin(target_lines().reset), std::end(target_lines().reset), kept);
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

// Loads the source again each time it changes, until a quit signal. The
// format is decided again each time: the file may have been rewritten in another.
int watch(const CommandLine& line, FileWatch& watcher) {
    std::string error;
    for (;;) {
        const FileWatch::Event event = watcher.wait(WATCH_QUIET_MS, error);
        if (event == FileWatch::Event::Quit) {
            signal_quit_claim();
            return EXIT_OK;
        }
        // Its lines on standard error carry the time and the file's name, as those on standard output.
        console_prefix_set(local_time() + " " + path_basename(line.source_path) + ": ");
        if (event == FileWatch::Event::Error) {
            message_box("Unable to watch:", error.c_str(), BUTTONS_OK);
            console_prefix_set("");
            return EXIT_BATCH_FAILED;
        }
        uint32_t loaded = 0;
        LoadRequest request = load_request_from_settings(line.source_path);
        request.format = load_format(line, line.source_path);
        // The stored merge setting holds as it does for the first load.
        request.merge = request.merge || line.script.merge;
        const LoadResult result = load_file(request, &loaded);
        console_prefix_set("");
        // A converter the signal was passed on to has ended without its output.
        if (signal_quit_pending()) {
            message_box(("Reload stopped by " + signal_name(signal_quit_claim()) + ".").c_str(), nullptr, BUTTONS_OK);
            return EXIT_OK;
        }
        if (result != LoadResult::Loaded) continue;
        std::string text =
            local_time() + " " + path_basename(line.source_path) + " " + std::to_string(loaded) + " bytes";
        if (loaded > 0) text += " CRC-32 " + hex(memory_crc(load_start, load_start + loaded - 1), 1);
        if (line.script.reset) {
            reset_target(line.script.reset_ms);
            text += " reset";
        }
        out_line(text);
    }
}

// Who wrote each byte so far in a run of merged loads: disjoint ranges in
// address order, each with the index of its source.
class MergeLedger {
public:
    // Takes the ranges source wrote; returns the bytes it wrote over each
    // earlier source's, by source index.
    std::vector<uint64_t> add(const MemoryRanges& written, size_t source) {
        std::vector<uint64_t> over(source + 1, 0);
        std::vector<Owned> next;
        size_t first = 0;
        for (const Owned& o : owned_) {
            while (first < written.size() && written[first].second <= o.from) ++first;
            uint64_t at = o.from;
            for (size_t k = first; at < o.to; ++k) {
                if (k == written.size() || written[k].first >= o.to) {
                    next.push_back({at, o.to, o.source});
                    break;
                }
                const auto [a, b] = written[k];
                if (a > at) next.push_back({at, a, o.source});
                const uint64_t hit_from = std::max(a, at);
                const uint64_t hit_to = std::min(b, o.to);
                if (hit_from < hit_to) over[o.source] += hit_to - hit_from;
                at = std::max(at, b);
            }
        }
        for (const auto& [a, b] : written) next.push_back({a, b, source});
        std::sort(next.begin(), next.end(), [](const Owned& x, const Owned& y) { return x.from < y.from; });
        owned_ = std::move(next);
        return over;
    }

private:
    struct Owned {
        uint64_t from;
        uint64_t to;
        size_t source;
    };
    std::vector<Owned> owned_;
};

// The sources after the first are converted before anything is written, so
// that a bad one changes no memory: the first is checked by its own load.
bool merge_sources_readable(const CommandLine& line, const std::vector<int16_t>& formats) {
    for (size_t i = 1; i < line.sources.size(); ++i) {
        const std::string& path = line.sources[i];
        if (!file_exists(path)) {
            message_box("Unable to find:", path.c_str(), BUTTONS_OK);
            return false;
        }
        LoadRequest request = load_request_from_settings(path);
        request.format = formats[i];
        LoadImage image;
        if (!load_image_open(request, image)) return false;
    }
    return true;
}

// Every source loaded in turn, each writing only the bytes it holds; the
// bytes one writes over an earlier one's are said in one line. Returns the
// exit status; warnings gathers what the loads lost.
int merge_sources(const CommandLine& line, const RecordObserver& observer, LoadWarnings& warnings) {
    // Each format decided once, its warning said once.
    std::vector<int16_t> formats;
    for (const std::string& path : line.sources) formats.push_back(load_format(line, path));
    if (!merge_sources_readable(line, formats)) return EXIT_BATCH_FAILED;
    MergeLedger ledger;
    for (size_t i = 0; i < line.sources.size(); ++i) {
        const std::string& path = line.sources[i];
        LoadRequest request = load_request_from_settings(path);
        request.format = formats[i];
        request.merge = true;
        request.observer = observer;
        LoadWarnings lost;
        MemoryRanges written;
        const int status = batch_load(request, &lost, &written);
        if (status != EXIT_OK) return status;
        warnings.cut_bytes += lost.cut_bytes;
        warnings.folded_bytes += lost.folded_bytes;
        warnings.no_data_records = warnings.no_data_records || lost.no_data_records;
        const std::vector<uint64_t> over = ledger.add(written, i);
        std::string text;
        for (size_t k = 0; k < i; ++k) {
            if (over[k] == 0) continue;
            text += (text.empty() ? " " : ", ") + std::to_string(over[k]) + " bytes of " + line.sources[k];
        }
        if (!text.empty()) message_box((path + " overwrites" + text + ".").c_str(), nullptr, BUTTONS_OK);
    }
    return EXIT_OK;
}

// --poke and --dump ranges inside memory; else the message naming the valid range.
bool memory_actions_inside(const ScriptActions& s) {
    const uint64_t size = memory_bytes();
    auto outside = [size](const char* option, uint64_t from, uint64_t to) {
        message_box((std::string(option) + " " + hex(static_cast<uint32_t>(from)) + "h-" +
                     hex(static_cast<uint32_t>(std::min<uint64_t>(to, 0xFFFFFFFF))) + "h is outside memory.")
                        .c_str(),
                    ("Valid range: 0h - " + hex(static_cast<uint32_t>(size - 1)) + "h.").c_str(), BUTTONS_OK);
        return false;
    };
    for (const Poke& p : s.pokes) {
        const uint64_t last = static_cast<uint64_t>(p.address) + p.bytes.size() - 1;
        if (last >= size) return outside("--poke", p.address, last);
    }
    if (s.has_dump_range && s.dump_to >= size) return outside("--dump", s.dump_from, s.dump_to);
    return true;
}

// Writes each poke's bytes; with Verify Load they are read back, and the
// first byte that differs is named.
bool poke(const ScriptActions& s) {
    for (const Poke& p : s.pokes) {
        PageSteps steps(p.address, static_cast<uint32_t>(p.bytes.size()));
        PageStep step;
        size_t done = 0;
        while (steps.next(step)) {
            const uint8_t* data = p.bytes.data() + done;
            page_put(step.page, step.offset, data, step.length, false);
            if (verify_load) {
                block_read(page_buffer, step.page, 0);
                for (uint32_t i = 0; i < step.length; ++i) {
                    if (page_buffer[step.offset + i] == data[i]) continue;
                    const uint32_t address = step.page * BLOCK_BYTES + step.offset + i;
                    message_box(address_text(" Poke error at ", address).c_str(),
                                (" Wrote " + byte_hex(data[i]) + "h, read " + byte_hex(page_buffer[step.offset + i]) +
                                 "h.")
                                    .c_str(),
                                BUTTONS_OK);
                    pages_load(view_block);
                    return false;
                }
            }
            done += step.length;
        }
    }
    pages_load(view_block);
    return true;
}

// Two hex digits of each byte value, and what the text column shows of it.
struct DumpTables {
    char hex[256][2];
    char text[256];
    constexpr DumpTables() : hex(), text() {
        constexpr char digits[] = "0123456789abcdef";
        for (int b = 0; b < 256; ++b) {
            hex[b][0] = digits[b >> 4];
            hex[b][1] = digits[b & 0xF];
            text[b] = b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
        }
    }
};
constexpr DumpTables DUMP_TABLES;

// A whole line's length: "%08x: ", 8 groups and their spaces, a space, 16
// characters, '\n'.
constexpr size_t DUMP_LINE = 68;

// One line as xxd prints it at out: the address as %08x, the n bytes (at most
// 16) in groups of two, then their printable characters. Returns its length.
size_t dump_line(char* out, uint32_t address, const uint8_t* b, size_t n) {
    constexpr size_t TEXT_AT = 10 + 39 + 2;
    for (int i = 0; i < 4; ++i) std::memcpy(out + 2 * i, DUMP_TABLES.hex[(address >> (24 - 8 * i)) & 0xFF], 2);
    out[8] = ':';
    std::memset(out + 9, ' ', TEXT_AT - 9);
    for (size_t i = 0; i < n; ++i) {
        std::memcpy(out + 10 + i * 2 + i / 2, DUMP_TABLES.hex[b[i]], 2);
        out[TEXT_AT + i] = DUMP_TABLES.text[b[i]];
    }
    out[TEXT_AT + n] = '\n';
    return TEXT_AT + n + 1;
}

#if defined(__SSE2__)
// The hex digit of each byte of n, each 0..15.
__m128i hex_digits(__m128i n) {
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(n, _mm_set1_epi8(9)), _mm_set1_epi8('a' - '0' - 10));
    return _mm_add_epi8(_mm_add_epi8(n, _mm_set1_epi8('0')), letters);
}

// The digits of the high nibbles and of the low nibbles of v's bytes.
void nibble_digits(__m128i v, __m128i& high, __m128i& low) {
    const __m128i nibble = _mm_set1_epi8(0x0F);
    high = hex_digits(_mm_and_si128(_mm_srli_epi16(v, 4), nibble));
    low = hex_digits(_mm_and_si128(v, nibble));
}

// What dump_line writes of the given number of whole lines from b on, from a
// few vector stores a line: each later one lands on the spare bytes the one
// before wrote past its field. Returns the length.
size_t dump_full_lines(char* out, uint32_t address, const uint8_t* b, size_t lines) {
    const __m128i colon = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, ':', ' ', 0, 0, 0, 0, 0, 0);
    const __m128i spaces = _mm_set1_epi8(' ');
    const __m128i dots = _mm_set1_epi8('.');
    const __m128i below_space = _mm_set1_epi8(0x1F);
    const __m128i del = _mm_set1_epi8(0x7F);
    for (size_t line = 0; line < lines; ++line, out += DUMP_LINE, address += 16, b += 16) {
        __m128i high, low;
        nibble_digits(_mm_cvtsi32_si128(static_cast<int>(__builtin_bswap32(address))), high, low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(_mm_move_epi64(_mm_unpacklo_epi8(high, low)), colon));

        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
        nibble_digits(v, high, low);
        // Each 64-bit half: a group's four digits, then four spaces.
        const __m128i first = _mm_unpacklo_epi8(high, low);
        const __m128i second = _mm_unpackhi_epi8(high, low);
        const __m128i g01 = _mm_unpacklo_epi32(first, spaces);
        const __m128i g23 = _mm_unpackhi_epi32(first, spaces);
        const __m128i g45 = _mm_unpacklo_epi32(second, spaces);
        const __m128i g67 = _mm_unpackhi_epi32(second, spaces);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 10), g01);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 15), _mm_unpackhi_epi64(g01, g01));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 20), g23);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 25), _mm_unpackhi_epi64(g23, g23));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 30), g45);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 35), _mm_unpackhi_epi64(g45, g45));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 40), g67);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 45), _mm_unpackhi_epi64(g67, g67));

        // Signed compares: 80h..FFh are below 20h.
        const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(v, below_space), _mm_cmplt_epi8(v, del));
        const __m128i text = _mm_or_si128(_mm_and_si128(printable, v), _mm_andnot_si128(printable, dots));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 51), text);
        out[67] = '\n';
    }
    return lines * DUMP_LINE;
}
#else
size_t dump_full_lines(char* out, uint32_t address, const uint8_t* b, size_t lines) {
    for (size_t line = 0; line < lines; ++line, out += DUMP_LINE, address += 16, b += 16) dump_line(out, address, b, 16);
    return lines * DUMP_LINE;
}
#endif

// Memory from..to as xxd prints it, 16 bytes a line from from on, written out
// a block's lines at a time from one buffer.
void dump(uint32_t from, uint32_t to) {
    std::string out(BLOCK_BYTES / 16 * DUMP_LINE + 2 * DUMP_LINE, '\0');
    uint8_t carry[16];
    size_t carried = 0;
    uint32_t address = from;
    PageSteps steps(from, to - from + 1);
    PageStep step;
    while (steps.next(step)) {
        block_read(page_buffer, step.page, 0);
        const uint8_t* data = page_buffer + step.offset;
        size_t left = step.length;
        size_t used = 0;
        // A line that a block edge split: its start came with the last block.
        if (carried > 0) {
            const size_t n = std::min(left, 16 - carried);
            std::memcpy(carry + carried, data, n);
            carried += n;
            data += n;
            left -= n;
            if (carried == 16) {
                used += dump_full_lines(out.data() + used, address, carry, 1);
                address += 16;
                carried = 0;
            }
        }
        const size_t lines = left / 16;
        used += dump_full_lines(out.data() + used, address, data, lines);
        address += static_cast<uint32_t>(lines * 16);
        data += lines * 16;
        left -= lines * 16;
        std::memcpy(carry + carried, data, left);
        carried += left;
        if (used > 0) out_text(std::string_view(out.data(), used));
    }
    if (carried > 0) out_text(std::string_view(out.data(), dump_line(out.data(), address, carry, carried)));
    if (!display_get()) out_flush();
}

// Settings that claim memory the boards lack would have writes land on
// memory they do not reach: nothing is written then.
bool memory_refused(const CommandLine& line) {
    const ScriptActions& s = line.script;
    if (memory_mismatch.empty() ||
        !(s.fill || s.save || s.watch || line.source_given || !s.pokes.empty() || s.dump))
        return false;
    message_box(memory_mismatch_line().c_str(), nullptr, BUTTONS_OK);
    return true;
}

}  // namespace

int batch_load(const LoadRequest& request, LoadWarnings* warnings, MemoryRanges* written) {
    if (request.start / 1024 < request.memory_kb) {
        const LoadResult result = load_file(request, nullptr, warnings, written);
        scope_set(memory_kb);
        return result == LoadResult::Loaded ? 0 : 1;
    }
    message_box("Load address out of range.", ("Valid range: 0h - " + hex(request.memory_kb * 1024u - 1) + "h.").c_str(),
                BUTTONS_OK);
    load_start = 0;
    return 1;
}

int script_run(const CommandLine& line) {
    const ScriptActions& s = line.script;
    if (s.show_setup)
        for (const std::string& text : setup_show_lines()) out_line(text);
    if (memory_refused(line)) return EXIT_BATCH_FAILED;
    if (!range_inside_memory(s) || !memory_actions_inside(s)) return EXIT_USAGE;
    // A watch that cannot start fails before anything is written.
    FileWatch watcher;
    std::string error;
    if (s.watch && !watcher.open(line.source_path, error)) {
        message_box("Unable to watch:", error.c_str(), BUTTONS_OK);
        return EXIT_BATCH_FAILED;
    }
    if ((s.crc || s.watch) && !crc32_ready(error)) {
        message_box("Unable to compute CRC-32:", error.c_str(), BUTTONS_OK);
        return EXIT_BATCH_FAILED;
    }
    if (s.fill && !fill(s)) return EXIT_BATCH_FAILED;
    int status = EXIT_OK;
    bool lost_data = false;
    if (line.source_given) {
        LoadRequest request = load_request_from_settings(line.source_path);
        RecordReport report;
        if (s.report) request.observer = report.observer();
        LoadWarnings warnings;
        if (s.merge) {
            status = merge_sources(line, request.observer, warnings);
        } else {
            request.format = load_format(line, line.source_path);
            status = batch_load(request, &warnings);
        }
        if (status != EXIT_OK) return status;
        if (s.strict && warnings.any()) lost_data = true;
        if (s.report && (s.merge || request.format == FORMAT_INTEL || request.format == FORMAT_MOTOROLA))
            report.print(false);
        if (s.report && !s.merge && request.format == FORMAT_ELF) report.print(true);
    }
    if (!s.pokes.empty() && !poke(s)) return EXIT_BATCH_FAILED;
    if (s.compare) {
        const int same = compare(line);
        if (same < 0) return EXIT_BATCH_FAILED;
        if (same == 0) status = EXIT_DIFFERENT;
    }
    if (s.dump) dump(s.has_dump_range ? s.dump_from : 0, s.has_dump_range ? s.dump_to : memory_bytes() - 1);
    if (s.save && !save(s)) return EXIT_BATCH_FAILED;
    if (s.crc) crc(s);
    if (s.reset) reset_target(s.reset_ms);
    if (lost_data && status == EXIT_OK) status = EXIT_LOST_DATA;
    if (s.watch) {
        watch_status = status;
        const int watched = watch(line, watcher);
        watch_status = -1;
        return watched == EXIT_OK ? status : watched;
    }
    return status;
}

int script_watch_status() { return watch_status; }

int script_output_flush(int status) {
    for (const std::string& text : held_lines) out_write(text);
    held_lines.clear();
    out_flush();
    if (!std::ferror(stdout)) return status;
    console_line("Unable to write standard output:");
    console_line(std::strerror(output_errno != 0 ? output_errno : EIO));
    return EXIT_BATCH_FAILED;
}
