/*
 * Checks how a 16 KB block is divided into one lane per unit and put together again. Each case
 * follows one byte through lanes_split to its expected place, then lanes_merge must give back the
 * whole block. Width and unit count are global settings that reach the lane code through
 * bench_configure.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hardware/memory.h"
#include "hardware/registers.h"
#include "state/bench_setup.h"
#include "state/settings.h"

namespace {

struct LaneCase {
    uint8_t width;
    uint16_t units;
    // Block byte at index -> (lane, byte within the lane).
    uint32_t block_index;
    int lane;
    uint32_t lane_index;
};

void PrintTo(const LaneCase& c, std::ostream* os) {
    *os << int(c.width) << "-bit on " << c.units << " units: byte " << c.block_index << " -> lane " << c.lane
        << " byte " << c.lane_index;
}

class Lanes : public ::testing::TestWithParam<LaneCase> {
protected:
    // The cases change global settings, so each starts again from the defaults.
    void SetUp() override { settings_defaults(); }
};

TEST_P(Lanes, SplitPlacesByteAndMergeRestoresBlock) {
    const LaneCase& c = GetParam();
    data_width = c.width;
    unit_count = c.units;
    bench_configure(bench_setup_from_settings());
    std::vector<uint8_t> block(BLOCK_BYTES);
    for (uint32_t i = 0; i < BLOCK_BYTES; ++i) block[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    std::vector<uint8_t> lanes(BLOCK_BYTES, 0);
    lanes_split(lanes.data(), block.data());
    // Lanes lie one after another in the buffer: with 4 units they start 16384 / 4 = 4096 bytes
    // apart.
    uint32_t lane_start = c.lane * (BLOCK_BYTES / c.units);
    EXPECT_EQ(lanes[lane_start + c.lane_index], block[c.block_index]);

    std::vector<uint8_t> back(BLOCK_BYTES, 0);
    lanes_merge(back.data(), lanes.data());
    EXPECT_EQ(back, block);
}

// At 16 bits whole words go round the units. On 4 units byte 9 is the high byte of word 4, which
// is lane 0's second word, so it lands at lane byte 3.
INSTANTIATE_TEST_SUITE_P(Rules, Lanes,
                         ::testing::Values(LaneCase{8, 2, 0, 0, 0}, LaneCase{8, 2, 1, 1, 0}, LaneCase{8, 2, 2, 0, 1},
                                           LaneCase{8, 2, 16383, 1, 8191}, LaneCase{8, 4, 6, 2, 1},
                                           LaneCase{8, 4, 16383, 3, 4095}, LaneCase{16, 2, 1, 0, 1},
                                           LaneCase{16, 2, 2, 1, 0}, LaneCase{16, 2, 5, 0, 3},
                                           LaneCase{16, 2, 16383, 1, 8191}, LaneCase{16, 4, 6, 3, 0},
                                           LaneCase{16, 4, 9, 0, 3}, LaneCase{16, 4, 16383, 3, 4095}));

}  // namespace
