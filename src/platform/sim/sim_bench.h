#pragma once
// The simulated bench as a description: units, cards, input lines and faults,
// kept as text in sim.conf, and the files of its directory.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/backend.h"
#include "platform/system/fd.h"

enum class SimCard : uint8_t { None, PXA, PXB, PXC };

// What the simulated boards show in CTRL_BOARD_BITS.
constexpr uint8_t SIM_CONTROL_FIXED = 0x20;
// A unit decodes 8 MB; higher page numbers see the same memory again.
constexpr uint32_t SIM_UNIT_BYTES = 8u << 20;
constexpr uint16_t SIM_BASE_FIRST = 0x300;
constexpr uint16_t SIM_BASE_LAST = 0x330;

// A bit of a card's memory that reads as level whatever was written, for
// card addresses from..to (inclusive).
struct SimFault {
    uint16_t base = SIM_BASE_FIRST;
    uint8_t slot = 0;
    uint32_t from = 0;
    uint32_t to = 0;
    uint8_t bit = 0;
    uint8_t level = 0;
    bool operator==(const SimFault&) const = default;
};

struct SimUnit {
    uint16_t base = SIM_BASE_FIRST;  // 300h, 310h, 320h or 330h
    uint16_t window = WINDOW_SEGMENT_LOW;
    bool doubler = false;
    SimCard cards[2] = {SimCard::None, SimCard::None};
    bool operator==(const SimUnit&) const = default;
};

struct SimBench {
    std::vector<SimUnit> units;  // each base at most once
    bool gbit_high = true;       // GBit input level, every unit
    bool user_on = false;        // User input, every unit
    std::vector<SimFault> faults;
    bool operator==(const SimBench&) const = default;
};

// One unit at 300h, window D400h, no doubler, PXA in slot 0, slot 1 empty,
// GBit high, User off.
SimBench sim_bench_default();
std::string sim_bench_format(const SimBench& bench);
// False with "line N: ..." in error when the text is not a valid bench.
bool sim_bench_parse(const std::string& text, SimBench& bench, std::string& error);
SimUnit* sim_bench_unit(SimBench& bench, uint16_t base);
const SimUnit* sim_bench_unit(const SimBench& bench, uint16_t base);

// $TALOX_SIM, else $XDG_STATE_HOME/talox/sim, else ~/.local/state/talox/sim.
std::string sim_dir();
// Reads dir/sim.conf, creating the directory and a default bench when missing.
bool sim_bench_load(const std::string& dir, SimBench& bench, std::string& error);
// Replaces dir/sim.conf in one step (a running board sees the whole change).
bool sim_bench_save(const std::string& dir, const SimBench& bench, std::string& error);
// A running Talox holds the bench's lock, so two never share its memory
// (talox-sim does not take it). False with the message, naming the process
// that holds it, when another has it.
bool sim_bench_lock(const std::string& dir, FileDescriptor& lock, std::string& error);
// Taken by each change of the bench (talox-sim's read, change and replace of
// sim.conf) and held until the change is done, so that changes made at once
// all land. Waits for the lock; a lock file beside sim.conf.
bool sim_bench_change_lock(const std::string& dir, FileDescriptor& lock, std::string& error);
std::string sim_card_path(const std::string& dir, uint16_t base, int slot);
// Deletes a card's memory file, so the next card fitted there starts blank.
void sim_card_forget(const std::string& dir, uint16_t base, int slot);

// Hexadecimal with an optional 0x prefix or h suffix, at most 8 digits.
bool sim_parse_hex(const std::string& text, uint32_t& value);

uint32_t sim_card_bytes(SimCard card);                        // 0 for None
const char* sim_card_name(SimCard card);                      // "PXA", ..., "none"
bool sim_card_parse(const std::string& name, SimCard& card);  // any case
