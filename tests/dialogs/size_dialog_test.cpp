/*
 * These tests run the Size dialog and its Advanced Setup window on a simulated bench and compare
 * three things: the settings, the slot bytes in the board registers and the recorded screens.
 * units() builds the bench and must come first; a test may then change settings and hand them over
 * with settings_to_bench(). run() plays a complete key list and returns the dialog's result, the
 * new total in Kbyte or 0 when no size was set. The recorder keeps the screen for each key asked
 * for, so a position in the key list also names the screen that key was pressed on.
 */
#include "dialogs/size_dialog.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "hardware/cards.h"
#include "hardware/hardware_fixture.h"
#include "platform/terminal/keys.h"
#include "shell/shell_fixture.h"

namespace {

constexpr SimCard NO = SimCard::None;
constexpr SimCard PXA = SimCard::PXA;
constexpr SimCard PXB = SimCard::PXB;
constexpr SimCard PXC = SimCard::PXC;

// The code is the power of two less one: 2 KB is 2 to the 1st and gives 0, 128 KB is 2 to the 7th
// and gives 6.
TEST(SizeCode, PowersOfTwo) {
    const std::pair<uint32_t, uint8_t> cases[] = {{2, 0}, {4, 1}, {128, 6}, {2048, 10}, {4096, 11}, {8192, 12}};
    for (const auto& [kb, code] : cases) EXPECT_EQ(size_code(kb), code) << kb;
}

class SizeTest : public HardwareTest {
protected:
    // The bench with its cards has to be open before the units on it are selected and brought up.
    // The same cards go into each unit.
    void units(std::vector<uint16_t> bases, SimCard slot0, SimCard slot1 = NO) {
        open_bench(bench_of(bases, slot0, slot1));
        use_units(bases);
        bring_up();
    }

    // Besides returning the result, this checks that the dialog used up the keys and closed its
    // windows. A script that is too long fails here and not in some later check.
    uint16_t run(std::vector<KeyCode> k) {
        rec_ = record_keys(std::move(k));
        const uint16_t result = size_dialog();
        EXPECT_EQ(rec_->left(), 0u);
        EXPECT_FALSE(screen_contains(" Size "));
        EXPECT_FALSE(screen_contains(" Advanced Setup "));
        return result;
    }

    // Looks through the screens of the latest run() only, so it needs one to have gone before.
    bool seen(const std::string& text) const {
        for (size_t i = 0; i < rec_->asked(); ++i)
            if (rec_->contains(i, text)) return true;
        return false;
    }

    // The Size field gets the text and Enter ends the dialog.
    static std::vector<KeyCode> size_keys(const std::string& text) {
        std::vector<KeyCode> k = {key_alt('S')};
        if (text.empty()) k.push_back(KEY_BACKSPACE);
        for (char ch : text) k.push_back(key_char(static_cast<uint8_t>(ch)));
        k.push_back(KEY_ENTER);
        return k;
    }

    // Writes a pattern through the window to unit 0's first page; true when it reads back.
    bool host_write_lands() {
        const uint8_t pattern[4] = {0x12, 0x34, 0x56, 0x78};
        // Starts as zeros, so a read that brings nothing back cannot pass for the pattern.
        uint8_t back[4] = {};
        access_begin(0);
        page_select(0, 0);
        window_write(window_addr.segment, 0, pattern, sizeof pattern);
        window_read(window_addr.segment, 0, back, sizeof back);
        access_end(0);
        return std::equal(pattern, pattern + 4, back);
    }

    // Set anew by each run() and null before the first; the fixture does not delete it.
    RecordingKeys* rec_ = nullptr;
};

struct SizeCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    std::vector<uint16_t> bases;
    SimCard slot0;
    SimCard slot1;
    const char* field;
    uint16_t result;
    uint16_t memory;
    uint8_t slot[2];
};

// GoogleTest finds this by its name and argument types and prints the case's name in place of its
// raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class SizeCases : public SizeTest, public ::testing::WithParamInterface<SizeCase> {};

