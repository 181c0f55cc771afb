// The bench description: sim.conf text, its directory and its defaults.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/sim/board_sim.h"
#include "platform/system/file.h"
#include "platform/system/path.h"
#include "platform/system/text.h"

namespace {

// Turns sim.conf text into a SimBench and back, and guards the directory it lives in. Loading
// splits each line into lowered words and hands them to the reader chosen by the first word; a
// BenchText gathers the results, and faults are checked against the fitted cards after the last
// line. Saving formats the complete bench and swaps it in by rename. One lock file marks a running
// Talox, the other queues changes. Neither load nor save takes the change lock, so a caller that
// reads, edits and saves must hold it across all three steps.
constexpr size_t CONF_MAX_BYTES = 1 << 16;

std::string lower(std::string text) {
    // The cast matters: std::tolower is undefined for negative values, which a plain char above
    // 7Fh can be.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The blank-separated words of line, lowered. Done by hand: a string stream
// here would be the only one of a batch run, and its locale costs more than
// the whole parse.
std::vector<std::string> words_of(std::string_view line) {
    std::vector<std::string> words;
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    for (size_t i = 0; i < line.size();) {
        while (i < line.size() && blank(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !blank(line[i])) ++i;
        // Trailing blanks end the line with i equal to start, which must not add an empty word.
        if (i > start) words.push_back(lower(std::string(line.substr(start, i - start))));
    }
    return words;
}

}  // namespace

// Takes the prefix or the suffix, not both: "0x300" and "300h" give 300h, while "0x300h" fails on
// its h. A bare "0x" or "h" is refused too, and value is written only on success.
bool sim_parse_hex(const std::string& original, uint32_t& value) {
    std::string text = lower(original);
    if (text.size() > 2 && text.compare(0, 2, "0x") == 0)
        text.erase(0, 2);
    else if (text.size() > 1 && text.back() == 'h')
        text.pop_back();
    // Eight hex digits are exactly 32 bits, so the sum below cannot overflow.
    if (text.empty() || text.size() > 8) return false;
    uint32_t result = 0;
    for (char c : text) {
        int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        if (digit < 0) return false;
        result = result * 16 + static_cast<uint32_t>(digit);
    }
    value = result;
    return true;
}

namespace {

// The multiple-of-16 test leaves just 300h, 310h, 320h and 330h within the range.
bool valid_base(uint32_t base) { return base >= SIM_BASE_FIRST && base <= SIM_BASE_LAST && (base & 0xF) == 0; }

// Succeeds when the directory is already there or can be made; the message tells a file in the way
// from a failed creation.
bool make_dir(const std::string& dir, std::string& error) {
    if (dir_create(dir)) return true;
    error =
        file_exists(dir) ? dir + " is not a directory." : "Cannot create " + dir + ": " + std::strerror(errno) + ".";
    return false;
}

const char* const CONF_HEADER =
    "# Talox simulated bench. Edit by hand or with talox-sim; a running Talox\n"
    "# picks up changes. Numbers are hexadecimal.\n"
    "#   gbit high|low                  GBit input level\n"
    "#   user on|off                    User input\n"
    "#   unit BASE window D400|DC00 doubler yes|no slot0 CARD slot1 CARD\n"
    "#                                  CARD: PXA, PXB, PXC or none\n"
    "#   fault BASE SLOT FROM TO BIT LEVEL\n"
    "#                                  card bit BIT reads LEVEL (0 or 1) at card\n"
    "#                                  addresses FROM..TO\n";

}  // namespace

SimBench sim_bench_default() {
    SimBench bench;
    SimUnit unit;
    unit.cards[0] = SimCard::PXA;
    bench.units.push_back(unit);
    return bench;
}

uint32_t sim_card_bytes(SimCard card) {
    switch (card) {
    case SimCard::PXA:
    case SimCard::PXB: return 2u << 20;
    case SimCard::PXC: return 8u << 20;
    case SimCard::None: break;
    }
    return 0;
}

const char* sim_card_name(SimCard card) {
    switch (card) {
    case SimCard::PXA: return "PXA";
    case SimCard::PXB: return "PXB";
    case SimCard::PXC: return "PXC";
    case SimCard::None: break;
    }
    return "none";
}

// Lowers both sides because words from sim.conf arrive lowered while the names are in capitals. An
// unknown name leaves card as it was.
bool sim_card_parse(const std::string& name, SimCard& card) {
    for (SimCard each : {SimCard::None, SimCard::PXA, SimCard::PXB, SimCard::PXC}) {
        if (lower(name) == lower(sim_card_name(each))) {
            card = each;
            return true;
        }
    }
    return false;
}

// Null when no unit has this base. The pointer leads into bench.units, so adding or removing units
// can leave it dangling.
SimUnit* sim_bench_unit(SimBench& bench, uint16_t base) {
    auto found = std::find_if(bench.units.begin(), bench.units.end(), [&](const SimUnit& u) { return u.base == base; });
    return found == bench.units.end() ? nullptr : &*found;
}

const SimUnit* sim_bench_unit(const SimBench& bench, uint16_t base) {
    // Casting const away is sound here since the other overload only searches, and the result
    // becomes const again on return.
    return sim_bench_unit(const_cast<SimBench&>(bench), base);
}

// Writes every setting, defaults included, in the form sim_bench_parse accepts. The text is built
// from the bench alone, so comments added to sim.conf by hand do not survive a save.
std::string sim_bench_format(const SimBench& bench) {
    std::string text = CONF_HEADER;
    text += std::string("gbit ") + (bench.gbit_high ? "high" : "low") + "\n";
    text += std::string("user ") + (bench.user_on ? "on" : "off") + "\n";
    for (const SimUnit& unit : bench.units) {
        text += "unit " + hex_text(unit.base) + " window " + hex_text(unit.window) + " doubler " +
                (unit.doubler ? "yes" : "no") + " slot0 " + sim_card_name(unit.cards[0]) + " slot1 " +
                sim_card_name(unit.cards[1]) + "\n";
    }
    for (const SimFault& fault : bench.faults) {
        text += "fault " + hex_text(fault.base) + " " + std::to_string(fault.slot) + " " + hex_text(fault.from) + " " +
                hex_text(fault.to) + " " + std::to_string(fault.bit) + " " + std::to_string(fault.level) + "\n";
    }
    return text;
}

namespace {

using Words = std::vector<std::string>;

// A bench being read, with where each fault came from: faults are checked
// against the units once all lines are read, and a bad one is reported at its
// own line.
struct BenchText {
    SimBench bench;
    bool seen_gbit = false;
    bool seen_user = false;
    // Runs parallel to bench.faults: entry i is the line of fault i, so the two must grow
    // together.
    std::vector<int> fault_lines;
};

// Each entry reader returns why the line is refused, or nothing.
std::string read_input(const Words& w, BenchText& text) {
    const bool gbit = w[0] == "gbit";
    const std::string on = gbit ? "high" : "on";
    const std::string off = gbit ? "low" : "off";
    if (w.size() != 2 || (w[1] != on && w[1] != off)) return w[0] + " takes " + on + " or " + off + ".";
    // A reference, so that setting it below marks the right flag in text. A second entry is
    // refused even if it repeats the same value.
    bool& seen = gbit ? text.seen_gbit : text.seen_user;
    if (seen) return w[0] + " is given twice.";
    seen = true;
    (gbit ? text.bench.gbit_high : text.bench.user_on) = w[1] == on;
    return {};
}

std::string read_unit_setting(const std::string& key, const std::string& value, SimUnit& unit) {
    if (key == "window") {
        uint32_t window;
        if (!sim_parse_hex(value, window) || (window != WINDOW_SEGMENT_LOW && window != WINDOW_SEGMENT_HIGH))
            return "window must be D400 or DC00.";
        unit.window = static_cast<uint16_t>(window);
    } else if (key == "doubler") {
        if (value != "yes" && value != "no") return "doubler takes yes or no.";
        unit.doubler = value == "yes";
    } else if (key == "slot0" || key == "slot1") {
        // The comparison serves as the index: false picks cards[0], true picks cards[1].
        if (!sim_card_parse(value, unit.cards[key == "slot1"])) return key + " takes PXA, PXB, PXC or none.";
    } else {
        return "unknown unit setting \"" + key + "\".";
    }
    return {};
}

// Settings left out keep SimUnit's defaults, and one named twice on the line takes its last value.
// The unit joins the bench only after all its settings were accepted.
std::string read_unit(const Words& w, BenchText& text) {
    uint32_t base;
    if (w.size() < 2 || !sim_parse_hex(w[1], base) || !valid_base(base))
        return "unit needs a base of 300, 310, 320 or 330.";
    if (sim_bench_unit(text.bench, static_cast<uint16_t>(base))) return "unit " + hex_text(base) + " is given twice.";
    // "unit", the base and whole pairs make an even count, so "unit 300 window" with 3 words stops
    // here. The loop below relies on this when it reads w[i + 1].
    if (w.size() % 2 != 0) return "unit settings come in pairs: name value.";
    SimUnit unit;
    unit.base = static_cast<uint16_t>(base);
    for (size_t i = 2; i < w.size(); i += 2)
        if (std::string why = read_unit_setting(w[i], w[i + 1], unit); !why.empty()) return why;
    text.bench.units.push_back(unit);
    return {};
}

// Accepts a single character from '0' to last, which keeps slot usable as an index into cards and
// bit within 0 to 7.
bool read_digit(const std::string& word, char last, uint8_t& value) {
    if (word.size() != 1 || word[0] < '0' || word[0] > last) return false;
    value = static_cast<uint8_t>(word[0] - '0');
    return true;
}

std::string read_fault(const Words& w, int line, BenchText& text) {
    SimFault fault;
    uint32_t base;
    // The word count is tested first, since the other tests index up to w[6].
    if (w.size() != 7 || !sim_parse_hex(w[1], base) || !valid_base(base) || !read_digit(w[2], '1', fault.slot) ||
        !sim_parse_hex(w[3], fault.from) || !sim_parse_hex(w[4], fault.to) || !read_digit(w[5], '7', fault.bit) ||
        !read_digit(w[6], '1', fault.level))
        return "fault takes BASE SLOT(0/1) FROM TO BIT(0-7) LEVEL(0/1).";
    if (fault.from > fault.to) return "fault range ends before it starts.";
    fault.base = static_cast<uint16_t>(base);
    text.bench.faults.push_back(fault);
    text.fault_lines.push_back(line);
    return {};
}

// A fault must name a fitted card and stay inside it.
std::string check_fault(const SimFault& fault, const SimBench& bench) {
    const SimUnit* unit = sim_bench_unit(bench, fault.base);
    const std::string where = hex_text(fault.base) + " slot " + std::to_string(fault.slot);
    if (!unit || unit->cards[fault.slot] == SimCard::None) return "a fault names " + where + ", which holds no card.";
    // The range includes its end, so a 2 MB card allows to up to 1FFFFFh and 200000h is refused.
    // Since from is never above to by now, this one test covers both ends.
    if (fault.to >= sim_card_bytes(unit->cards[fault.slot]))
        return "a fault at " + where + " runs past the end of its card.";
    return {};
}

std::string read_entry(const Words& w, int line, BenchText& text) {
    if (w[0] == "gbit" || w[0] == "user") return read_input(w, text);
    if (w[0] == "unit") return read_unit(w, text);
    if (w[0] == "fault") return read_fault(w, line, text);
    return "unknown entry \"" + w[0] + "\".";
}

bool refuse(int line, const std::string& why, std::string& error) {
    error = "line " + std::to_string(line) + ": " + why;
    return false;
}

}  // namespace

// Parses into a local bench and moves it out only when everything has passed, so on failure the
// caller's bench is unchanged. Text without entries is valid and gives a bench with no units.
bool sim_bench_parse(const std::string& text, SimBench& bench, std::string& error) {
    BenchText read;
    int number = 0;
    for (size_t at = 0; at < text.size();) {
        // A last line without a newline ends at the end of the text; at then steps past the size
        // and the loop stops.
        const size_t lf = std::min(text.find('\n', at), text.size());
        std::string_view line(text.data() + at, lf - at);
        at = lf + 1;
        ++number;
        // A # cuts the line wherever it stands, even inside a word. Lines left empty are skipped
        // but still counted, so error numbers match what an editor shows.
        if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        const Words w = words_of(line);
        if (w.empty()) continue;
        if (std::string why = read_entry(w, number, read); !why.empty()) return refuse(number, why, error);
    }
    // Waiting until now lets a fault line stand above the unit it names.
    for (size_t i = 0; i < read.bench.faults.size(); ++i)
        if (std::string why = check_fault(read.bench.faults[i], read.bench); !why.empty())
            return refuse(read.fault_lines[i], why, error);
    bench = std::move(read.bench);
    return true;
}

std::string sim_dir() {
    const std::string chosen = env_get("TALOX_SIM");
    if (!chosen.empty()) return chosen;
    return path_join(xdg_base_dir("XDG_STATE_HOME", ".local/state"), "talox/sim");
}

// A missing sim.conf is not an error: the default bench is written out and returned. A file that
// exists but cannot be read or parsed is reported and left alone, with bench unchanged.
bool sim_bench_load(const std::string& dir, SimBench& bench, std::string& error) {
    const std::string path = path_join(dir, "sim.conf");
    if (!file_exists(path)) {
        if (!make_dir(dir, error)) return false;
        bench = sim_bench_default();
        return sim_bench_save(dir, bench, error);
    }
    if (!file_is_regular(path)) {
        error = path + " is not a regular file.";
        return false;
    }
    std::unique_ptr<File> file = File::open(path);
    if (!file) {
        error = "Cannot read " + path + ": " + file_error_text() + ".";
        return false;
    }
    std::string text;
    char chunk[4096];
    for (;;) {
        const long n = file->read(chunk, sizeof chunk);
        if (n < 0) {
            error = "Cannot read " + path + ": " + file_error_text() + ".";
            return false;
        }
        if (n == 0) break;
        text.append(chunk, static_cast<size_t>(n));
        // Checked after each chunk, so an oversized file is dropped soon after 65536 bytes instead
        // of being read to its end.
        if (text.size() > CONF_MAX_BYTES) {
            error = path + " is too large to be a bench description.";
            return false;
        }
    }
    if (!sim_bench_parse(text, bench, error)) {
        error = path + " " + error;
        return false;
    }
    return true;
}

bool sim_bench_save(const std::string& dir, const SimBench& bench, std::string& error) {
    if (!make_dir(dir, error)) return false;
    const std::string path = path_join(dir, "sim.conf");
    // Written in full and flushed before it replaces the old file, so a
    // running board never reads half a bench and a crash never leaves one.
    std::string temp;
    // The temporary file is made in the same directory because a rename replaces its target in one
    // step only within one file system.
    std::unique_ptr<File> file = temp_file_create(dir, ".tmp", temp);
    const std::string text = sim_bench_format(bench);
    bool ok = file && file->write(text.data(), text.size()) == static_cast<long>(text.size()) && file->sync();
    file.reset();
    ok = ok && file_rename(temp, path);
    if (!ok) {
        error = "Cannot write " + path + ": " + file_error_text() + ".";
        if (!temp.empty()) file_delete(temp);
        return false;
    }
    // The new name is recorded in the directory, not in the file already synced, so it needs its
    // own flush to outlast a crash.
    dir_sync(dir);
    return true;
}

bool sim_bench_lock(const std::string& dir, FileDescriptor& lock, std::string& error) {
    if (!make_dir(dir, error)) return false;
    const std::string path = path_join(dir, "talox.lock");
    // Close-on-exec matters for the lock: flock belongs to the open file, so a program started
    // from here would otherwise inherit the descriptor and could keep the bench locked.
    FileDescriptor fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (!fd) {
        error = "Cannot open " + path + ": " + std::strerror(errno) + ".";
        return false;
    }
    // The lock, not the file's existence, marks the bench as in use. The kernel drops it when the
    // holder's last descriptor closes, even after a crash, so a leftover talox.lock blocks nobody.
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            error = "Cannot lock " + path + ": " + std::strerror(errno) + ".";
            return false;
        }
        char text[24] = {};
        // Reads at most 23 bytes of the zeroed buffer, leaving a terminator for strtol. An empty
        // or unreadable file gives 0, reported as "unknown".
        const ssize_t n = pread(fd.get(), text, sizeof text - 1, 0);
        const long holder = n > 0 ? std::strtol(text, nullptr, 10) : 0;
        error = "The simulated bench is in use by another Talox (process " +
                (holder > 0 ? std::to_string(holder) : std::string("unknown")) + ").";
        return false;
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    // Written over the old number, then cut to its length where that was
    // longer: cutting the file to nothing first makes the file system free
    // its block and flush the new one at close, and even a cut to the length
    // it has costs more than the rest of the lock.
    struct stat info {};
    // With "12345\n" in the file and 987 as the new number, the write leaves "987\n5\n", and the
    // cut to 4 bytes removes the rest.
    if (pwrite(fd.get(), pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()) ||
        fstat(fd.get(), &info) != 0 ||
        (info.st_size > static_cast<off_t>(pid.size()) && ftruncate(fd.get(), static_cast<off_t>(pid.size())) != 0)) {
        error = "Cannot write " + path + ": " + std::strerror(errno) + ".";
        return false;
    }
    // Handed over last, so a false return leaves the caller's lock untouched.
    lock = std::move(fd);
    return true;
}

bool sim_bench_change_lock(const std::string& dir, FileDescriptor& lock, std::string& error) {
    if (!make_dir(dir, error)) return false;
    // The lock needs a file of its own: saving replaces sim.conf by rename, so a lock on sim.conf
    // would stay with the old file while the next change locked the new one.
    const std::string path = path_join(dir, "sim.conf.lock");
    FileDescriptor fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (!fd) {
        error = "Cannot open " + path + ": " + std::strerror(errno) + ".";
        return false;
    }
    // Without LOCK_NB this waits for the holder. A signal can break the wait with EINTR, which is
    // no failure, so the call is repeated.
    int locked = flock(fd.get(), LOCK_EX);
    while (locked != 0 && errno == EINTR) locked = flock(fd.get(), LOCK_EX);
    if (locked != 0) {
        error = "Cannot lock " + path + ": " + std::strerror(errno) + ".";
        return false;
    }
    lock = std::move(fd);
    return true;
}

std::string sim_card_path(const std::string& dir, uint16_t base, int slot) {
    return dir + "/card-" + hex_text(base) + "-" + std::to_string(slot) + ".mem";
}

void sim_card_forget(const std::string& dir, uint16_t base, int slot) { file_delete(sim_card_path(dir, base, slot)); }
