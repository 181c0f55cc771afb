/*
 * Walks PageSteps over runs of memory and checks that each step stays within one page, that the
 * steps come in order, and that stopping ends the run early.
 */
#include <gtest/gtest.h>

#include <vector>

#include "hardware/memory.h"
#include "transfer/transfer_files.h"

namespace {

// Holds the values of a PageStep in a form that can be compared and printed.
struct Step {
    uint16_t page;
    uint32_t offset, length, kilobytes;
    bool operator==(const Step&) const = default;
};

void PrintTo(const Step& s, std::ostream* os) {
    *os << std::hex << "page " << s.page << " +" << s.offset << " len " << s.length << std::dec << " kb "
        << s.kilobytes;
}

std::vector<Step> walk(uint32_t start, uint32_t length, uint32_t kilobytes) {
    std::vector<Step> steps;
    PageSteps run(start, length, kilobytes);
    for (PageStep s; run.next(s);) steps.push_back({s.page, s.offset, s.length, s.kilobytes});
    return steps;
}

// The kilobytes are those reached after the step: the starting count plus the whole kilobytes done
// so far. From 5, one byte leaves 5, and 1 + 16384 bytes give 21; the last byte adds no full
// kilobyte.
TEST(PageSteps, EndAtPageEndsAndCountTheKilobytesOn) {
    struct Case {
        const char* name;
        uint32_t start, length, kilobytes;
        std::vector<Step> want;
    } cases[] = {
        {"nothing", 0x4000, 0, 0, {}},
        {"within one page", 0x4010, 0x20, 0, {{1, 0x10, 0x20, 0}}},
        {"a whole page", 0x8000, BLOCK_BYTES, 0, {{2, 0, BLOCK_BYTES, 16}}},
        {"across a page end", 0x3FFF, 0x4002, 5, {{0, 0x3FFF, 1, 5}, {1, 0, BLOCK_BYTES, 21}, {2, 0, 1, 21}}},
        {"from inside a page to a page end", 0x2000, 0x6000, 0, {{0, 0x2000, 0x2000, 8}, {1, 0, BLOCK_BYTES, 24}}},
    };
    for (const Case& c : cases) EXPECT_EQ(walk(c.start, c.length, c.kilobytes), c.want) << c.name;
}

TEST(PageSteps, StopEndsTheRunAfterTheStepTaken) {
    PageSteps run(0, 4 * BLOCK_BYTES);
    PageStep step;
    ASSERT_TRUE(run.next(step));
    run.stop();
    EXPECT_FALSE(run.next(step));
    // Only the page already taken counts, not the four asked for.
    EXPECT_EQ(run.kilobytes(), 16u);
}

}  // namespace
