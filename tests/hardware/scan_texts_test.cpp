/*
 * Checks the four strings that scan_texts makes from a step map, a ROM step count and a RAM repeat
 * size. A case marks its RAM steps in an otherwise blank map, one ROM step is planted at 200, and
 * the results must match character for character.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hardware/cards.h"

namespace {

struct ScanTextCase {
    const char* name;
    std::vector<int> ram_steps;
    uint16_t rom_steps;
    uint16_t ram_repeat;
    const char* ram;
    const char* rom;
    const char* addr;
    const char* bank;
};

void PrintTo(const ScanTextCase& c, std::ostream* os) {
    *os << c.name << ": RAM steps " << ::testing::PrintToString(c.ram_steps) << ", ROM steps " << c.rom_steps;
}

class ScanTextsTable : public ::testing::TestWithParam<ScanTextCase> {};

TEST_P(ScanTextsTable, Texts) {
    const ScanTextCase& c = GetParam();
    uint8_t map[SCAN_STEPS];
    std::memset(map, SCAN_NONE, sizeof map);
    for (int step : c.ram_steps) map[step] = SCAN_RAM;
    // A ROM step elsewhere must not count towards the address pattern.
    map[200] = SCAN_ROM;
    ScanTexts texts = scan_texts(map, c.rom_steps, c.ram_repeat);
    EXPECT_STREQ(texts.ram, c.ram);
    EXPECT_STREQ(texts.rom, c.rom);
    EXPECT_STREQ(texts.addr, c.addr);
    EXPECT_STREQ(texts.bank, c.bank);
}

// A step is 32 KB, so 3 ROM steps read "96 Kbyte". The address text is the step number in binary
// with X where the RAM steps differ: 2 and 3 give 0000001X. The bank is the first RAM step halved,
// and an odd step gives Low 02h: 5 gives 02h and 02h. The literal after \xF2 is split so that the
// digits of "16" do not join the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanTextsTable,
    ::testing::Values(
        ScanTextCase{"StepZeroRepeating2K", {0}, 0, 2048, "2 Kbyte", "0 Kbyte", "00000000", "Bank: 00h, Low: 00h"},
        ScanTextCase{"Steps2And3",
                     {2, 3},
                     0,
                     16384,
                     "\xF2"
                     "16 Kbyte",
                     "0 Kbyte",
                     "0000001X",
                     "Bank: 01h, Low: 00h"},
        ScanTextCase{"OddStep", {5}, 3, 8192, "8 Kbyte", "96 Kbyte", "00000101", "Bank: 02h, Low: 02h"},
        ScanTextCase{"HighSteps", {128, 255}, 1, 4096, "4 Kbyte", "32 Kbyte", "1XXXXXXX", "Bank: 40h, Low: 00h"},
        ScanTextCase{"NothingWritable", {}, 3, 0, "0 Kbyte", "96 Kbyte", "", ""}),
    [](const ::testing::TestParamInfo<ScanTextCase>& info) { return std::string(info.param.name); });

}  // namespace
