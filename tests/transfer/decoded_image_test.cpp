/*
 * Places runs of bytes into an 8-byte image with gap value 0xEE and compares everything up to its
 * length, so data, gaps and length are checked together.
 */
#include "transfer/decoded_image.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes contents(const DecodedImage& image) { return Bytes(image.bytes(), image.bytes() + image.length()); }

TEST(DecodedImage, PlacementsInAnyOrderLandWhereTheyBelongTheLaterWinning) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint64_t, Bytes>> placed;
        Bytes want;
    } cases[] = {
        {"nothing", {}, {}},
        {"gap before and between", {{2, {1}}, {5, {2, 3}}}, {0xEE, 0xEE, 1, 0xEE, 0xEE, 2, 3}},
        {"backwards", {{4, {4}}, {0, {1, 2}}}, {1, 2, 0xEE, 0xEE, 4}},
        {"later overwrites", {{0, {1, 2, 3}}, {1, {9}}}, {1, 9, 3}},
        {"empty reaches its offset", {{0, {1}}, {3, {}}}, {1, 0xEE, 0xEE}},
        {"cut at the capacity", {{6, {1, 2, 3, 4}}}, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 1, 2}},
        {"past the capacity dropped", {{0, {1}}, {8, {2}}, {100, {3}}}, {1}},
    };
    for (const Case& c : cases) {
        DecodedImage image(8, 0xEE);
        // Four bytes placed at 6 keep only the first two, at offsets 6 and 7. An empty run at 3
        // still extends the length to 3, while a run at 8 or beyond leaves it unchanged.
        for (const auto& [offset, data] : c.placed) image.place(offset, data.data(), data.size());
        EXPECT_EQ(contents(image), c.want) << c.name;
        EXPECT_EQ(image.capacity(), 8u) << c.name;
    }
}

}  // namespace
