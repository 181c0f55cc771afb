/*
 * Checks that hex_pattern turns a string of hex digits into bytes, two digits to a byte, comparing
 * both the bytes and the returned count with a table.
 */
#include <gtest/gtest.h>

#include <vector>

#include "hardware/memory.h"
#include "view/search.h"

namespace {

struct PatternCase {
    const char* text;
    std::vector<uint8_t> want;
};

TEST(HexPattern, PairsOfDigits) {
    // A last digit without a partner becomes the high half of its byte: "414" gives 41h 40h.
    const PatternCase cases[] = {
        {"4142", {0x41, 0x42}},
        {"414", {0x41, 0x40}},
        {"A", {0xA0}},
        {"00FF7E", {0x00, 0xFF, 0x7E}},
        {"0102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20",
         {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32}},
    };
    for (const PatternCase& c : cases) {
        uint8_t pattern[SEARCH_PATTERN_MAX] = {};
        int16_t n = hex_pattern(c.text, pattern);
        EXPECT_EQ(std::vector<uint8_t>(pattern, pattern + n), c.want) << c.text;
    }
}

}  // namespace
