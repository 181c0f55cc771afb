#pragma once
// A simulated bench in a temporary directory for the in-process benchmarks:
// one unit at 300h with one card, brought up, its memory in scope. The
// directory goes with the object.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "hardware/memory.h"
#include "hardware/registers.h"
#include "platform/board/board.h"
#include "platform/terminal/screen.h"
#include "platform/sim/board_sim.h"
#include "platform/sim/sim_bench.h"
#include "platform/system/clock.h"
#include "state/settings.h"
#include "state/work_block.h"

class BenchBoard {
public:
    // slot_code: the slot 0 byte that gives memory_kb of the card.
    BenchBoard(SimCard card, uint16_t kilobytes, uint8_t slot_code) {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / "talox-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir_ = pattern;
        SimBench bench;
        SimUnit unit;
        unit.base = BASE;
        unit.cards[0] = card;
        bench.units.push_back(unit);
        std::string error;
        if (!sim_bench_save(dir_, bench, error)) return;
        auto board = std::make_unique<SimBoard>(dir_);
        if (!board->ok()) return;
        // The access trace is for tests; here it would only grow.
        board->trace_enable(false);
        board_backend_set(std::move(board));
        settings_defaults();
        registers_defaults();
        memory_kb = kilobytes;
        slot_config[0] = slot_code;
        slot_config[1] = SLOT_OFF;
        unit_count = 1;
        io_base[0] = BASE;
        bench_configure(bench_setup_from_settings());
        if (!work_block_allocate(80 * 25 * sizeof(Cell))) return;
        const UnitDetect detected = unit_detect(0);
        if (detected == UNIT_ABSENT) return;
        // The settling wait of a fresh board is not what is measured.
        clock_use_virtual(true);
        units_bring_up(detected == UNIT_INITIALISED ? UNITS_NEED_SETUP : UNITS_READY);
        clock_use_virtual(false);
        scope_set(memory_kb);
        ready_ = true;
    }
    ~BenchBoard() {
        board_backend_set(nullptr);
        work_block_free();
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    BenchBoard(const BenchBoard&) = delete;
    BenchBoard& operator=(const BenchBoard&) = delete;

    bool ready() const { return ready_; }

    static constexpr uint16_t BASE = 0x300;

private:
    std::string dir_;
    bool ready_ = false;
};
