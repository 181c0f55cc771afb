/*
 * Runs the card checks and the memory scan on a simulated bench and compares what they return,
 * what they show and which ports they write. cards_check runs its message boxes inside the call,
 * so a test queues pauses and keys beforehand and looks at the screen through a tick handler while
 * the call runs. The scan tests share map_, rom_ and ram_, which memory_scan fills and scan_texts
 * turns into wording. The last group sets memory size and slot bytes against the cards in the
 * units and expects memory_check to name the first disagreement.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hardware/cards.h"
#include "hardware/memory.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/keys.h"
#include "platform/system/clock.h"
#include "scan_fixture.h"

namespace {

struct CodeCase {
    uint8_t code;
    uint8_t type;
};

// Both sides of each threshold are tried: 19 and 20, 39 and 40, 79 and 80. A type therefore starts
// exactly at its lower bound and runs to one below the next, and the top type reaches 255.
TEST(CardType, Thresholds) {
    const CodeCase cases[] = {{0, CARD_TYPE_NONE}, {19, CARD_TYPE_NONE}, {20, CARD_TYPE_PXA}, {39, CARD_TYPE_PXA},
                              {40, CARD_TYPE_PXB}, {79, CARD_TYPE_PXB},  {80, CARD_TYPE_PXC}, {255, CARD_TYPE_PXC}};
    for (const CodeCase& c : cases) EXPECT_EQ(card_type(c.code), c.type) << int(c.code);
}

// Indexed by RuleCase::message. Entry 0 is null because 0 means allowed, so it must not be turned
// into a std::string; CardRules puts another text in its place.
const char* const RULE_TEXT[] = {
    nullptr,
    "Memory card must be in SLOT 0.",
    "PXB memory card must be used with PXA or PXC card.",
    "PXC memory card cannot be used with PXA card.",
    "PXB memory card must be in SLOT 1.",
    "No memory card found.",
};

// cards_check does not return while a box is up, so the screen can only be looked at from the tick
// handler that runs meanwhile.
class CardsCheck : public HardwareTest {
protected:
    // Runs the check while a tick handler records whether each text was on screen.
    CardsCheckResult check_seeing(std::vector<std::string> texts, std::vector<bool>& seen,
                                  std::function<void()> while_shown = nullptr) {
        seen.assign(texts.size(), false);
        // An entry of seen stays true once its text has been on screen, even after the box closes.
        // The handler holds seen by reference and texts by copy.
        tick_handler_set([this, texts, &seen, while_shown] {
            for (size_t i = 0; i < texts.size(); ++i)
                if (screen_contains(texts[i])) seen[i] = true;
            // Runs on each tick whether or not a text is showing, so the callback has to look at
            // the screen itself and guard against doing its work twice.
            if (while_shown) while_shown();
        });
        const CardsCheckResult result = cards_check();
        // The handler refers to the caller's vector, so it must be gone before that vector goes
        // out of scope.
        tick_handler_set(nullptr);
        return result;
    }
};

struct RuleCase {
    SimCard slot0;
    SimCard slot1;
    int message;  // 0: allowed
};

// GoogleTest picks this up by its name and parameter types and prints a failing case as words
// instead of raw bytes.
void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << sim_card_name(c.slot0) << " + " << sim_card_name(c.slot1) << ": message " << c.message;
}

class CardRules : public CardsCheck, public ::testing::WithParamInterface<RuleCase> {};

// GoogleTest needs a different name for each case. The pair of slots is unique in the table, so
// slot 0 and slot 1 joined by an underscore are enough.
std::string rule_name(const ::testing::TestParamInfo<RuleCase>& info) {
    return std::string(sim_card_name(info.param.slot0)) + "_" + sim_card_name(info.param.slot1);
}

// Checks one pair of cards: the result, the message, the adjustment note and the port writes.
// Refused pairs need an Esc to leave the box; allowed pairs must return without any key.
TEST_P(CardRules, Cell) {
    const RuleCase& c = GetParam();
    open_bench(bench_of({0x300}, c.slot0, c.slot1));
    ASSERT_EQ(unit_detect(0), UNIT_INITIALISED);
    if (c.message != 0) {
        pause(200);
        keys({KEY_ESC});
    }
    // Detection has written to the ports too. Clearing here leaves count_out only the writes of
    // cards_check.
    sim_->clear_trace();
    uint64_t start = clock_ms();
    std::vector<bool> seen;
    // An allowed pair looks for the bare word "Message", which must not appear.
    std::vector<std::string> texts = {c.message ? RULE_TEXT[c.message] : "Message",
                                      "Make adjustment. NOTE: Front faces Target Conn."};
    const CardsCheckResult result = check_seeing(texts, seen);
    EXPECT_EQ(result, c.message == 0 ? CARDS_ALLOWED : CARDS_REFUSED);
    // An Esc left in the queue would mean the box never asked for it.
    EXPECT_EQ(keys_left(), 0u);
    EXPECT_EQ(seen[0], c.message != 0);
    // With no card at all (message 5) there is nothing to rearrange, so the box comes without the
    // adjustment note and the unit is not put in card-change mode.
    EXPECT_EQ(seen[1], c.message != 0 && c.message != 5);
    bool changed = count_out(0x302, MODE_CARD_CHANGE) > 0;
    EXPECT_EQ(changed, c.message != 0 && c.message != 5);
    if (changed) {
        // Cards settle in the host state; then the board is the target's again.
        EXPECT_GT(count_out(0x302, MODE_HOST), 0u);
        EXPECT_EQ(regs(0x300).mode, MODE_TARGET);
        EXPECT_GE(clock_ms() - start, 5000u);
    }
}

constexpr SimCard NO = SimCard::None;
constexpr SimCard PXA = SimCard::PXA;
constexpr SimCard PXB = SimCard::PXB;
constexpr SimCard PXC = SimCard::PXC;

// Four kinds of slot 0 times four of slot 1. For example, PXC with PXA expects message 3 in either
// order, while PXB alone expects message 2 in either slot. PXB in slot 0 beside a PXA or PXC card
// expects message 4, because only its place is wrong.
INSTANTIATE_TEST_SUITE_P(AllSixteen, CardRules,
                         ::testing::Values(RuleCase{NO, NO, 5}, RuleCase{PXA, NO, 0}, RuleCase{PXB, NO, 2},
                                           RuleCase{PXC, NO, 0}, RuleCase{NO, PXA, 1}, RuleCase{PXA, PXA, 0},
                                           RuleCase{PXB, PXA, 4}, RuleCase{PXC, PXA, 3}, RuleCase{NO, PXB, 2},
                                           RuleCase{PXA, PXB, 0}, RuleCase{PXB, PXB, 2}, RuleCase{PXC, PXB, 0},
                                           RuleCase{NO, PXC, 1}, RuleCase{PXA, PXC, 3}, RuleCase{PXB, PXC, 4},
                                           RuleCase{PXC, PXC, 0}),
                         rule_name);

TEST_F(CardsCheck, LeavesTheLastCodes) {
    open_bench(bench_of({0x300}, PXC, PXB));
    ASSERT_EQ(unit_detect(0), UNIT_INITIALISED);
    EXPECT_EQ(cards_check(), CARDS_ALLOWED);
    EXPECT_EQ(card_codes[0], CARD_PXC);
    EXPECT_EQ(card_codes[1], CARD_PXB);
}

// The cards change while the box is up, and Enter then makes cards_check look again. It must judge
// the new pair and leave the new codes in card_codes.
TEST_F(CardsCheck, RearrangedCardsPassOnOk) {
    open_bench(bench_of({0x300}, PXB, NO));
    ASSERT_EQ(unit_detect(0), UNIT_INITIALISED);
    pause(200);
    keys({KEY_ENTER});
    bool moved = false;
    std::vector<bool> seen;
    const CardsCheckResult result = check_seeing({RULE_TEXT[2]}, seen, [&] {
        // Acts once, and only when the box is really on screen. An earlier change would let the
        // first look pass without a message.
        if (moved || !screen_contains(RULE_TEXT[2])) return;
        // The user adds a PXA card in slot 0 and moves the PXB card to slot 1.
        std::string error;
        // The new bench is saved first because reload reads it back from the directory. A failed
        // ASSERT leaves only this lambda, so moved stays false and the check after the call
        // reports it.
        ASSERT_TRUE(sim_bench_save(bench_dir(), bench_of({0x300}, PXA, PXB), error)) << error;
        ASSERT_TRUE(sim_->reload(error)) << error;
        moved = true;
    });
    EXPECT_TRUE(moved);
    EXPECT_TRUE(seen[0]);
    EXPECT_EQ(result, CARDS_ALLOWED);
    EXPECT_EQ(card_codes[0], CARD_PXA);
    EXPECT_EQ(card_codes[1], CARD_PXB);
}

TEST_F(CardsCheck, UnchangedCardsAskAgainUntilCancel) {
    open_bench(bench_of({0x300}, PXC, PXA));
    ASSERT_EQ(unit_detect(0), UNIT_INITIALISED);
    // The second box comes after a wait: keys typed before it shows would be dropped.
    keys({KEY_ENTER});
    pause(60);
    // Tab goes from OK to Cancel, so this Enter refuses where the first one asked for another
    // look.
    keys({KEY_TAB, KEY_ENTER});
    EXPECT_EQ(cards_check(), CARDS_REFUSED);
    EXPECT_EQ(keys_left(), 0u);
    // One card-change write for each of the two boxes.
    EXPECT_EQ(count_out(0x302, MODE_CARD_CHANGE), 2u);
}

TEST_F(Scan, WritableStepZeroRepeatingEvery2K) {
    // The layout function turns a card address into an offset in the board's memory, or -1 where
    // nothing answers. Address 2049 reaches offset 1, so the first step shows the same 2048 bytes
    // sixteen times.
    LayoutBoard* board = layout([](uint32_t a) { return a < SCAN_STEP_BYTES ? static_cast<int>(a % 2048) : -1; }, 2048);
    std::vector<uint8_t> before = board->memory;
    memory_scan(map_, rom_, ram_);
    EXPECT_EQ(map_[0], SCAN_RAM);
    for (int i = 1; i < SCAN_STEPS; ++i) EXPECT_EQ(map_[i], SCAN_NONE) << i;
    // Where addresses repeat within a step, ram_ is the distance of the repeat in bytes. The scans
    // below that find no repeat inside 16384 bytes give 16384.
    EXPECT_EQ(ram_, 2048);
    EXPECT_EQ(rom_, 0);
    // The probe writes to the memory, so the old contents must be back afterwards.
    EXPECT_EQ(board->memory, before);
    EXPECT_EQ(board->mode, MODE_TARGET);
}

TEST_F(Scan, WritableStepsTwoAndThreeOnly) {
    // Steps are 32768 bytes, so steps 2 and 3 cover addresses 65536 to 131071 and map to offsets 0
    // to 65535.
    layout([](uint32_t a) { return a >= 2 * SCAN_STEP_BYTES && a < 4 * SCAN_STEP_BYTES ? int(a - 65536) : -1; }, 65536);
    memory_scan(map_, rom_, ram_);
    for (int i = 0; i < SCAN_STEPS; ++i) EXPECT_EQ(map_[i], (i == 2 || i == 3) ? SCAN_RAM : SCAN_NONE) << i;
    EXPECT_EQ(ram_, 16384);
    ScanTexts texts = scan_texts(map_, rom_, ram_);
    // The first step found starts at 2 * 32768 = 10000h, which the bank line gives as bank 01h,
    // low 00h.
    EXPECT_STREQ(texts.addr, "0000001X");
    EXPECT_STREQ(texts.bank, "Bank: 01h, Low: 00h");
}

// 1 MB fills 32 steps. The later steps reach the same cells again and still count as RAM, and the
// repeated probing must leave the contents as they were.
TEST_F(Scan, RamCardRepeatsAfterItsSize) {
    slot_config[0] = 0x09;  // 1 MB, RAM
    bring_up();
    fill_card(0x300, 0, 1 << 20);
    std::vector<uint8_t> before = card(0x300, 0, 0, 1 << 20);
    memory_scan(map_, rom_, ram_);
    for (int i = 0; i < SCAN_STEPS; ++i) EXPECT_EQ(map_[i], SCAN_RAM) << i;
    EXPECT_EQ(rom_, 0);
    EXPECT_EQ(ram_, 16384);
    EXPECT_EQ(card(0x300, 0, 0, 1 << 20), before);
}

// 512 KB is 16 steps of 32 KB. Unlike RAM, a ROM step that repeats earlier contents is marked as
// none, so the size can be read from the count: 16 * 32 = 512 Kbyte.
TEST_F(Scan, RomSlotShowsRUntilItRepeats) {
    slot_config[0] = 0x48;  // 512 KB, ROM
    bring_up();
    fill_card(0x300, 0, 1 << 19);
    memory_scan(map_, rom_, ram_);
    for (int i = 0; i < SCAN_STEPS; ++i) EXPECT_EQ(map_[i], i < 16 ? SCAN_ROM : SCAN_NONE) << i;
    EXPECT_EQ(rom_, 16);
    EXPECT_EQ(ram_, 0);
    EXPECT_STREQ(scan_texts(map_, rom_, ram_).rom, "512 Kbyte");
}

// "T" is 54h with bit 0 clear, so the stuck bit makes it read 55h. The step then fails as RAM but
// still holds data, which makes it ROM: 3 steps * 32 KB = 96 Kbyte.
TEST_F(Scan, ThreeFaultyStepsAreROMAndKeepTheirData) {
    slot_config[0] = 0x0A;  // 2 MB, RAM
    SimBench bench = sim_bench_default();
    // Bit 0 stuck at 1 in the first byte of steps 2, 3 and 4: the pattern's "T" does not read back.
    for (uint32_t step = 2; step <= 4; ++step) bench.faults.push_back({0x300, 0, step * 32768, step * 32768, 0, 1});
    // Faults belong to the bench description, so the bench has to be opened again before the units
    // come up.
    open_bench(bench);
    bring_up();
    fill_card(0x300, 0, 2 << 20);
    std::vector<uint8_t> before = card(0x300, 0, 0, 2 << 20);
    memory_scan(map_, rom_, ram_);
    EXPECT_EQ(rom_, 3);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(map_[i], (i >= 2 && i <= 4) ? SCAN_ROM : SCAN_RAM) << i;
    EXPECT_STREQ(scan_texts(map_, rom_, ram_).rom, "96 Kbyte");
    // Only the stuck bit may differ: the rest of each probed area is put back.
    std::vector<uint8_t> after = card(0x300, 0, 0, 2 << 20);
    for (uint32_t step = 2; step <= 4; ++step) {
        uint32_t a = step * 32768;
        // Bit 0 is forced on in both values, because it reads 1 whatever was stored there.
        EXPECT_EQ(after[a] | 1, before[a] | 1);
        EXPECT_TRUE(std::equal(after.begin() + a + 1, after.begin() + a + 16, before.begin() + a + 1)) << step;
        // With the faulty byte evened out, the comparison below covers the whole 2 MB.
        after[a] = before[a];
    }
    EXPECT_EQ(after, before);
}

TEST_F(Scan, ResetModeIsNotAppliedAndComesBack) {
    bring_up();
    fill_card(0x300, 0, 2 << 20);
    reset_mode = 0;
    reset_hold_ms = 40;
    settings_to_bench();
    sim_->clear_trace();
    uint64_t start = clock_ms();
    memory_scan(map_, rom_, ram_);
    // Looks at the control port writes of unit 300h; none of them may pull reset low during the
    // scan.
    for (const SimPortAccess& a : outs())
        if (a.port == 0x301) {
            EXPECT_EQ(a.value & CTRL_RESET_LOW, 0);
        }
    // The clock has not moved, so the 40 ms hold was not waited for either.
    EXPECT_EQ(clock_ms(), start);
    EXPECT_EQ(bench_setup().reset_mode, 0);
    EXPECT_EQ(regs(0x300).mode, MODE_TARGET);
    EXPECT_EQ(regs(0x300).slot[0], slot_config[0]);

    // And the next access drives reset again.
    sim_->clear_trace();
    access_begin(0);
    EXPECT_EQ(regs(0x300).control & CTRL_RESET_LOW, CTRL_RESET_LOW);
    access_end(0);
}

}  // namespace

namespace {

constexpr uint8_t WP = SLOT_WRITE_PROTECT;
constexpr uint8_t F5 = SLOT_FLAG5;

// One bench and the settings held against it. The same two cards go into each unit, while kb is
// the total over the units.
struct MemoryCase {
    const char* what;
    std::vector<uint16_t> bases;
    SimCard slot0;
    SimCard slot1;
    uint16_t kb;
    uint8_t slots[2];
    const char* found;  // the line memory_check gives; empty when it agrees
};

class MemoryCheck : public HardwareTest {};

// The settings held against the cards every unit reports.
TEST_F(MemoryCheck, NamesWhatDisagreesWithTheCards) {
    constexpr SimCard NO = SimCard::None;
    constexpr SimCard PXA = SimCard::PXA;
    constexpr SimCard PXB = SimCard::PXB;
    constexpr SimCard PXC = SimCard::PXC;
    // For codes 0 to 12 the size is 2 KB << code: 3 gives 16 KB, 10 gives 2048 KB, 12 gives 8192
    // KB. The messages print the whole slot byte, so 10 with write protect reads 4Ah and a slot
    // that is off reads 6Dh. Two units sharing 32 KB need 16 KB each: code 3 agrees, code 4 does
    // not.
    const MemoryCase cases[] = {
        {"the defaults", {0x300}, PXA, NO, 2, {0 | WP, SLOT_OFF}, ""},
        {"8 MB set, 2 MB card", {0x300}, PXA, NO, 8192, {12 | WP, SLOT_OFF},
         "Unit at 300h: memory size 8192 Kbyte, the cards hold 2048 Kbyte."},
        {"8 MB card", {0x300}, PXC, NO, 8192, {12 | WP, SLOT_OFF}, ""},
        {"6144 KB with a 2 MB slot code", {0x300}, PXC, NO, 6144, {10 | WP, SLOT_OFF},
         "Unit at 300h: slot bytes 4Ah 6Dh do not give 6144 Kbyte."},
        {"PXA + PXA, 4096 KB", {0x300}, PXA, PXA, 4096, {11 | WP, 10 | F5 | WP}, ""},
        {"PXA + PXA, 512 KB in slot 0 below slot 1", {0x300}, PXA, PXA, 4096, {13 | WP, 10 | F5 | WP},
         "Unit at 300h: slot bytes 4Dh 6Ah do not give 4096 Kbyte."},
        {"PXA + PXB, 2 MB card in a 4 MB region", {0x300}, PXA, PXB, 6144, {14 | WP, 10 | WP},
         "Unit at 300h: memory size 6144 Kbyte, the cards hold 2048 Kbyte."},
        {"PXC + PXB, 4096 + 2048 KB", {0x300}, PXC, PXB, 6144, {13 | WP, 10 | WP}, ""},
        {"PXC + PXB, 2048 KB in a 4 MB region", {0x300}, PXC, PXB, 6144, {14 | WP, 10 | WP},
         "Unit at 300h: slot bytes 4Eh 4Ah do not give 6144 Kbyte."},
        {"a card the rules refuse", {0x300}, PXB, NO, 2, {0 | WP, SLOT_OFF},
         "Unit at 300h: PXB memory card must be used with PXA or PXC card."},
        {"two units of 16 KB", {0x300, 0x310}, PXA, NO, 32, {3 | WP, SLOT_OFF}, ""},
        {"two units, sizes for one", {0x300, 0x310}, PXA, NO, 32, {4 | WP, SLOT_OFF},
         "Unit at 300h: slot bytes 44h 6Dh do not give 16 Kbyte per unit."},
    };
    for (const MemoryCase& c : cases) {
        open_bench(bench_of(c.bases, c.slot0, c.slot1));
        use_units(c.bases);
        bring_up();
        memory_kb = c.kb;
        slot_config[0] = c.slots[0];
        slot_config[1] = c.slots[1];
        // The case's sizes are set only after the units are up, and they must reach the bench
        // setup before the check.
        settings_to_bench();
        EXPECT_EQ(memory_check(), c.found) << c.what;
        EXPECT_EQ(memory_mismatch, c.found) << c.what;
        // The line adds the menu entry that puts the setting right, and stays empty when there is
        // nothing to report.
        EXPECT_EQ(memory_mismatch_line(), *c.found ? std::string(c.found) + " Run Options, Size." : "") << c.what;
    }
}

TEST_F(MemoryCheck, UnitWithoutCardsOrAddressIsNamed) {
    SimBench bench = bench_of({0x300, 0x310}, SimCard::PXA);
    // Code 3 gives each unit 16 KB, which matches the 32 KB total. The missing card of the second
    // unit is then the only thing left to name.
    bench.units[1].cards[0] = SimCard::None;
    open_bench(bench);
    use_units({0x300, 0x310});
    bring_up();
    memory_kb = 32;
    slot_config[0] = 3 | WP;
    settings_to_bench();
    EXPECT_EQ(memory_check(), "Unit at 310h: No memory card found.");
    // Without an address the unit can only be named by its index, and the hint points to the I/O
    // addresses instead of the size.
    io_base[1] = 0;
    settings_to_bench();
    EXPECT_EQ(memory_check(), "Unit 1 has no I/O address.");
    EXPECT_EQ(memory_mismatch_line(), "Unit 1 has no I/O address. Run Options, I/O Addresses.");
}

}  // namespace
