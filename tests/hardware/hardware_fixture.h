#pragma once
// The hardware tests' bench: the default simulated bench, and helpers to
// describe other benches and look at registers, card memory and port traces.
#include <vector>

#include "hardware/registers.h"
#include "state/settings.h"
#include "support/bench_fixture.h"

class HardwareTest : public BenchTest {
protected:
    void SetUp() override {
        BenchTest::SetUp();
        open_bench(sim_bench_default());
    }

    // Units at the given bases, each with these cards; io_base and unit_count follow.
    static SimBench bench_of(std::vector<uint16_t> bases, SimCard slot0, SimCard slot1 = SimCard::None,
                             bool doubler = false) {
        SimBench bench = sim_bench_default();
        bench.units.clear();
        for (uint16_t base : bases) {
            SimUnit unit;
            unit.base = base;
            unit.doubler = doubler;
            unit.cards[0] = slot0;
            unit.cards[1] = slot1;
            bench.units.push_back(unit);
        }
        return bench;
    }

    static void use_units(std::vector<uint16_t> bases) {
        for (int u = 0; u < 4; ++u) io_base[u] = u < static_cast<int>(bases.size()) ? bases[u] : 0;
        unit_count = static_cast<uint16_t>(bases.size());
        settings_to_bench();
    }

    // What start-up does: detect every unit and bring them up.
    void bring_up() {
        settings_to_bench();
        UnitsSetup setup = UNITS_READY;
        for (int u = 0; u < unit_count; ++u) {
            const UnitDetect detected = unit_detect(u);
            ASSERT_NE(detected, UNIT_ABSENT) << "unit " << u;
            if (detected == UNIT_INITIALISED) setup = UNITS_NEED_SETUP;
        }
        units_bring_up(setup);
    }

    SimRegisters regs(uint16_t base) const {
        SimRegisters r;
        EXPECT_TRUE(sim_->registers(base, r));
        return r;
    }

    std::vector<uint8_t> card(uint16_t base, int slot, uint32_t addr, size_t count) const {
        std::vector<uint8_t> bytes(count);
        EXPECT_TRUE(sim_->card_peek(base, slot, addr, bytes.data(), count));
        return bytes;
    }

    void card_fill(uint16_t base, int slot, uint32_t addr, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(sim_->card_poke(base, slot, addr, bytes.data(), bytes.size()));
    }

    // Port writes in the trace, in order.
    std::vector<SimPortAccess> outs() const {
        std::vector<SimPortAccess> result;
        for (const SimPortAccess& a : sim_->trace())
            if (a.out) result.push_back(a);
        return result;
    }

    size_t count_out(uint16_t port, uint8_t value) const {
        size_t n = 0;
        for (const SimPortAccess& a : sim_->trace())
            if (a.out && a.port == port && a.value == value) ++n;
        return n;
    }
};

inline SimPortAccess out_of(uint16_t port, uint8_t value) { return {port, value, true}; }
inline SimPortAccess in_of(uint16_t port, uint8_t value) { return {port, value, false}; }
