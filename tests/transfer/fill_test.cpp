/*
 * Runs fill_memory on a simulated card and checks the resulting memory, the window accesses it
 * took, the progress text and how a fill stops early. The settings are globals that
 * fill_request_from_settings reads, so each test sets them before building the request. The
 * default 64 KB are four pages of 16 KB.
 */
#include "transfer/fill.h"

#include "engine_fixture.h"

namespace {

class FillTest : public EngineTest {
protected:
    // Splits the accesses traced since the last clear_trace into reads and writes.
    std::pair<size_t, size_t> reads_writes() const {
        size_t reads = 0, writes = 0;
        for (const auto& a : sim_->window_trace()) (a.write ? writes : reads) += 1;
        return {reads, writes};
    }
};

TEST_F(FillTest, WholePagesAreWrittenWithoutReading) {
    poke_all(0x11);
    // Verifying would read pages back and spoil the count of reads.
    verify_load = 0;
    blank_value = 0xFF;
    sim_->clear_trace();
    EXPECT_EQ(fill_memory(fill_request_from_settings()), FillResult::Filled);
    EXPECT_EQ(reads_writes(), (std::pair<size_t, size_t>{0, 4}));
    EXPECT_EQ(memory(0, 0x10000), std::vector<uint8_t>(0x10000, 0xFF));
}

TEST_F(FillTest, SmallMemoryIsOneShortStep) {
    use_memory(2);
    verify_load = 0;
    blank_value = 0x3C;
    sim_->clear_trace();
    EXPECT_EQ(fill_memory(fill_request_from_settings()), FillResult::Filled);
    const auto [reads, writes] = reads_writes();
    // 2 KB is less than a page, and such a short step costs a read before its write.
    EXPECT_EQ(reads, 1u);
    EXPECT_EQ(writes, 1u);
    EXPECT_EQ(memory(0, 0x800), std::vector<uint8_t>(0x800, 0x3C));
}

TEST_F(FillTest, BarEndsFull) {
    const std::string out = console([] { EXPECT_EQ(fill_memory(fill_request_from_settings()), FillResult::Filled); });
    // The expected tail is 13 characters long, its line feed included.
    EXPECT_EQ(out.substr(out.size() - 13), "Filling 100%\n") << out;
}

TEST_F(FillTest, VerifyErrorReportsThePageAndStops) {
    poke_all(0x11);
    stick_bit(0x4000, 0x4000, 3, 1);
    blank_value = 0;
    std::string out = console([] { EXPECT_EQ(fill_memory(fill_request_from_settings()), FillResult::Stopped); });
    EXPECT_NE(out.find(" Fill error at 4000h."), std::string::npos) << out;
    EXPECT_EQ(memory(0x8000, 4), std::vector<uint8_t>(4, 0x11));
}

TEST_F(FillTest, EscapeStopsAfterTheFirstPage) {
    poke_all(0x11);
    blank_value = 0xEE;
    // The key waits from the start, yet the first page is still written whole.
    keys({KEY_ESC});
    EXPECT_EQ(fill_memory(fill_request_from_settings()), FillResult::Stopped);
    EXPECT_EQ(memory(0, 0x4000), std::vector<uint8_t>(0x4000, 0xEE));
    EXPECT_EQ(memory(0x4000, 0xC000), std::vector<uint8_t>(0xC000, 0x11));
}

}  // namespace
