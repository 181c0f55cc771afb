/*
 * Drives the I/O address dialog and the Info box with queued keys against a simulated bench, then
 * checks the screens, the unit table and the board registers. A test opens the bench, names the
 * units in use, brings them up and then calls the dialog with its keys already queued, because the
 * call does not return until the dialog closes. The recorder keeps a copy of the screen for each
 * key asked for, so boxes that have since closed can still be examined.
 */
#include "dialogs/io_addresses_dialog.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "hardware/cards.h"
#include "hardware/hardware_fixture.h"
#include "platform/terminal/keys.h"
#include "platform/system/clock.h"
#include "shell/shell_fixture.h"
#include "ui/window.h"

namespace {

// A simulated board, present on the bench whether or not the program's unit table names it.
struct BenchUnit {
    uint16_t base;
    uint16_t window;
};

// One radio choice in the dialog. In the cases below items 0 to 3 stand for 300h, 310h, 320h and
// 330h, and item 4 for no address.
struct Choice {
    int unit;
    int item;  // BASE_CHOICES index
};

// The window is 68 x 12, centred on 80 x 25: its cell (0, 0) is screen (7, 7).
constexpr int X = 7;
constexpr int Y = 7;

class IoAddresses : public HardwareTest {
protected:
    // Opens a bench holding just these boards, each with a card in slot 0. The program's own table
    // is set separately by use_units, so the two can differ.
    void bench(const std::vector<BenchUnit>& units) {
        SimBench b = sim_bench_default();
        b.units.clear();
        for (const BenchUnit& u : units) {
            SimUnit unit;
            unit.base = u.base;
            unit.window = u.window;
            unit.cards[0] = SimCard::PXA;
            b.units.push_back(unit);
        }
        open_bench(b);
    }

    // The digit takes the unit's group; Home and Down reach the item, Enter sets it.
    static std::vector<KeyCode> choose(const std::vector<Choice>& choices) {
        std::vector<KeyCode> k;
        for (const Choice& c : choices) {
            k.push_back(key_char(static_cast<uint8_t>('0' + c.unit)));
            // Home first, so the number of Downs does not depend on the item the group starts on:
            // {2, 2} becomes '2', Home, Down, Down, Enter.
            k.push_back(KEY_HOME);
            for (int i = 0; i < c.item; ++i) k.push_back(KEY_DOWN);
            k.push_back(KEY_ENTER);
        }
        return k;
    }

    // Queues the keys before opening the dialog, which takes them as it runs. rec_ is set here and
    // is null before, so seen and marked may be called only after run.
    CommandResult run(std::vector<KeyCode> k) {
        rec_ = record_keys(std::move(k));
        const CommandResult result = io_addresses_dialog();
        EXPECT_EQ(rec_->left(), 0u);
        return result;
    }

    // Looks through the screens of the whole run, so a message counts even if its box was closed
    // before the dialog returned.
    bool seen(const std::string& text) const {
        for (size_t i = 0; i < rec_->asked(); ++i)
            if (rec_->contains(i, text)) return true;
        return false;
    }

    // Whether the radio mark of unit u's item is set on the screen of key i.
    bool marked(size_t i, int u, int item) const {
        // Groups lie 16 columns apart and items one row apart. Unit 3, item 3 is row 7 + 3 + 3 =
        // 13, index 7 + 3 + 48 + 1 = 59 of the row's text.
        return rec_->row(i, Y + 3 + item)[static_cast<size_t>(X + 3 + 16 * u + 1)] == '\x07';
    }

