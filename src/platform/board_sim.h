#pragma once
// Simulated boards: a bench of units, cards and target lines kept in a
// directory, so the program runs on any machine and tests see every access.
//
// The directory holds sim.conf (the bench, text), registers.bin (the boards'
// register state, mapped) and card-BASE-SLOT.mem (each card's memory, mapped).
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/board.h"

enum class SimCard : uint8_t { None, PXA, PXB, PXC };

// Bits 5 and 6 of REG_CONTROL: the board's own, never changed by writes.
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
std::string sim_card_path(const std::string& dir, uint16_t base, int slot);
// Deletes a card's memory file, so the next card fitted there starts blank.
void sim_card_forget(const std::string& dir, uint16_t base, int slot);

// Hexadecimal with an optional 0x prefix or h suffix, at most 8 digits.
bool sim_parse_hex(const std::string& text, uint32_t& value);

uint32_t sim_card_bytes(SimCard card);  // 0 for None
const char* sim_card_name(SimCard card);  // "PXA", ..., "none"
bool sim_card_parse(const std::string& name, SimCard& card);  // any case

struct SimPortAccess {
    uint16_t port = 0;
    uint8_t value = 0;
    bool out = false;  // false: a read that returned value
    bool operator==(const SimPortAccess&) const = default;
};
std::ostream& operator<<(std::ostream& os, const SimPortAccess& access);

struct SimWindowAccess {
    uint16_t segment = 0;
    uint16_t offset = 0;
    size_t count = 0;
    bool write = false;
    bool operator==(const SimWindowAccess&) const = default;
};
std::ostream& operator<<(std::ostream& os, const SimWindowAccess& access);

struct SimRegisters {
    bool initialised = false;
    uint8_t page = 0;     // REG_PAGE
    uint8_t control = 0;  // REG_CONTROL as read back
    uint8_t mode = 0;     // last REG_MODE value
    uint8_t slot[2] = {0, 0};
};

constexpr uint8_t SIM_MODE_HOST = 0x08;
constexpr uint8_t SIM_MODE_TARGET = 0x09;
constexpr uint8_t SIM_MODE_CARD_CHANGE = 0x03;
constexpr uint8_t SIM_SLOT_OFF = 0x6D;

class SimBoard : public BoardBackend {
public:
    // Opens the bench in dir (creating it with defaults when missing).
    // Check ok(); error() says what went wrong.
    explicit SimBoard(const std::string& dir);
    ~SimBoard() override;
    SimBoard(const SimBoard&) = delete;
    SimBoard& operator=(const SimBoard&) = delete;

    bool ok() const;
    const std::string& error() const;
    const std::string& dir() const;

    uint8_t in(uint16_t port) override;
    void out(uint16_t port, uint8_t value) override;
    void read(uint16_t segment, uint16_t offset, void* dst, size_t count) override;
    void write(uint16_t segment, uint16_t offset, const void* src, size_t count) override;

    // Every port access since the last clear_trace (on from the start).
    const std::vector<SimPortAccess>& trace() const;
    const std::vector<SimWindowAccess>& window_trace() const;
    void clear_trace();
    void trace_enable(bool on);

    // The bench as last read from sim.conf.
    const SimBench& bench() const;
    // Re-reads sim.conf now (the board also does so by itself when the file
    // changes). On failure the previous bench stays in force.
    bool reload(std::string& error);

    // Every unit (or the one at base) back to its uninitialised power-on state;
    // card memory is kept.
    void power_cycle();
    bool power_cycle(uint16_t base);
    bool registers(uint16_t base, SimRegisters& out) const;

    // Card memory at card addresses, bypassing registers and faults.
    bool card_peek(uint16_t base, int slot, uint32_t addr, void* dst, size_t count) const;
    bool card_poke(uint16_t base, int slot, uint32_t addr, const void* src, size_t count);
    // What a target reads at unit addresses: the slot registers and faults
    // apply whatever the board state. Bytes nobody answers read FFh and have
    // answered[i] = 0 (answered may be null).
    bool target_read(uint16_t base, uint32_t addr, uint8_t* dst, size_t count, uint8_t* answered = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