// Every case starts at 2 KB, ROM mode, slot 1 off.
TEST_P(SizeCases, FieldGivesTheSlotBytes) {
    const SizeCase& c = GetParam();
    units(c.bases, c.slot0, c.slot1);
    EXPECT_EQ(run(size_keys(c.field)), c.result);
    EXPECT_EQ(memory_kb, c.memory);
    EXPECT_EQ(slot_config[0], c.slot[0]);
    EXPECT_EQ(slot_config[1], c.slot[1]);
    for (uint16_t base : c.bases) {
        EXPECT_EQ(regs(base).slot[0], c.slot[0]) << std::hex << base;
        EXPECT_EQ(regs(base).slot[1], c.slot[1]) << std::hex << base;
        EXPECT_EQ(regs(base).mode, MODE_TARGET) << std::hex << base;
    }
}

constexpr uint8_t WP = SLOT_WRITE_PROTECT;
constexpr uint8_t F5 = SLOT_FLAG5;

// The field is a size per unit. 100 goes up to 128, code 6. With two units, 4 is raised to 16
// each, 32 in total with code 3, and 20000 is held to 8192 each, 16384 in total with code 12. For
// 4096, two PXA cards both have to serve, while a PXC card does it alone and slot 1 stays off.
INSTANTIATE_TEST_SUITE_P(
    Fields, SizeCases,
    ::testing::Values(
        SizeCase{"Field100Gives128K", {0x300}, PXA, NO, "100", 128, 128, {6 | WP, SLOT_OFF}},
        SizeCase{"PxaPxa4096", {0x300}, PXA, PXA, "4096", 4096, 4096, {11 | WP, 10 | F5 | WP}},
        SizeCase{"PxcAlone8192", {0x300}, PXC, NO, "8192", 8192, 8192, {12 | WP, SLOT_OFF}},
        SizeCase{"PxcPxb4096KeepsSlotOneOff", {0x300}, PXC, PXB, "4096", 4096, 4096, {11 | WP, SLOT_OFF}},
        SizeCase{"TwoUnitsAtLeast16K", {0x300, 0x310}, PXA, NO, "4", 32, 32, {3 | WP, SLOT_OFF}},
        SizeCase{"TwoUnitsAtMost8192K", {0x300, 0x310}, PXC, NO, "20000", 16384, 16384, {12 | WP, SLOT_OFF}},
        SizeCase{"ZeroSetsNoSize", {0x300}, PXA, NO, "0", 0, 2, {0 | WP, SLOT_OFF}},
        SizeCase{"EmptySetsNoSize", {0x300}, PXA, NO, "", 0, 2, {0 | WP, SLOT_OFF}}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST_F(SizeTest, NoCardEndsTheCommand) {
    units({0x300}, NO);
    EXPECT_EQ(run({KEY_ENTER}), 0);
    EXPECT_TRUE(seen("No memory card found."));
    EXPECT_FALSE(seen(" Size "));
    EXPECT_EQ(memory_kb, 2);
}

// The closing Enter of the script is exchanged for Alt+C, so the new size is in the field when the
// dialog is cancelled.
TEST_F(SizeTest, CancelChangesNothing) {
    units({0x300}, PXA);
    std::vector<KeyCode> k = size_keys("512");
    k.back() = key_alt('C');
    EXPECT_EQ(run(k), 0);
    EXPECT_EQ(memory_kb, 2);
    EXPECT_EQ(slot_config[0], 0x40);
}

struct FieldCase {
    uint16_t units;
    uint16_t memory;
    const char* shown;
};

TEST_F(SizeTest, FieldStartsOnTheSizePerUnit) {
    // One unit shows its size as it is, even 30. With two, 64 gives 32 each, 24 gives 12 and is
    // raised to the least size of 16, and 33 gives 16 with the remainder dropped.
    const FieldCase cases[] = {{1, 30, "30    "}, {2, 64, "32    "}, {2, 24, "16    "}, {2, 33, "16    "}};
    for (const FieldCase& c : cases) {
        std::vector<uint16_t> bases = {0x300, 0x310};
        bases.resize(c.units);
        units(bases, PXA);
        memory_kb = c.memory;
        settings_to_bench();
        run({KEY_ESC});
        // The window is 30 x 13, centred: the field starts at screen column 35, row 9.
        EXPECT_EQ(rec_->row(0, 9).substr(28, 6), "Size: ") << c.memory;
        // The recorded row counts from 0, so screen column 35 is index 34. The blanks in the
        // expected text check that the rest of the six-wide field is empty.
        EXPECT_EQ(rec_->row(0, 9).substr(34, 6), c.shown) << c.memory;
        EXPECT_EQ(rec_->row(0, 9).substr(41, 10), "Kbyte (x" + std::to_string(c.units) + ")") << c.memory;
    }
}

// End and Home pick the last and first entry of the width list. The result is 32 although the
// bench started at 2 KB, because OK also applies the least size of 16 KB to each of the two units.
TEST_F(SizeTest, SixteenBitWidthReachesEveryUnit) {
    units({0x300, 0x310}, PXA);
    EXPECT_EQ(run({key_alt('D'), KEY_END, KEY_ENTER, key_alt('O')}), 32);
    EXPECT_EQ(data_width, 16);
    EXPECT_EQ(regs(0x300).control & CTRL_WIDE, CTRL_WIDE);
    EXPECT_EQ(regs(0x310).control & CTRL_WIDE, CTRL_WIDE);

    EXPECT_EQ(run({key_alt('D'), KEY_HOME, KEY_ENTER, key_alt('O')}), 32);
    EXPECT_EQ(data_width, 8);
    EXPECT_EQ(regs(0x310).control & CTRL_WIDE, 0);
}

// ROM write-protects the slot on the board; RAM takes the protection away again.
TEST_F(SizeTest, ModeReachesTheBoard) {
    units({0x300}, PXA);
    EXPECT_EQ(run({key_alt('M'), KEY_HOME, KEY_ENTER, key_alt('O')}), 2);
    EXPECT_EQ(slot_rom[0], 1);
    EXPECT_FALSE(host_write_lands());

    EXPECT_EQ(run({key_alt('M'), KEY_END, KEY_ENTER, key_alt('O')}), 2);
    EXPECT_EQ(slot_rom[0], 0);
    EXPECT_EQ(slot_rom[1], 0);
    EXPECT_EQ(slot_config[0] & WP, 0);
    EXPECT_EQ(regs(0x300).slot[0] & WP, 0);
    EXPECT_TRUE(host_write_lands());
}

// Alt+A must do nothing with two or four units. Escape then closes the Size dialog instead, so the
// same two keys are used up either way.
TEST_F(SizeTest, AdvancedOnlyForOneUnit) {
    const std::vector<uint16_t> benches[] = {{0x300}, {0x300, 0x310}, {0x300, 0x310, 0x320, 0x330}};
    for (const std::vector<uint16_t>& bases : benches) {
        units(bases, PXA);
        const bool one = bases.size() == 1;
        // Esc leaves Advanced Setup and with it the command, or else the Size dialog.
        run({key_alt('A'), KEY_ESC});
        EXPECT_EQ(seen(" Advanced Setup "), one) << bases.size();
    }
}

// The Advanced Setup window is 43 x 20, centred: its cell (0, 0) is screen (19, 3).
constexpr int AX = 19;
constexpr int AY = 3;

class Advanced : public SizeTest {
protected:
    // The first row of the Slot 1 list on the screen of key i.
    std::string slot1_first(size_t i) const {
        return rec_->row(i, AY + 3).substr(static_cast<size_t>(AX - 1 + 23 + 1), 10);
    }
    std::string type_row(size_t i) const { return rec_->row(i, AY + 15).substr(AX - 1, 43); }

    // Each list starts with None, and entry n after it stands for 2 to the n Kbyte: 8 steps from
    // None reach 256 KB, 11 reach 2048 KB.
    static void downs(std::vector<KeyCode>& k, int n) { k.insert(k.end(), static_cast<size_t>(n), KEY_DOWN); }
};

TEST_F(Advanced, PxaPxaSlotOneOpensFrom512K) {
    units({0x300}, PXA, PXA);
    // With the slot off, its list opens on None, which makes the number of Down keys equal to the
    // entry reached.
    slot_config[0] = SLOT_OFF;
    settings_to_bench();
    std::vector<KeyCode> k = {key_alt('A'), key_alt('0')};
    downs(k, 8);
    // The size of the list so far is the index of the next key, and that key's screen shows the
    // state after the eight steps to 256 KB.
    const size_t at_256 = k.size();
    k.push_back(KEY_DOWN);
    const size_t at_512 = k.size();
    downs(k, 2);
    k.push_back(key_alt('1'));
    downs(k, 10);
    k.push_back(key_alt('O'));

    EXPECT_EQ(run(k), 3072);
    // At 256 KB the Slot 1 list is closed and shows a placeholder; one step further, at 512 KB,
    // its real first entry appears.
    EXPECT_EQ(slot1_first(at_256), "- None -  ");
    EXPECT_EQ(slot1_first(at_512), "None      ");
    EXPECT_NE(type_row(2).find("Type: PXA card"), std::string::npos);
    EXPECT_EQ(memory_kb, 3072);
    // 2048 KB in slot 0 is written as 11 when slot 1 is in use, not as the 10 that size_code()
    // gives. Slot 1 keeps the plain code, 9 for 1024 KB, plus the flag a PXA card gets there.
    EXPECT_EQ(slot_config[0], 11 | WP);
    EXPECT_EQ(slot_config[1], 9 | F5 | WP);
    EXPECT_EQ(regs(0x300).slot[0], 11 | WP);
    EXPECT_EQ(regs(0x300).slot[1], 9 | F5 | WP);
}

// Slot 1 begins at 4 MB behind a PXB card: 2048 KB in slot 0 would show the
// same memory twice below it, so only 4096 KB there is taken.
TEST_F(Advanced, PxcPxbNeedsSlotZeroToFillItsRegion) {
    units({0x300}, PXC, PXB);
    slot_config[0] = SLOT_OFF;
    settings_to_bench();
    std::vector<KeyCode> k = {key_alt('A'), key_alt('0')};
    downs(k, 11);
    k.push_back(key_alt('1'));
    downs(k, 11);
    k.push_back(key_alt('O'));
    const size_t refused = k.size();
    // Enter closes the message, and the window is still open with its choices. One more Down takes
    // slot 0 from 2048 to 4096 KB, and with 2048 KB in slot 1 the total becomes 6144.
    k.insert(k.end(), {KEY_ENTER, key_alt('0'), KEY_DOWN, key_alt('O')});

    EXPECT_EQ(run(k), 6144);
    EXPECT_TRUE(rec_->contains(refused, "This setup shows some memory twice."));
    EXPECT_TRUE(rec_->contains(refused, "With slot 1 in use, slot 0 must fill 4096 Kbyte."));
    const std::string types = type_row(2);
    EXPECT_NE(types.find("Type: PXC card"), std::string::npos) << types;
    EXPECT_NE(types.find("Type: PXB card"), std::string::npos) << types;
    EXPECT_EQ(memory_kb, 6144);
    EXPECT_EQ(slot_config[0], 13 | WP) << "25 - 12";
    EXPECT_EQ(slot_config[1], 10 | WP) << "no flag for a PXB card";
}

// A size the cards cannot give is refused and nothing is set.
TEST_F(SizeTest, SizeBeyondTheCardsIsRefused) {
    units({0x300}, PXA);
    std::vector<KeyCode> k = size_keys("8192");
    const size_t refused = k.size();
    // One Enter is enough: after this message the whole command ends, unlike a refusal in Advanced
    // Setup, which leaves its window open.
    k.push_back(KEY_ENTER);
    EXPECT_EQ(run(k), 0);
    EXPECT_TRUE(rec_->contains(refused, "8192 Kbyte does not fit the memory cards."));
    EXPECT_TRUE(rec_->contains(refused, "They hold 2048 Kbyte at most."));
    EXPECT_EQ(memory_kb, 2);
    EXPECT_EQ(slot_config[0], 0 | WP);
    EXPECT_EQ(slot_config[1], SLOT_OFF);
}

// 512 KB in slot 0 below a PXA card in slot 1 would show it four times over 2 MB.
TEST_F(Advanced, PxaPxaWithSlotZeroBelowItsRegionIsRefused) {
    units({0x300}, PXA, PXA);
    slot_config[0] = SLOT_OFF;
    settings_to_bench();
    std::vector<KeyCode> k = {key_alt('A'), key_alt('0')};
    downs(k, 9);
    k.push_back(key_alt('1'));
    downs(k, 11);
    k.push_back(key_alt('O'));
    const size_t refused = k.size();
    // Enter closes the message and Escape the window. The result 0 and the untouched slot 1 show
    // that the refused choice was not written.
    k.insert(k.end(), {KEY_ENTER, KEY_ESC});
    EXPECT_EQ(run(k), 0);
    EXPECT_TRUE(rec_->contains(refused, "With slot 1 in use, slot 0 must fill 2048 Kbyte."));
    EXPECT_EQ(memory_kb, 2);
    EXPECT_EQ(slot_config[1], SLOT_OFF);
}

// The lists start on the entries the current slot bytes stand for; RAM per slot.
TEST_F(Advanced, StartsOnTheCurrentBytesAndSetsModesPerSlot) {
    units({0x300}, PXA, PXA);
    slot_config[0] = 11;  // 2048 KB with slot 1 in use
    slot_config[1] = 9;   // 1024 KB
    slot_rom[1] = 0;
    // No list is touched, so 3072 can only come from entries worked out from the bytes. The
    // protect bit follows slot_rom: slot 0 gains it, while slot 1 goes without it as RAM.
    EXPECT_EQ(run({key_alt('A'), key_alt('O')}), 3072);
    EXPECT_EQ(slot_config[0], 11 | WP);
    EXPECT_EQ(slot_config[1], 9 | F5);
    EXPECT_EQ(slot_rom[0], 1);
    EXPECT_EQ(slot_rom[1], 0);
}

// The dialog's OK and the window-free apply write the same bytes for the same entries.
TEST_F(Advanced, OkAndSlotSizesApplyWriteTheSameBytes) {
    const struct {
        SimCard slot0;
        SimCard slot1;
        // List entries for the two slots, with 0 for None: 12 and 11 stand for 4096 and 2048 KB,
        // together 6144.
        int k0;
        int k1;
        uint16_t total;
    } cases[] = {{PXA, PXA, 11, 10, 3072}, {PXC, PXB, 12, 11, 6144}, {PXC, PXC, 12, 12, 8192}, {PXC, NO, 13, 0, 8192}};
    for (const auto& c : cases) {
        units({0x300}, c.slot0, c.slot1);
        slot_config[0] = slot_config[1] = SLOT_OFF;
        settings_to_bench();
        std::vector<KeyCode> k = {key_alt('A'), key_alt('0')};
        downs(k, c.k0);
        k.push_back(key_alt('1'));
        downs(k, c.k1);
        k.push_back(key_alt('O'));
        EXPECT_EQ(run(k), c.total) << c.k0;
        // Copied before units() sets up the bench again for the second half, which would replace
        // these registers.
        const uint8_t dialog[2] = {regs(0x300).slot[0], regs(0x300).slot[1]};

        units({0x300}, c.slot0, c.slot1);
        slot_config[0] = slot_config[1] = SLOT_OFF;
        // Put back to 2 so that the total left by the dialog cannot satisfy the check after
        // slot_sizes_apply().
        memory_kb = 2;
        settings_to_bench();
        EXPECT_TRUE(slot_sizes_apply(c.k0, c.k1)) << c.k0;
        EXPECT_EQ(memory_kb, c.total) << c.k0;
        EXPECT_EQ(regs(0x300).slot[0], dialog[0]) << c.k0;
        EXPECT_EQ(regs(0x300).slot[1], dialog[1]) << c.k0;
    }
}

// Cancelling returns 0 and leaves 64 KB in place, yet the slot bytes are written again. Code 5,
// which stands for 64 KB, comes out with the protect bit of ROM mode added, in the setting and on
// the board.
TEST_F(Advanced, CancelKeepsTheSizeAndAppliesTheBytes) {
    units({0x300}, PXA);
    memory_kb = 64;
    slot_config[0] = 5;
    settings_to_bench();
    EXPECT_EQ(run({key_alt('A'), key_alt('C')}), 0);
    EXPECT_EQ(memory_kb, 64);
    EXPECT_EQ(slot_config[0], 5 | WP);
    EXPECT_EQ(regs(0x300).slot[0], 5 | WP);
}

}  // namespace