    RecordingKeys* rec_ = nullptr;
};

// One pass through the dialog: the boards present, the choices made, the message expected and the
// state afterwards. For a refused set that state equals the starting one: 300h alone, count 1,
// window D4.
struct IoCase {
    const char* name;
    std::vector<BenchUnit> bench;
    std::vector<Choice> choices;
    const char* message;  // the box shown after OK
    CommandResult result;
    // The whole io_base table in its packed order, with 0 in the entries past count.
    uint16_t bases[4];
    uint16_t count;
    uint16_t window;
};

void PrintTo(const IoCase& c, std::ostream* os) { *os << c.name; }

class IoAddressesCases : public IoAddresses, public ::testing::WithParamInterface<IoCase> {};

// Each case starts from one unit at 300h. A refused set is followed by Esc in the dialog.
TEST_P(IoAddressesCases, OkThenTheBox) {
    const IoCase& c = GetParam();
    bench(c.bench);
    use_units({0x300});
    bring_up();
    std::vector<KeyCode> k = choose(c.choices);
    k.push_back(key_alt('O'));
    k.push_back(KEY_ENTER);
    if (c.result == CommandResult::Nothing) k.push_back(KEY_ESC);
    const uint64_t start = clock_ms();

    EXPECT_EQ(run(k), c.result);
    EXPECT_TRUE(seen(c.message)) << c.message;
    // Checks the entries past the count too, so an address left behind by the old table fails the
    // case.
    for (int u = 0; u < 4; ++u) EXPECT_EQ(io_base[u], c.bases[u]) << "unit " << u;
    EXPECT_EQ(unit_count, c.count);
    EXPECT_EQ(window_addr.segment, c.window);
    EXPECT_FALSE(screen_contains(" I/O Addresses "));
    if (c.result == CommandResult::Done) {
        EXPECT_GE(clock_ms() - start, 5000u) << "the new units settle first";
        for (int u = 0; u < c.count; ++u) {
            // Boards other than 300h were not in the table when the dialog opened, so here the
            // dialog has to program them.
            EXPECT_EQ(regs(c.bases[u]).slot[0], slot_config[0]) << "unit " << u;
            EXPECT_EQ(regs(c.bases[u]).mode, MODE_TARGET) << "unit " << u;
        }
    } else {
        // The box was answered and the dialog stayed open for the Esc.
        EXPECT_TRUE(rec_->contains(rec_->asked() - 1, " I/O Addresses "));
        EXPECT_FALSE(rec_->contains(rec_->asked() - 1, c.message));
    }
}

constexpr uint16_t D4 = WINDOW_SEGMENT_LOW;
constexpr uint16_t DC = WINDOW_SEGMENT_HIGH;

// The first three sets are accepted and the other five refused. Accepted units are packed in group
// order: with unit 0 on 300h, unit 1 on none and unit 2 on 320h, the table becomes 300h, 320h, 0,
// 0 and the count 2. A refusal is for the set as a whole: a base without a board, windows at
// different segments, no base chosen or one base in two groups leaves the old table in place.
INSTANTIATE_TEST_SUITE_P(Sets, IoAddressesCases,
                         ::testing::Values(IoCase{"UnitsZeroAndTwoPacked",
                                                  {{0x300, D4}, {0x320, D4}},
                                                  {{2, 2}},
                                                  "Redefine 'Size' under 'Options' menu.",
                                                  CommandResult::Done,
                                                  {0x300, 0x320, 0, 0},
                                                  2,
                                                  D4},
                                           IoCase{"UnitTwoAloneBecomesUnitZero",
                                                  {{0x300, D4}, {0x320, D4}},
                                                  {{0, 4}, {2, 2}},
                                                  "Redefine 'Size' under 'Options' menu.",
                                                  CommandResult::Done,
                                                  {0x320, 0, 0, 0},
                                                  1,
                                                  D4},
                                           IoCase{"BothWindowsAtDC00",
                                                  {{0x300, DC}, {0x310, DC}},
                                                  {{1, 1}},
                                                  "Redefine 'Size' under 'Options' menu.",
                                                  CommandResult::Done,
                                                  {0x300, 0x310, 0, 0},
                                                  2,
                                                  DC},
                                           IoCase{"NoBoardAtTheBase",
                                                  {{0x300, D4}},
                                                  {{1, 1}},
                                                  "Card NOT detected at address 310h.",
                                                  CommandResult::Nothing,
                                                  {0x300, 0, 0, 0},
                                                  1,
                                                  D4},
                                           // A unit that answered is not kept when another did not.
                                           IoCase{"OneMissingKeepsTheWholeTable",
                                                  {{0x300, D4}, {0x320, D4}},
                                                  {{2, 2}, {1, 1}},
                                                  "Card NOT detected at address 310h.",
                                                  CommandResult::Nothing,
                                                  {0x300, 0, 0, 0},
                                                  1,
                                                  D4},
                                           IoCase{"MixedWindows",
                                                  {{0x300, D4}, {0x310, DC}},
                                                  {{1, 1}},
                                                  "All units MUST have common",
                                                  CommandResult::Nothing,
                                                  {0x300, 0, 0, 0},
                                                  1,
                                                  D4},
                                           IoCase{"AllNone",
                                                  {{0x300, D4}},
                                                  {{0, 4}},
                                                  "Choose an I/O address for at least one unit.",
                                                  CommandResult::Nothing,
                                                  {0x300, 0, 0, 0},
                                                  1,
                                                  D4},
                                           IoCase{"OneBaseTwice",
                                                  {{0x300, D4}},
                                                  {{1, 0}},
                                                  "Units 0 and 1 cannot share address 300h.",
                                                  CommandResult::Nothing,
                                                  {0x300, 0, 0, 0},
                                                  1,
                                                  D4}),
                         [](const ::testing::TestParamInfo<IoCase>& info) { return std::string(info.param.name); });

// Unit 3 is put on 330h, where the bench has no board. The refusal must leave the table alone and
// yet keep the choice on screen.
TEST_F(IoAddresses, RefusedBaseStaysChosen) {
    bench({{0x300, D4}});
    use_units({0x300});
    bring_up();
    std::vector<KeyCode> k = choose({{3, 3}});
    k.insert(k.end(), {key_alt('O'), KEY_ENTER, KEY_ESC});
    EXPECT_EQ(run(k), CommandResult::Nothing);
    EXPECT_TRUE(seen("Card NOT detected at address 330h."));
    const size_t last = rec_->asked() - 1;
    EXPECT_TRUE(marked(last, 3, 3)) << "the group is still on 330-33Fh";
    EXPECT_FALSE(marked(last, 3, BASE_NONE));
    EXPECT_TRUE(marked(last, 0, 0));
    EXPECT_EQ(io_base[3], 0);
}

// The table is out of address order: entry 0 is 330h, so group 0 starts on item 3, and entry 1 is
// 300h, so group 1 starts on item 0. Groups past the table start on none.
TEST_F(IoAddresses, GroupsStartOnTheTable) {
    bench({{0x300, D4}, {0x330, D4}});
    use_units({0x330, 0x300});
    bring_up();
    EXPECT_EQ(run({KEY_ESC}), CommandResult::Nothing);
    EXPECT_TRUE(rec_->contains(0, "Unit 0 Base:"));
    EXPECT_TRUE(rec_->contains(0, "Unit 3 Base:"));
    EXPECT_TRUE(marked(0, 0, 3));
    EXPECT_TRUE(marked(0, 1, 0));
    EXPECT_TRUE(marked(0, 2, BASE_NONE));
    EXPECT_TRUE(marked(0, 3, BASE_NONE));
    EXPECT_EQ(io_base[0], 0x330);
    EXPECT_EQ(io_base[1], 0x300);
}

// The board at 320h exists and shares the window segment, so OK would have accepted this choice;
// the unchanged table is due to Cancel alone.
TEST_F(IoAddresses, CancelChangesNothing) {
    bench({{0x300, D4}, {0x320, D4}});
    use_units({0x300});
    bring_up();
    std::vector<KeyCode> k = choose({{1, 2}});
    k.push_back(key_alt('C'));
    EXPECT_EQ(run(k), CommandResult::Nothing);
    EXPECT_EQ(io_base[1], 0);
    EXPECT_EQ(unit_count, 1);
}

// The Out: toggles show unit 0's shadows, so a new unit 0 must be driven to them.
TEST_F(IoAddresses, NewUnitZeroTakesTheOutLevels) {
    bench({{0x300, D4}, {0x320, D4}});
    use_units({0x300});
    bring_up();
    // Sets both shadows while unit 0 is still the board at 300h; the board at 320h has not
    // received these levels.
    set_gbit_out(1, 0);
    set_user_out(1, 0);
    // Dropping unit 0 and placing unit 2 on 320h makes the board at 320h the new unit 0 after
    // packing.
    std::vector<KeyCode> k = choose({{0, 4}, {2, 2}});
    k.insert(k.end(), {key_alt('O'), KEY_ENTER});
    ASSERT_EQ(run(k), CommandResult::Done);
    ASSERT_EQ(io_base[0], 0x320);
    const uint8_t control = regs(0x320).control;
    EXPECT_EQ(control & CTRL_GBIT_LOW, CTRL_GBIT_LOW);
    EXPECT_EQ(control & CTRL_USER_LOW, CTRL_USER_LOW);
    // The test did not set the reset level, so the expected bit follows the shadow, whichever
    // value it has.
    EXPECT_EQ(control & CTRL_RESET_LOW, target_lines().reset[0] ? CTRL_RESET_LOW : 0);
    EXPECT_EQ(target_lines().gbit[0], 1);
    EXPECT_EQ(target_lines().user[0], 1);
}

class Info : public HardwareTest {};

// A bench and what the Info box must show for it. Only the rows listed are compared, so a case may
// check a single line.
struct InfoCase {
    const char* name;
    std::vector<uint16_t> bases;
    SimCard slot0;
    SimCard slot1;
    bool doubler;
    uint16_t window;
    int height;
    std::vector<std::pair<int, std::string>> lines;  // box row, text from column 3
};

void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }

