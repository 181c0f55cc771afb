/*
 * Runs replace_run and search_run_back on one simulated unit that holds zeros except for copies of
 * a pattern at chosen addresses. The fixture brings the unit up and puts the pattern, its kind and
 * its length in the shared search variables, since neither function takes them as arguments. The
 * tests then check the reported counts or addresses, and for replacements also read the card back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hardware/hardware_fixture.h"
#include "hardware/journal.h"
#include "hardware/memory.h"
#include "platform/terminal/keys.h"
#include "state/work_block.h"
#include "view/replace.h"
#include "view/search.h"

namespace {

constexpr uint16_t BASE = 0x300;

class Replace : public HardwareTest {
protected:
    // One unit of 128 KB, zeros but for the pattern at each address.
    void memory(const std::vector<uint32_t>& at, const std::vector<uint8_t>& pattern) {
        open_bench(bench_of({BASE}, SimCard::PXA));
        use_units({BASE});
        slot_config[0] = 6;
        slot_config[1] = SLOT_OFF;
        memory_kb = 128;
        bring_up();
        scope_set(memory_kb);
        card_fill(BASE, 0, 0, std::vector<uint8_t>(memory_kb * 1024u, 0));
        for (uint32_t a : at) card_fill(BASE, 0, a, pattern);
        search_kind = SEARCH_KIND_HEX;
        search_length = static_cast<int16_t>(pattern.size());
        std::memcpy(search_pattern, pattern.data(), pattern.size());
        search_pages_start();
    }
    void TearDown() override {
        // Runs after each test, including those that did not call journal_open themselves.
        journal_close();
        HardwareTest::TearDown();
    }
    std::vector<uint8_t> at(uint32_t address, size_t n) const { return card(BASE, 0, address, n); }
};

const std::vector<uint8_t> FROM = {0xDE, 0xAD, 0xBE, 0xEF};
const std::vector<uint8_t> TO = {0x12, 0x34, 0x56, 0x78};

TEST_F(Replace, AllAreCountedAcrossBlockBoundariesAndUndoneAsOneStep) {
    ASSERT_TRUE(journal_open());
    // Two across block boundaries, one at the very end, and a run that must not overlap.
    const std::vector<uint32_t> places = {0x10, 0x3FFE, 0xBFFF, 0x1FFFC};
    memory(places, FROM);
    // The pattern begins at 8002h. The DE AD before it is a false start: the scan has to try again
    // from inside it, and those two bytes must survive.
    card_fill(BASE, 0, 0x8000, {0xDE, 0xAD, 0xDE, 0xAD, 0xBE, 0xEF});
    const ReplaceResult r = replace_run(TO.data(), false, true);
    // The four places and the match at 8002h.
    EXPECT_EQ(r.replaced, 5u);
    EXPECT_EQ(r.found, 5u);
    EXPECT_FALSE(r.stopped);
    for (uint32_t a : places) EXPECT_EQ(at(a, 4), TO) << std::hex << a;
    EXPECT_EQ(at(0x8000, 6), (std::vector<uint8_t>{0xDE, 0xAD, 0x12, 0x34, 0x56, 0x78}));

    EXPECT_EQ(journal_undo_count(), 1);
    EXPECT_STREQ(journal_undo_name(), "Replace");
    ASSERT_EQ(journal_undo(true), 1);
    for (uint32_t a : places) EXPECT_EQ(at(a, 4), FROM) << std::hex << a;
}

TEST_F(Replace, TheQuestionChoosesEachAndMayStop) {
    memory({0x100, 0x5000, 0x9000}, FROM);
    std::vector<uint32_t> asked;
    // One answer for each match in address order: 0 leaves it, 1 replaces it, -1 ends the run with
    // that match untouched.
    const int answers[] = {0, 1, -1};
    const ReplaceResult r = replace_run(TO.data(), false, false, [&](uint32_t address) {
        asked.push_back(address);
        return answers[asked.size() - 1];
    });
    EXPECT_EQ(asked, (std::vector<uint32_t>{0x100, 0x5000, 0x9000}));
    EXPECT_EQ(r.replaced, 1u);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(at(0x100, 4), FROM);
    EXPECT_EQ(at(0x5000, 4), TO);
    EXPECT_EQ(at(0x9000, 4), FROM);
}

TEST_F(Replace, TextFoldsCaseOnlyWhenAsked) {
    memory({0x40}, {'a', 'B', 'c'});
    search_kind = SEARCH_KIND_TEXT;
    std::memcpy(search_pattern, "ABC", 3);
    const uint8_t with[] = {'x', 'y', 'z'};
    EXPECT_EQ(replace_run(with, false, false).replaced, 0u);
    // Goes back to the start of the scope, so that the second run meets the text at 40h again.
    search_pages_start();
    EXPECT_EQ(replace_run(with, true, false).replaced, 1u);
    EXPECT_EQ(at(0x40, 3), (std::vector<uint8_t>{'x', 'y', 'z'}));
}

TEST_F(Replace, BackwardSearchCrossesBlocksToTheLastMatchBefore) {
    memory({0x10, 0xBFFE}, FROM);
    search_pages_end();
    // One past the last byte, so the whole scope lies before the starting point.
    search_offset = scope_bytes;
    EXPECT_EQ(search_run_back(false), 0xBFFE);
    // The block is that of the match's first byte: BFFEh / 4000h = 2, although its last two bytes
    // lie in block 3.
    EXPECT_EQ(search_block, 2);
    EXPECT_EQ(search_run_back(false), 0x10);
    EXPECT_EQ(search_block, 0);
    keys({KEY_ENTER});  // "Not found."
    EXPECT_EQ(search_run_back(false), -1);
    EXPECT_EQ(search_found, 0);
}

}  // namespace
