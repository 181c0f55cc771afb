#pragma once
// A simulated bench under the harness: the work block allocated, the hardware
// state at its initial values, and a sim board on the fixture's bench directory
// installed as the backend.
#include <memory>
#include <string>

#include "hardware/registers.h"
#include "platform/board/board.h"
#include "platform/sim/board_sim.h"
#include "state/bench_setup.h"
#include "state/work_block.h"
#include "support/harness.h"

class BenchTest : public TaloxTest {
protected:
    void SetUp() override {
        TaloxTest::SetUp();
        registers_defaults();
        ASSERT_TRUE(work_block_allocate(80 * 25 * sizeof(Cell)));
    }

    void TearDown() override {
        sim_ = nullptr;
        board_backend_set(nullptr);
        work_block_free();
        TaloxTest::TearDown();
    }

    // What start-up does with the settings a test has set: the hardware takes
    // its setup and the Out: lines from them.
    static void settings_to_bench() {
        bench_configure(bench_setup_from_settings());
        target_lines_set(target_lines_from_settings());
    }

    // Writes the bench and opens a fresh board on it.
    void open_bench(const SimBench& bench) {
        std::string error;
        ASSERT_TRUE(sim_bench_save(bench_dir(), bench, error)) << error;
        reopen();
    }

    // A fresh board on the same directory, as the next run of the program would see it.
    void reopen() {
        sim_ = nullptr;
        board_backend_set(nullptr);
        auto board = std::make_unique<SimBoard>(bench_dir());
        ASSERT_TRUE(board->ok()) << board->error();
        sim_ = board.get();
        board_backend_set(std::move(board));
    }

    SimBoard* sim_ = nullptr;
};