class InfoCases : public Info, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(InfoCases, Shows) {
    const InfoCase& c = GetParam();
    SimBench b = bench_of(c.bases, c.slot0, c.slot1, c.doubler);
    for (SimUnit& unit : b.units) unit.window = c.window;
    open_bench(b);
    use_units(c.bases);
    bring_up();
    // Marker values, set after bring_up so that a later change can only come from the box.
    card_codes[0] = card_codes[1] = 0x55;
    RecordingKeys* rec = record_keys({KEY_ENTER});
    info_box();
    EXPECT_EQ(rec->left(), 0u);
    EXPECT_FALSE(screen_contains(" Info "));
    EXPECT_EQ(card_codes[0], 0x55) << "the box's detection is its own";
    EXPECT_EQ(card_codes[1], 0x55);

    // Centred and counted from 1: x = 38 / 2 + 1 = 20, and a height of 15 gives y = 10 / 2 + 1 =
    // 6, a height of 17 gives y = 5.
    const int x = (80 - 42) / 2 + 1;
    const int y = (25 - c.height) / 2 + 1;
    EXPECT_NE(rec->row(0, y).find(" Info "), std::string::npos);
    // Row text is indexed from 0, hence x - 1. The cast keeps 0xC8 from comparing as a negative
    // number where char is signed.
    EXPECT_EQ(static_cast<uint8_t>(rec->row(0, y + c.height - 1)[static_cast<size_t>(x - 1)]), 0xC8)
        << "the frame's last row";
    EXPECT_NE(rec->row(0, y + c.height - 3).find("OK"), std::string::npos);
    for (const auto& [row, text] : c.lines)
        EXPECT_EQ(rec->row(0, y + row).substr(static_cast<size_t>(x - 1 + 3), text.size()), text) << "row " << row;
}

