#pragma once
// Simulated boards: a bench of units, cards and target lines kept in a
// directory, so the program runs on any machine and tests see every access.
//
// The directory holds sim.conf (the bench, text), registers.bin (the boards'
// register state), card-BASE-SLOT.mem (each card's memory, its space
// reserved), talox.lock (held by the Talox that uses the bench) and
// sim.conf.lock (held by each change of the bench).
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/backend.h"
#include "platform/sim/register_map.h"
#include "platform/sim/sim_bench.h"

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
