/*
 * Runs batch loads on the engine fixture and checks the status, the printed lines and what ends up
 * in memory. Each test sets the global settings and the source first and then calls run, which
 * builds the request from those globals, so a setting changed after that call has no effect on it.
 * Status 0 means the load worked, 1 that it did not.
 */
#include "shell/script.h"
#include "state/transfer_request.h"
#include "transfer/engine_fixture.h"

namespace {

class BatchTest : public EngineTest {
protected:
    int run(std::string& out) {
        // Neither outcome of a load is -1, so a status left unset cannot pass for one.
        int status = -1;
        out = console([&] { status = batch_load(load_request_from_settings(source_path)); });
        return status;
    }
    void set_source(const std::string& p) {
        source_path = p;
        source_given = 1;
    }
};

TEST_F(BatchTest, LoadedFileGivesStatusZero) {
    const auto data = pattern(0x100);
    set_source(write_file("fw.bin", data));
    load_start = 0xFFFF;
    std::string out;
    EXPECT_EQ(run(out), 0);
    EXPECT_EQ(memory(0xFFFF, 1), std::vector<uint8_t>{data[0]});
    EXPECT_NE(out.find("Loading "), std::string::npos) << "progress goes to standard error as lines";
}

TEST_F(BatchTest, AddressOutOfRangeLoadsNothingAndFails) {
    // A known fill makes untouched memory recognisable: the bytes must still be 11h after the
    // refused load.
    poke_all(0x11);
    set_source(write_file("fw.bin", pattern(0x100)));
    // This is the first address past the end. With 64 KB, for example, it would be 10000h, and the
    // message would give FFFFh as the last valid one.
    load_start = memory_kb * 1024u;
    std::string out;
    EXPECT_EQ(run(out), 1);
    char last[12];
    std::snprintf(last, sizeof last, "%X", memory_kb * 1024u - 1);
    EXPECT_EQ(out, "talox: Load address out of range.\ntalox: Valid range: 0h - " + std::string(last) + "h.\n");
    // A refused address does not stay in the settings; it goes back to 0.
    EXPECT_EQ(load_start, 0u);
    EXPECT_EQ(memory(0, 0x100), std::vector<uint8_t>(0x100, 0x11));
}

TEST_F(BatchTest, FailedLoadsGiveStatusOne) {
    std::string out;
    set_source(path("missing.hex"));
    EXPECT_EQ(run(out), 1);
    EXPECT_EQ(out, "talox: Unable to find:\ntalox: " + path("missing.hex") + "\n");

    file_format = FORMAT_INTEL;
    set_source(write_text("bad.hex", "garbage line\r\n:0100000000\r\n"));
    EXPECT_EQ(run(out), 1);
    // The line that is no record is passed over; the short one is named as compilers name a line.
    EXPECT_NE(out.find("talox: " + path("bad.hex") + ":2: record shorter than its count.\n"), std::string::npos) << out;
    EXPECT_TRUE(leftovers().empty());

    file_format = FORMAT_BINARY;
    stick_bit(0x10, 0x10, 1, 1);
    set_source(write_file("zeros.bin", std::vector<uint8_t>(0x100, 0)));
    EXPECT_EQ(run(out), 1);
    EXPECT_NE(out.find(" Load error at 0h."), std::string::npos) << out;
}

TEST_F(BatchTest, ScopeIsRecomputedAfterTheLoad) {
    const auto data = pattern(0x8000);
    set_source(write_file("fw.bin", data));
    // The view is cleared beforehand, so the file's bytes can be found there only if the load
    // refreshed it.
    std::fill(view_pages, view_pages + 2 * BLOCK_BYTES, 0);
    std::string out;
    EXPECT_EQ(run(out), 0);
    EXPECT_EQ(view_block, 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), view_pages));
}

}  // namespace
