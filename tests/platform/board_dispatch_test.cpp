/*
 * Checks the free functions for ports and windows, which pass calls on to one process-wide
 * backend, and board_open, which picks that backend from the environment. Since backend and
 * environment outlive a test, the fixture clears the backend before and after and unsets
 * TALOX_BOARD; tests that set TALOX_SIM unset it themselves.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>

#include "platform/board/board.h"
#include "platform/sim/board_sim.h"
#include "support/harness.h"

namespace {

class BoardDispatchTest : public ::testing::Test {
protected:
    void SetUp() override { board_backend_set(nullptr); }
    void TearDown() override {
        board_backend_set(nullptr);
        unsetenv("TALOX_BOARD");
    }
    TempDir temp;
    // Initialised from temp, so it has to stay declared after it.
    const std::string dir = temp.path();
};

TEST_F(BoardDispatchTest, WithoutABackendReadsAreFFAndWritesVanish) {
    EXPECT_EQ(board_backend_get(), nullptr);
    port_out(0x300, 0x19);
    EXPECT_EQ(port_in(0x300), 0xFF);
    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    window_write(WINDOW_SEGMENT_LOW, 0, bytes, sizeof bytes);
    // Reads into the buffer that still holds 1 to 8, so the FFh bytes show that the read filled
    // it.
    window_read(WINDOW_SEGMENT_LOW, 0, bytes, sizeof bytes);
    EXPECT_EQ(std::memcmp(bytes, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8), 0);
}

TEST_F(BoardDispatchTest, CallsReachTheInstalledBackend) {
    auto owned = std::make_unique<SimBoard>(dir);
    ASSERT_TRUE(owned->ok()) << owned->error();
    // Ownership moves to the dispatcher on the next line; this plain pointer stays usable while
    // the backend is installed.
    SimBoard* sim = owned.get();
    board_backend_set(std::move(owned));
    EXPECT_EQ(board_backend_get(), sim);
    port_out(0x303, 0x88);
    // The write to 304h latches this page value, 0Ah, into slot 0, and host mode then lets the
    // window reach the card. With the page read below, that makes five port accesses.
    port_out(0x300, 0x0A);
    port_out(0x304, 0);
    port_out(0x302, MODE_HOST);
    window_write(WINDOW_SEGMENT_LOW, 0x10, "abc", 3);
    char seen[3];
    window_read(WINDOW_SEGMENT_LOW, 0x10, seen, 3);
    EXPECT_EQ(std::memcmp(seen, "abc", 3), 0);
    EXPECT_EQ(port_in(0x300), 0x0A);
    EXPECT_EQ(sim->trace().size(), 5u);
    EXPECT_EQ(sim->window_trace(), (std::vector<SimWindowAccess>{{WINDOW_SEGMENT_LOW, 0x10, 3, true},
                                                                 {WINDOW_SEGMENT_LOW, 0x10, 3, false}}));
}

TEST_F(BoardDispatchTest, OpenChoosesTheSimByDefault) {
    setenv("TALOX_SIM", dir.c_str(), 1);
    // The null entry stands for an unset variable; its cast gives both list entries the same type.
    for (const char* choice : {static_cast<const char*>(nullptr), "sim"}) {
        choice ? setenv("TALOX_BOARD", choice, 1) : unsetenv("TALOX_BOARD");
        std::string error;
        ASSERT_TRUE(board_open(error)) << error;
        auto* sim = dynamic_cast<SimBoard*>(board_backend_get());
        ASSERT_NE(sim, nullptr);
        EXPECT_EQ(sim->dir(), dir);
        EXPECT_TRUE(std::filesystem::exists(dir + "/sim.conf"));
        port_in(0x302);
        EXPECT_TRUE(sim->trace().empty());  // no trace in a real run
    }
    unsetenv("TALOX_SIM");
}

TEST_F(BoardDispatchTest, OpenRefusesAnUnknownBackendOrABrokenBench) {
    setenv("TALOX_BOARD", "serial", 1);
    std::string error;
    EXPECT_FALSE(board_open(error));
    EXPECT_EQ(error, "TALOX_BOARD must be \"sim\" or \"ports\", not \"serial\".");
    EXPECT_EQ(board_backend_get(), nullptr);

    setenv("TALOX_BOARD", "sim", 1);
    // A directory cannot exist below a regular file, and sim.conf is made one next, so this bench
    // cannot be opened.
    setenv("TALOX_SIM", (dir + "/sim.conf/below-a-file").c_str(), 1);
    FILE* file = fopen((dir + "/sim.conf").c_str(), "w");
    ASSERT_NE(file, nullptr);
    fclose(file);
    // Without this the text from the first refusal would satisfy the check for a new message.
    error.clear();
    EXPECT_FALSE(board_open(error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(board_backend_get(), nullptr);
    unsetenv("TALOX_SIM");
}

}  // namespace
