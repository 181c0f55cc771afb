#pragma once
// Whole runs of the main screen over one unit whose 128 KB card holds a
// pattern, memory checked on the simulated card.
#include <cstdint>
#include <utility>
#include <vector>

#include "hardware/hardware_fixture.h"
#include "hardware/memory.h"
#include "shell/commands.h"
#include "shell/main_screen.h"
#include "state/settings.h"

constexpr uint16_t BASE = 0x300;
constexpr uint32_t KB = 128;

class MainScreenBench : public HardwareTest {
protected:
    void SetUp() override {
        HardwareTest::SetUp();
        saved_dialogs_ = command_dialogs;
    }
    void TearDown() override {
        main_screen_close();
        command_dialogs = saved_dialogs_;
        HardwareTest::TearDown();
    }

    // The unit brought up with the card holding contents, KB Kbyte of them.
    void bench_up(std::vector<uint8_t> contents) {
        open_bench(bench_of({BASE}, SimCard::PXA));
        use_units({BASE});
        memory_kb = KB;
        slot_config[0] = 6;  // 128 KB
        slot_config[1] = SLOT_OFF;
        bring_up();
        original_ = std::move(contents);
        card_fill(BASE, 0, 0, original_);
        scope_set(memory_kb);
    }

    std::vector<uint8_t> memory() const { return card(BASE, 0, 0, KB * 1024); }

    CommandDialogs saved_dialogs_;
    std::vector<uint8_t> original_;
};
