// talox-sim: manages the simulated bench that Talox's sim board backend uses.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sim/board_sim.h"
#include "platform/system/text.h"

namespace {

// A command line that makes no sense ends with 2. A well-formed one that cannot be carried out,
// such as adding a unit that is already there, ends with 1.
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

const char* const USAGE =
    "Usage: talox-sim [COMMAND]\n"
    "Manages the simulated Talox bench in $TALOX_SIM, else $XDG_STATE_HOME/talox/sim,\n"
    "else ~/.local/state/talox/sim. Numbers are hexadecimal. A running Talox sees\n"
    "every change.\n"
    "\n"
    "  show                              the bench and its boards (the default)\n"
    "  unit add BASE [window D400|DC00] [doubler yes|no]\n"
    "                                    fit a unit (no cards) at 300, 310, 320 or 330\n"
    "  unit set BASE [window D400|DC00] [doubler yes|no]\n"
    "  unit remove BASE                  take a unit out, with its cards\n"
    "  card fit BASE SLOT PXA|PXB|PXC    fit a blank card (all FFh) in slot 0 or 1\n"
    "  card remove BASE SLOT\n"
    "  input gbit high|low               the GBit input level\n"
    "  input user on|off                 the User input\n"
    "  fault add BASE SLOT FROM TO BIT LEVEL\n"
    "                                    card bit BIT (0-7) reads LEVEL (0/1) at card\n"
    "                                    addresses FROM..TO\n"
    "  fault clear [BASE [SLOT]]         remove faults: all, a unit's or a card's\n"
    "  power-cycle [BASE]                boards back to uninitialised; memory is kept\n"
    "  dump [BASE] FROM LENGTH           hex dump of unit memory as a target reads it\n"
    "                                    (\"--\": nothing answers); BASE defaults to\n"
    "                                    the first unit\n"
    "  dump [BASE] FROM LENGTH --raw FILE\n"
    "                                    the same bytes to FILE (FFh where nothing answers)\n"
    "  --help                            this text\n";

// Returns the exit status so that a command can report and leave in one statement. The message may
// quote arguments as they were typed, hence printable_text.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "talox-sim: %s\nTry 'talox-sim --help'.\n", printable_text(message).c_str());
    return EXIT_USAGE;
}

int failed(const std::string& message) {
    std::fprintf(stderr, "talox-sim: %s\n", printable_text(message).c_str());
    return EXIT_FAILED;
}