constexpr SimCard NO = SimCard::None;
constexpr SimCard PXA = SimCard::PXA;
constexpr SimCard PXB = SimCard::PXB;
constexpr SimCard PXC = SimCard::PXC;

// A second unit line and a second card line each push the rows below down by one: the UMB line
// moves from row 6 to 7, the last line from 10 to 12, and the height grows from 15 to 17.
INSTANTIATE_TEST_SUITE_P(
    Benches, InfoCases,
    ::testing::Values(
        InfoCase{"OneUnitNoCards",
                 {0x300},
                 NO,
                 NO,
                 false,
                 D4,
                 15,
                 {{2, "    Unit(s): 1 emulator"},
                  {4, "I/O Address: Unit 0 at 300-30Fh"},
                  {6, "UMB Address: D400-D7FF"},
                  {8, "Memory Card: NONE"},
                  {10, "      Other: ..."}}},
        InfoCase{"TwoUnitsTwoCards",
                 {0x300, 0x320},
                 PXA,
                 PXB,
                 false,
                 D4,
                 17,
                 {{2, "    Unit(s): 2 emulators"},
                  {4, "I/O Address: Unit 0 at 300-30Fh"},
                  {5, "             Unit 1 at 320-32Fh"},
                  {7, "UMB Address: D400-D7FF"},
                  {9, "Memory Card: 2MEG (Grp.1) in slot 0"},
                  {10, "             2MEG (Grp.2) in slot 1"},
                  {12, "      Other: ..."}}},
        InfoCase{"PxcWithDoublerAtDC00",
                 {0x310},
                 PXC,
                 NO,
                 true,
                 DC,
                 15,
                 {{4, "I/O Address: Unit 0 at 310-31Fh"},
                  {6, "UMB Address: DC00-DFFF"},
                  {8, "Memory Card: 8MEG (Grp.-) in slot 0"},
                  {10, "      Other: Slot Doubler"}}},
        // A lone card in slot 1 is named by its own slot.
        InfoCase{"CardOnlyInSlotOne", {0x300}, NO, PXA, false, D4, 15, {{8, "Memory Card: 2MEG (Grp.1) in slot 1"}}}),
    [](const ::testing::TestParamInfo<InfoCase>& info) { return std::string(info.param.name); });

}  // namespace