std::string lower(std::string text) {
    // tolower is undefined for negative values other than EOF, which a plain char above 7Fh can
    // be; the cast to unsigned char avoids that.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Takes multiples of 10h within the simulator's range, so 318 is refused for its last digit. The
// range is checked on the 32-bit value, before narrowing: 10300h would otherwise pass as 300h. On
// failure base is left unset.
bool parse_base(const std::string& text, uint16_t& base) {
    uint32_t value;
    if (!sim_parse_hex(text, value) || value < SIM_BASE_FIRST || value > SIM_BASE_LAST || (value & 0xF) != 0)
        return false;
    base = static_cast<uint16_t>(value);
    return true;
}

// Compares the whole text, so "00" or "01" is not a slot.
bool parse_slot(const std::string& text, int& slot) {
    if (text != "0" && text != "1") return false;
    slot = text[0] - '0';
    return true;
}

const char* mode_name(uint8_t mode) {
    switch (mode) {
    case MODE_HOST: return "host";
    case MODE_TARGET: return "target";
    case MODE_CARD_CHANGE: return "card change";
    default: return "unknown";
    }
}

// Carries out one command line. A command checks its arguments first, then calls load(), so a
// usage error neither takes the lock nor reads the bench. Commands that alter the bench edit
// bench_ in memory and finish through save(); what they return becomes the exit status.
class Tool {
public:
    explicit Tool(std::vector<std::string> args) : args_(std::move(args)), dir_(sim_dir()) {}

    int run() {
        if (args_.empty()) return show();
        // Help is looked for in every position before the command is examined, so "unit remove 300
        // --help" prints the text and removes nothing.
        for (const std::string& arg : args_) {
            if (arg == "--help" || arg == "-h") {
                std::fputs(USAGE, stdout);
                return 0;
            }
        }
        const std::string command = lower(args_[0]);
        if (command == "show") return args_.size() == 1 ? show() : usage_error("show takes no arguments.");
        if (command == "unit") return unit();
        if (command == "card") return card();
        if (command == "input") return input();
        if (command == "fault") return fault();
        if (command == "power-cycle") return power_cycle();
        if (command == "dump") return dump();
        return usage_error("unknown command \"" + args_[0] + "\".");
    }

private:
    // Every command reads the bench through here; the lock it takes is held
    // to the end of the run, so the read, the change and the save are one.
    bool load() {
        std::string error;
        // The lock is taken once: with change_lock_ already set, a further load() goes straight to
        // reading the bench. On failure the reason is left in error_ for the caller to pass to
        // failed().
        if (!change_lock_ && !sim_bench_change_lock(dir_, change_lock_, error)) {
            error_ = error;
            return false;
        }
        if (!sim_bench_load(dir_, bench_, error)) {
            error_ = error;
            return false;
        }
        return true;
    }

    // Writes bench_ and returns an exit status. Callers must have gone through load() first, both
    // for the lock and because the whole bench is written, not just the part that changed.
    int save() {
        std::string error;
        // The text must read back: the same checks as a hand-edited file.
        SimBench checked;
        // Parsing goes into a throwaway bench and comes before sim_bench_save, so a bench that is
        // refused here is not written.
        if (!sim_bench_parse(sim_bench_format(bench_), checked, error))
            return failed("the bench would not be valid: " + error);
        if (!sim_bench_save(dir_, bench_, error)) return failed(error);
        SimBoard board(dir_);  // creates the memory of newly fitted cards
        // By now the bench is saved; a failure here concerns the board's own state.
        return board.ok() ? 0 : failed(board.error());
    }

    // Combines two sources: what is fitted comes from bench_, the register values from the board.
    int show() {
        if (!load()) return failed(error_);
        SimBoard board(dir_);
        if (!board.ok()) return failed(board.error());
        std::printf("Bench: %s\n", dir_.c_str());
        std::printf("GBit input: %s, User input: %s\n", bench_.gbit_high ? "high" : "low",
                    bench_.user_on ? "on" : "off");
        if (bench_.units.empty()) std::printf("No units.\n");
        for (const SimUnit& unit : bench_.units) {
            std::printf("Unit %Xh: window %Xh, %s\n", unit.base, unit.window,
                        unit.doubler ? "slot doubler" : "no slot doubler");
            for (int slot = 0; slot < 2; ++slot) {
                SimCard card = unit.cards[slot];
                if (card == SimCard::None)
                    std::printf("  slot %d: empty\n", slot);
                else
                    std::printf("  slot %d: %s (%u KB)\n", slot, sim_card_name(card), sim_card_bytes(card) >> 10);
            }
            SimRegisters regs;
            // Without registers, only what is fitted is shown for this unit, and the loop goes on
            // to the next.
            if (!board.registers(unit.base, regs)) continue;
            if (!regs.initialised) {
                std::printf("  board: uninitialised\n");
                continue;
            }
            std::printf("  board: mode %02Xh (%s), page %02Xh, control %02Xh, slot registers %02Xh %02Xh\n", regs.mode,
                        mode_name(regs.mode), regs.page, regs.control, regs.slot[0], regs.slot[1]);
        }
        for (const SimFault& f : bench_.faults)
            std::printf("Fault: unit %Xh slot %d, bit %d stuck at %d, card addresses %Xh-%Xh\n", f.base, f.slot, f.bit,
                        f.level, f.from, f.to);
        return 0;
    }

    // Reads "window W" and "doubler yes|no" pairs from args_[from].
    bool unit_settings(size_t from, SimUnit& unit, std::string& why) {
        // Also guarantees that args_[i + 1] exists in the loop. "unit set 300 window" leaves one
        // argument after the base and is refused; no settings at all is zero pairs and passes. The
        // caller must ensure that from is not beyond args_.size(), or the unsigned subtraction
        // wraps.
        if ((args_.size() - from) % 2 != 0) {
            why = "unit settings come in pairs: window D400|DC00, doubler yes|no.";
            return false;
        }
        // Values go into unit as they are read, so a bad later pair leaves the earlier ones
        // applied. If a setting is given twice, the last one counts.
        for (size_t i = from; i < args_.size(); i += 2) {
            std::string key = lower(args_[i]);
            std::string value = lower(args_[i + 1]);
            uint32_t window;
            if (key == "window") {
                if (!sim_parse_hex(value, window) || (window != WINDOW_SEGMENT_LOW && window != WINDOW_SEGMENT_HIGH)) {
                    why = "window must be D400 or DC00.";
                    return false;
                }
                unit.window = static_cast<uint16_t>(window);
            } else if (key == "doubler") {
                if (value != "yes" && value != "no") {
                    why = "doubler takes yes or no.";
                    return false;
                }
                unit.doubler = value == "yes";
            } else {
                why = "unknown unit setting \"" + args_[i] + "\".";
                return false;
            }
        }
        return true;
    }

    int unit() {
        if (args_.size() < 3) return usage_error("unit add|set|remove BASE ...");
        std::string action = lower(args_[1]);
        uint16_t base;
        if (!parse_base(args_[2], base))
            return usage_error("a unit's base is 300, 310, 320 or 330, not \"" + args_[2] + "\".");
        if (action != "add" && action != "set" && action != "remove")
            return usage_error("unit takes add, set or remove.");
        if (action == "remove" && args_.size() != 3) return usage_error("unit remove takes only a base.");
        // For add this becomes the new unit, with SimUnit's defaults for whatever is not named.
        // For set it is only a trial that proves the arguments good before the bench is loaded.
        SimUnit settings;
        std::string why;
        if (action != "remove" && !unit_settings(3, settings, why)) return usage_error(why);
        if (!load()) return failed(error_);
        SimUnit* existing = sim_bench_unit(bench_, base);
        if (action == "add") {
            if (existing) return failed("unit " + hex_text(base) + " is already on the bench.");
            settings.base = base;
            bench_.units.push_back(settings);
            // save() is evaluated as an argument, so the bench is written before the power cycle
            // starts.
            return power_cycled(base, save());
        }
        if (!existing) return failed("there is no unit " + hex_text(base) + " on the bench.");
        if (action == "set") {
            // Applied to the existing unit rather than copied from settings, so that "unit set 300
            // doubler yes" keeps its window and cards. The result needs no check: the same
            // arguments passed above.
            unit_settings(3, *existing, why);
            return save();
        }
        for (int slot = 0; slot < 2; ++slot) sim_card_forget(dir_, base, slot);
        // Faults refer to their unit by base. Left behind, they would name a unit that is no
        // longer on the bench.
        std::erase_if(bench_.faults, [&](const SimFault& f) { return f.base == base; });
        // existing points into this list and must not be used after the erase.
        std::erase_if(bench_.units, [&](const SimUnit& u) { return u.base == base; });
        return power_cycled(base, save());
    }

    // A unit newly plugged in (or taken out) starts from power-on.
    int power_cycled(uint16_t base, int status) {
        // Takes the status of the save before it and hands a failure on, so the board is not
        // touched unless the bench was written.
        if (status != 0) return status;
        SimBoard board(dir_);
        if (!board.ok()) return failed(board.error());
        board.power_cycle(base);
        return 0;
    }

    int card() {
        if (args_.size() < 4) return usage_error("card fit BASE SLOT TYPE, or card remove BASE SLOT.");
        std::string action = lower(args_[1]);
        uint16_t base;
        int slot;
        if (action != "fit" && action != "remove") return usage_error("card takes fit or remove.");
        if (!parse_base(args_[2], base))
            return usage_error("a unit's base is 300, 310, 320 or 330, not \"" + args_[2] + "\".");
        if (!parse_slot(args_[3], slot)) return usage_error("a slot is 0 or 1, not \"" + args_[3] + "\".");
        // Stays None for remove, which lets the single assignment further down serve both fitting
        // and removing.
        SimCard card = SimCard::None;
        if (action == "fit") {
            // The count is tested first because args_[4] exists only with five arguments. A type
            // that parses as None is refused too, since fitting it would amount to removing a
            // card.
            if (args_.size() != 5 || !sim_card_parse(args_[4], card) || card == SimCard::None)
                return usage_error("card fit needs a type: PXA, PXB or PXC.");
        } else if (args_.size() != 4) {
            return usage_error("card remove takes a base and a slot.");
        }
        if (!load()) return failed(error_);
        SimUnit* unit = sim_bench_unit(bench_, base);
        if (!unit) return failed("there is no unit " + hex_text(base) + " on the bench.");
        // A reference into bench_, so assigning to it is the change that save() writes.
        SimCard& fitted = unit->cards[slot];
        if (action == "fit" && fitted != SimCard::None)
            return failed("slot " + std::to_string(slot) + " of unit " + hex_text(base) + " already holds a " +
                          sim_card_name(fitted) + " card.");
        if (action == "remove" && fitted == SimCard::None)
            return failed("slot " + std::to_string(slot) + " of unit " + hex_text(base) + " is empty.");
        fitted = card;
        // Has to come before save(), which creates the memory of a newly fitted card; in the other
        // order the new memory would be the one forgotten.
        sim_card_forget(dir_, base, slot);
        // The slot's faults go with its card. Their ranges were checked against that card's size
        // and might run past the end of a smaller one.
        std::erase_if(bench_.faults, [&](const SimFault& f) { return f.base == base && f.slot == slot; });
        return save();
    }

    int input() {
        if (args_.size() != 3) return usage_error("input gbit high|low, or input user on|off.");
        std::string line = lower(args_[1]);
        std::string level = lower(args_[2]);
        // Each input has its own pair of levels, so "input gbit on" is a usage error. Loading
        // inside the branches keeps a wrong line or level from taking the lock.
        if (line == "gbit" && (level == "high" || level == "low")) {
            if (!load()) return failed(error_);
            bench_.gbit_high = level == "high";
        } else if (line == "user" && (level == "on" || level == "off")) {
            if (!load()) return failed(error_);
            bench_.user_on = level == "on";
        } else {
            return usage_error("input gbit high|low, or input user on|off.");
        }
        return save();
    }

    int fault() {
        if (args_.size() < 2) return usage_error("fault add ... or fault clear ...");
        std::string action = lower(args_[1]);
        if (action == "add") {
            SimFault f;
            uint16_t base;
            int slot;
            uint32_t from, to, bit, level;
            // The count comes first, since the later tests index up to args_[7]. The variables
            // declared above are set only when every parse succeeds, so they must not be read
            // before this test has passed. All the numbers are hexadecimal.
            if (args_.size() != 8 || !parse_base(args_[2], base) || !parse_slot(args_[3], slot) ||
                !sim_parse_hex(args_[4], from) || !sim_parse_hex(args_[5], to) || !sim_parse_hex(args_[6], bit) ||
                bit > 7 || !sim_parse_hex(args_[7], level) || level > 1)
                return usage_error("fault add BASE SLOT(0/1) FROM TO BIT(0-7) LEVEL(0/1).");
            // Both ends belong to the range, so equal addresses make a fault of one byte.
            if (from > to) return usage_error("the fault's range ends before it starts.");
            f.base = base;
            f.slot = static_cast<uint8_t>(slot);
            f.from = from;
            f.to = to;
            f.bit = static_cast<uint8_t>(bit);
            f.level = static_cast<uint8_t>(level);
            if (!load()) return failed(error_);
            const SimUnit* unit = sim_bench_unit(bench_, base);
            if (!unit || unit->cards[slot] == SimCard::None)
                return failed("unit " + hex_text(base) + " slot " + std::to_string(slot) + " holds no card.");
            // to is the last address affected, not one past it, hence >=: a card of 10000h bytes
            // takes faults up to FFFFh.
            if (to >= sim_card_bytes(unit->cards[slot]))
                return failed("the fault runs past the end of the " + std::string(sim_card_name(unit->cards[slot])) +
                              " card.");
            bench_.faults.push_back(f);
            return save();
        }
        if (action != "clear" || args_.size() > 4) return usage_error("fault add ... or fault clear [BASE [SLOT]].");
        // Base 0 and slot -1 stand for "all"; the parsers accept neither as input. "fault clear
        // 310" therefore leaves slot at -1 and clears both slots of that unit.
        uint16_t base = 0;
        int slot = -1;
        if (args_.size() >= 3 && !parse_base(args_[2], base))
            return usage_error("a unit's base is 300, 310, 320 or 330, not \"" + args_[2] + "\".");
        if (args_.size() == 4 && !parse_slot(args_[3], slot))
            return usage_error("a slot is 0 or 1, not \"" + args_[3] + "\".");
        if (!load()) return failed(error_);
        // Finding nothing to remove is not an error: the bench is saved again unchanged.
        std::erase_if(bench_.faults,
                      [&](const SimFault& f) { return (base == 0 || f.base == base) && (slot < 0 || f.slot == slot); });
        return save();
    }

    int power_cycle() {
        uint16_t base = 0;
        if (args_.size() > 2 || (args_.size() == 2 && !parse_base(args_[1], base)))
            return usage_error("power-cycle [BASE], BASE being 300, 310, 320 or 330.");
        // Called for the lock and to make sure the bench can be read; bench_ itself is not used.
        // Nothing in it changes, so there is no save() either.
        if (!load()) return failed(error_);
        SimBoard board(dir_);
        if (!board.ok()) return failed(board.error());
        if (base == 0)
            board.power_cycle();
        else
            board.power_cycle(base);
        return 0;
    }

    int dump() {
        std::vector<std::string> numbers;
        std::string raw;
        // --raw may stand anywhere after the command. What remains are the numbers, in order.
        for (size_t i = 1; i < args_.size(); ++i) {
            if (args_[i] == "--raw") {
                if (i + 1 >= args_.size() || !raw.empty()) return usage_error("--raw needs one file name.");
                // Steps over the file name so that it is not taken for a number.
                raw = args_[++i];
            } else {
                numbers.push_back(args_[i]);
            }
        }
        if (numbers.size() != 2 && numbers.size() != 3) return usage_error("dump [BASE] FROM LENGTH [--raw FILE].");
        uint16_t base = 0;
        uint32_t from, length;
        bool given_base = numbers.size() == 3;
        if (given_base && !parse_base(numbers[0], base))
            return usage_error("a unit's base is 300, 310, 320 or 330, not \"" + numbers[0] + "\".");
        // given_base serves as an index: with three numbers FROM is numbers[1] and LENGTH
        // numbers[2], with two they are numbers[0] and numbers[1].
        if (!sim_parse_hex(numbers[given_base], from) || !sim_parse_hex(numbers[given_base + 1], length))
            return usage_error("FROM and LENGTH are hexadecimal numbers.");
        // Subtracts instead of adding because the sum could wrap: 7FFFFFh + FFFFFFFFh is 7FFFFEh
        // in 32 bits and would pass. The first test keeps the subtraction from going below zero. A
        // dump may end exactly at the end of the unit: from 7FFFF0h, a length of 10h is accepted.
        if (from >= SIM_UNIT_BYTES || length > SIM_UNIT_BYTES - from)
            return usage_error("a unit has 800000h bytes: FROM + LENGTH must not pass them.");
        if (!load()) return failed(error_);
        if (!given_base) {
            if (bench_.units.empty()) return failed("there are no units on the bench.");
            base = bench_.units[0].base;
        }
        SimBoard board(dir_);
        if (!board.ok()) return failed(board.error());
        // Two arrays of equal length: answered[i] is nonzero where something answered for
        // bytes[i]. Only the printed dump uses it.
        std::vector<uint8_t> bytes(length), answered(length);
        if (!board.target_read(base, from, bytes.data(), length, answered.data()))
            return failed("there is no unit " + hex_text(base) + " on the bench.");
        if (!raw.empty()) {
            std::ofstream file(raw, std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(length));
            file.close();
            // Tested once, after close(): a failed open, write or final flush each leaves the
            // stream in a failed state.
            return file ? 0 : failed("cannot write " + raw + ".");
        }
        print_hex(from, bytes, answered);
        return 0;
    }

    static void print_hex(uint32_t from, const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& answered) {
        for (size_t line = 0; line < bytes.size(); line += 16) {
            std::string text;
            std::string chars;
            // Just large enough for six digits, the colon and the terminating zero. That relies on
            // addresses below 1000000h, which the range check in dump() ensures.
            char cell[8];
            std::snprintf(cell, sizeof cell, "%06X:", static_cast<unsigned>(from + line));
            text = cell;
            for (size_t i = line; i < line + 16 && i < bytes.size(); ++i) {
                if (answered[i]) {
                    std::snprintf(cell, sizeof cell, " %02X", bytes[i]);
                    // Printable ASCII is shown as itself and other values as a dot. A byte that
                    // nothing answered for gets a space, to tell it from a real one.
                    chars += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
                } else {
                    std::snprintf(cell, sizeof cell, " --");
                    chars += ' ';
                }
                text += cell;
            }
            // Seven characters of address, 16 cells of three and a gap of two put the text column
            // at 57 on every line. A last line of four bytes is 7 + 12 = 19 long and gets 38
            // spaces. A full line is 55 long, so the count cannot go negative.
            text.append(7 + 48 + 2 - text.size(), ' ');
            text += chars;
            // Drops trailing spaces, whether they come from unanswered bytes or from real 20h
            // bytes. The address is always there, so something is left.
            text.erase(text.find_last_not_of(' ') + 1);
            std::printf("%s\n", text.c_str());
        }
    }

    std::vector<std::string> args_;
    std::string dir_;
    std::string error_;
    // Empty until the first load(), then held for as long as the Tool exists.
    FileDescriptor change_lock_;
    SimBench bench_;
};

}  // namespace

// The arguments without the program name. The temporary Tool, and with it the lock, lasts until
// run() has returned.
int main(int argc, char** argv) { return Tool(std::vector<std::string>(argv + 1, argv + argc)).run(); }
