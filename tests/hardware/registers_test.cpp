/*
 * Runs the board register functions against a simulated bench and checks which port accesses they
 * make, in what order and with what lasting effect. A typical test opens a bench, names its units,
 * detects or brings them up, clears the trace and then makes the call of interest. The result is
 * read back from the port trace, the register snapshot given by regs(), the target lines, card
 * memory or the clock. Settings such as slot_config and reset_mode are shared globals, so tests
 * that change them call settings_to_bench() or bring_up() before relying on the new values. The
 * parameterised suites run one body over a table of cases.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hardware/registers.h"
#include "hardware_fixture.h"
#include "platform/system/clock.h"

namespace {

class Registers : public HardwareTest {};

// Detection has two successful results. The first call has to write INIT_VALUE to base + 3 and
// leaves the board in target mode on page 0. The second finds it already running and must not
// initialise it again, which would disturb a board in use.
TEST_F(Registers, FreshBoardIsInitialisedWith88hOnce) {
    EXPECT_EQ(unit_detect(0), UNIT_INITIALISED);
    EXPECT_EQ(count_out(0x303, INIT_VALUE), 1u);
    SimRegisters r = regs(0x300);
    EXPECT_TRUE(r.initialised);
    EXPECT_EQ(r.mode, MODE_TARGET);
    EXPECT_EQ(r.page, 0);
    EXPECT_EQ(r.control & CTRL_PAGE_LO, 0);

    sim_->clear_trace();
    EXPECT_EQ(unit_detect(0), UNIT_PRESENT);
    EXPECT_EQ(count_out(0x303, INIT_VALUE), 0u);
    ASSERT_GE(sim_->trace().size(), 2u);
    // Detection starts by writing the presence value to the base port and reading the same value
    // back, so a running board is recognised from these two accesses.
    EXPECT_EQ(sim_->trace()[0], out_of(0x300, PRESENCE_VALUE));
    EXPECT_EQ(sim_->trace()[1], in_of(0x300, PRESENCE_VALUE));
}

// An absent unit gets two chances: write and read the presence value, send INIT_VALUE, then write
// and read once more. That makes exactly five accesses, all on unit 1's own ports.
TEST_F(Registers, MissingUnitIsMinusOneAndNothingElseIsWritten) {
    use_units({0x300, 0x310});
    window_addr = {WINDOW_SEGMENT_HIGH, 0};
    EXPECT_EQ(unit_detect(1), UNIT_ABSENT);
    const auto& trace = sim_->trace();
    ASSERT_EQ(trace.size(), 5u);
    EXPECT_EQ(trace[0], out_of(0x310, PRESENCE_VALUE));
    EXPECT_EQ(trace[2], out_of(0x313, INIT_VALUE));
    EXPECT_EQ(trace[3], out_of(0x310, PRESENCE_VALUE));
    EXPECT_FALSE(trace[4].out);
    EXPECT_EQ(trace[4].port, 0x310);
    // The window address was set by hand above, so an unchanged segment shows that a failed
    // detection does not overwrite the address of a unit found earlier.
    EXPECT_EQ(window_addr.segment, WINDOW_SEGMENT_HIGH);
}

// An I/O base of 0 marks an unused unit entry. Detection, page writes and output writes all have
// to return without a port access; otherwise they would reach ports counted from address 0.
TEST_F(Registers, EmptyUnitEntryTouchesNoPort) {
    io_base[1] = 0;
    settings_to_bench();
    EXPECT_EQ(unit_detect(1), UNIT_ABSENT);
    page_write(5, 1);
    set_user_out(1, 1);
    EXPECT_TRUE(sim_->trace().empty());
}

TEST_F(Registers, WindowAddressComesFromTheStatusRegister) {
    SimBench bench = sim_bench_default();
    bench.units[0].window = WINDOW_SEGMENT_HIGH;
    open_bench(bench);
    EXPECT_EQ(unit_detect(0), UNIT_INITIALISED);
    EXPECT_EQ(window_addr.segment, WINDOW_SEGMENT_HIGH);
    EXPECT_EQ(window_addr.offset, 0);
}

// Several functions share the control register at base + 1: output lines, data width and the low
// page bits. Each may change only its own bits, so the fixed bits and the page value 3 must
// survive all the later calls.
TEST_F(Registers, ControlWritesKeepTheBoardsOwnBits) {
    ASSERT_EQ(unit_detect(0), UNIT_INITIALISED);
    set_user_out(1, 0);
    set_gbit_out(1, 0);
    set_data_width(BUS_16_BIT, 0);
    page_low_write(3, 0);
    SimRegisters r = regs(0x300);
    EXPECT_EQ(r.control, SIM_CONTROL_FIXED | CTRL_USER_LOW | CTRL_GBIT_LOW | CTRL_WIDE | 3);
    // An output set to 1 sets the matching _LOW bit in the control register, and the target line
    // then reads 1 as well.
    EXPECT_EQ(target_lines().user[0], 1);
    EXPECT_EQ(target_lines().gbit[0], 1);
    set_gbit_out(0, 0);
    set_data_width(BUS_8_BIT, 0);
    set_reset_out(1, 0);
    r = regs(0x300);
    EXPECT_EQ(r.control, SIM_CONTROL_FIXED | CTRL_USER_LOW | CTRL_RESET_LOW | 3);
    EXPECT_EQ(target_lines().reset[0], 1);
    EXPECT_EQ(target_lines().gbit[0], 0);
}

// The base port carries both the page and the slot value. A slot write therefore reads the current
// page, puts the value on the base port, latches it with a write to a second port and puts the
// page back. Here 0x5A is read, 0x47 is latched through 0x308, and 0x5A is written again.
TEST_F(Registers, SlotWriteLatchesValueAndRestoresPage) {
    ASSERT_EQ(unit_detect(0), UNIT_INITIALISED);
    page_write(0x5A, 0);
    sim_->clear_trace();
    slot_write(0x47, 0, 1, 0);
    std::vector<SimPortAccess> expected = {in_of(0x300, 0x5A), out_of(0x300, 0x47), out_of(0x308, 0),
                                           out_of(0x300, 0x5A)};
    EXPECT_EQ(sim_->trace(), expected);
    SimRegisters r = regs(0x300);
    EXPECT_EQ(r.page, 0x5A);
    EXPECT_EQ(r.slot[1], 0x47);

    sim_->clear_trace();
    // The last two arguments choose the latch port: 1, 0 went through 0x308 above, and 0, 1 goes
    // through 0x305. These are the bank and index pairs that DoublerDetection expects for slot 1
    // without and with a doubler.
    slot_write(0x03, 0, 0, 1);
    EXPECT_EQ(count_out(0x305, 0), 1u);
    EXPECT_EQ(regs(0x300).page, 0x5A);
}

// Reset line and board state changes over an access to each of four units.
struct ResetCase {
    const char* name;
    int8_t mode;
    bool held;
    std::vector<std::string> events;
    unsigned waited_ms;
};

// GoogleTest finds this overload through the namespace of the type and uses it in failure
// messages. The cast matters because an int8_t would be printed as a character.
void PrintTo(const ResetCase& c, std::ostream* os) {
    *os << c.name << ": mode " << int(c.mode) << (c.held ? ", held" : "") << ", " << ::testing::PrintToString(c.events);
}

class ResetSequences : public HardwareTest, public ::testing::WithParamInterface<ResetCase> {};

// Turns a port write into a short event: R1 or R0 for the reset bit on unit 0's control port, H or
// T plus the unit number for a switch to host or target. Other writes give an empty string, which
// the caller drops. The function does not look at the access direction, so it should be given
// writes only.
std::string event_of(const SimPortAccess& a, const std::vector<uint16_t>& bases) {
    // Any write to this port counts as a reset event, even if the bit keeps its value, so a
    // superfluous control write shows up as an extra entry in the list.
    if (a.port == 0x301) return (a.value & CTRL_RESET_LOW) ? "R1" : "R0";
    for (size_t u = 0; u < bases.size(); ++u) {
        if (a.port != bases[u] + 2) continue;
        std::string unit = std::to_string(u);
        if (a.value == MODE_HOST) return "H" + unit;
        if (a.value == MODE_TARGET) return "T" + unit;
    }
    return "";
}

// Makes one access to each of four units, either free or inside one held section. Free accesses
// drive and release reset every time and wait 4 x 7 = 28 ms; a held section drives it once before
// the first access, waits 7 ms and releases it at HOLD_END.
TEST_P(ResetSequences, DriveWaitAndRelease) {
    const ResetCase& c = GetParam();
    std::vector<uint16_t> bases = {0x300, 0x310, 0x320, 0x330};
    open_bench(bench_of(bases, SimCard::PXA));
    use_units(bases);
    bring_up();
    reset_mode = c.mode;
    reset_hold_ms = 7;
    settings_to_bench();
    sim_->clear_trace();
    uint64_t start = clock_ms();

    if (c.held) reset_hold(HOLD_BEGIN);
    for (int u = 0; u < 4; ++u) {
        access_begin(u);
        access_end(u);
    }
    if (c.held) reset_hold(HOLD_END);

    std::vector<std::string> events;
    for (const SimPortAccess& a : outs()) {
        std::string e = event_of(a, bases);
        if (!e.empty()) events.push_back(e);
        if (c.mode < 0) {
            EXPECT_NE(a.port, 0x301) << "reset line written with None";
        }
    }
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(clock_ms() - start, c.waited_ms);
    EXPECT_EQ(reset_held, 0);
    // The resting level depends on the mode: mode 1 rests with the bit set, mode 0 and mode -1
    // with it clear.
    EXPECT_EQ(regs(0x300).control & CTRL_RESET_LOW, c.mode == 1 ? CTRL_RESET_LOW : 0);
}

// Mode -1 leaves the reset line alone, mode 0 drives it by setting the bit (R1) and mode 1 by
// clearing it (R0). The final lambda makes the case name part of the test name, so names must be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Modes, ResetSequences,
    ::testing::Values(
        ResetCase{"NoneFree", -1, false, {"H0", "T0", "H1", "T1", "H2", "T2", "H3", "T3"}, 0},
        ResetCase{"NoneHeld", -1, true, {"H0", "T0", "H1", "T1", "H2", "T2", "H3", "T3"}, 0},
        ResetCase{"LowFree",
                  0,
                  false,
                  {"R1", "H0", "T0", "R0", "R1", "H1", "T1", "R0", "R1", "H2", "T2", "R0", "R1", "H3", "T3", "R0"},
                  28},
        ResetCase{"LowHeld", 0, true, {"R1", "H0", "T0", "H1", "T1", "H2", "T2", "H3", "T3", "R0"}, 7},
        ResetCase{"HighFree",
                  1,
                  false,
                  {"R0", "H0", "T0", "R1", "R0", "H1", "T1", "R1", "R0", "H2", "T2", "R1", "R0", "H3", "T3", "R1"},
                  28},
        ResetCase{"HighHeld", 1, true, {"R0", "H0", "T0", "H1", "T1", "H2", "T2", "H3", "T3", "R1"}, 7}),
    [](const ::testing::TestParamInfo<ResetCase>& info) { return std::string(info.param.name); });

TEST_F(Registers, ResetIsDrivenBeforeTheBoardIsTaken) {
    ASSERT_EQ(unit_detect(0), UNIT_INITIALISED);
    reset_mode = 0;
    reset_hold_ms = 3;
    settings_to_bench();
    sim_->clear_trace();
    // The time is compared with 3 directly, not with a start value, so nothing before this call
    // may advance the clock.
    access_begin(0);
    // Between the drive and the switch to the host the hold time passes.
    EXPECT_EQ(clock_ms(), 3u);
    EXPECT_EQ(regs(0x300).control & CTRL_RESET_LOW, CTRL_RESET_LOW);
    EXPECT_EQ(regs(0x300).mode, MODE_HOST);
    access_end(0);
    EXPECT_EQ(regs(0x300).mode, MODE_TARGET);
    EXPECT_EQ(regs(0x300).control & CTRL_RESET_LOW, 0);
}

// Expected bank and index of slot 1. Without a doubler slot 1 is bank 1, index 0; with one it
// shares bank 0 and is told apart by index 1.
struct DoublerCase {
    bool doubler;
    uint8_t bank1;
    uint8_t index1;
};

void PrintTo(const DoublerCase& c, std::ostream* os) {
    *os << (c.doubler ? "doubler" : "no doubler") << ": slot 1 in bank " << int(c.bank1) << " index " << int(c.index1);
}

class DoublerDetection : public HardwareTest, public ::testing::WithParamInterface<DoublerCase> {};

TEST_P(DoublerDetection, DecidesSlotAddressingAndRestoresMemory) {
    const DoublerCase& c = GetParam();
    open_bench(bench_of({0x300}, SimCard::PXA, SimCard::None, c.doubler));
    ASSERT_EQ(unit_detect(0), UNIT_INITIALISED);
    // Sixteen different bytes, so that a changed, swapped or shifted byte at the start of the card
    // is noticed after detection.
    std::vector<uint8_t> before = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    card_fill(0x300, 0, 0, before);

    // Doubler detection is made inside an access, between access_begin() and access_end(), unlike
    // cards_detect() below, which is called with no access open.
    access_begin(0);
    EXPECT_EQ(slot_doubler_detect(0), c.doubler);
    access_end(0);
    EXPECT_EQ(slot_map().doubler, c.doubler ? 1 : 0);
    EXPECT_EQ(slot_map().bank[0], 0);
    EXPECT_EQ(slot_map().index[0], 0);
    EXPECT_EQ(slot_map().bank[1], c.bank1);
    EXPECT_EQ(slot_map().index[1], c.index1);
    SimRegisters r = regs(0x300);
    EXPECT_EQ(r.slot[0], SLOT_OFF);
    EXPECT_EQ(r.slot[1], SLOT_OFF);
    EXPECT_EQ(card(0x300, 0, 0, 16), before);
}

INSTANTIATE_TEST_SUITE_P(Boards, DoublerDetection,
                         ::testing::Values(DoublerCase{false, 1, 0}, DoublerCase{true, 0, 1}));

// One pair of cards and the code expected for each slot. A code of 0 means that no card was
// recognised there, which is not always the same as an empty slot.
struct ProbeCase {
    const char* name;
    bool doubler;
    SimCard cards[2];
    uint8_t codes[2];
};

void PrintTo(const ProbeCase& c, std::ostream* os) {
    *os << c.name << ": " << sim_card_name(c.cards[0]) << " + " << sim_card_name(c.cards[1])
        << (c.doubler ? " on a doubler" : "");
}

class CardProbe : public HardwareTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(CardProbe, CodesOfBothSlots) {
    const ProbeCase& c = GetParam();
    open_bench(bench_of({0x300}, c.cards[0], c.cards[1], c.doubler));
    ASSERT_EQ(unit_detect(0), UNIT_INITIALISED);
    // These two values are what the slot registers must hold after the probe, whatever it wrote to
    // them while searching.
    slot_config[0] = 0x4A;
    slot_config[1] = SLOT_OFF;
    settings_to_bench();
    // PXA and PXC answer at card address 0 during the probe, which puts it back.
    bool restores = c.cards[0] == SimCard::PXA || c.cards[0] == SimCard::PXC;
    std::vector<uint8_t> before(16, 0xC3);
    if (restores) card_fill(0x300, 0, 0, before);

    // The codes start at a value that no case expects, so an entry the probe fails to fill cannot
    // pass for an empty slot, whose code is 0.
    uint8_t codes[2] = {0xEE, 0xEE};
    int found = cards_detect(0, codes);
    EXPECT_EQ(codes[0], c.codes[0]);
    EXPECT_EQ(codes[1], c.codes[1]);
    // The return value counts recognised cards, not filled slots: DoublerPXAPXB has two cards but
    // gives the codes CARD_PXA and 0, so 1 is expected.
    EXPECT_EQ(found, (c.codes[0] != 0) + (c.codes[1] != 0));
    SimRegisters r = regs(0x300);
    EXPECT_EQ(r.slot[0], 0x4A);
    EXPECT_EQ(r.slot[1], SLOT_OFF);
    EXPECT_EQ(r.mode, MODE_TARGET);
    if (restores) {
        EXPECT_EQ(card(0x300, 0, 0, 16), before);
    }
}

constexpr SimCard NO = SimCard::None;
constexpr SimCard PXA = SimCard::PXA;
constexpr SimCard PXB = SimCard::PXB;
constexpr SimCard PXC = SimCard::PXC;

INSTANTIATE_TEST_SUITE_P(Cards, CardProbe,
                         ::testing::Values(ProbeCase{"NormalPXA", false, {PXA, NO}, {CARD_PXA, 0}},
                                           ProbeCase{"NormalPXB", false, {PXB, NO}, {CARD_PXB, 0}},
                                           ProbeCase{"NormalPXC", false, {PXC, NO}, {CARD_PXC, 0}},
                                           ProbeCase{"NormalEmpty", false, {NO, NO}, {0, 0}},
                                           ProbeCase{"NormalSlot1PXA", false, {NO, PXA}, {0, CARD_PXA}},
                                           ProbeCase{"NormalSlot1PXB", false, {NO, PXB}, {0, CARD_PXB}},
                                           ProbeCase{"NormalSlot1PXC", false, {NO, PXC}, {0, CARD_PXC}},
                                           ProbeCase{"NormalPXAPXB", false, {PXA, PXB}, {CARD_PXA, CARD_PXB}},
                                           ProbeCase{"DoublerPXA", true, {PXA, NO}, {CARD_PXA, 0}},
                                           ProbeCase{"DoublerPXC", true, {PXC, NO}, {CARD_PXC, 0}},
                                           ProbeCase{"DoublerPXAPXA", true, {PXA, PXA}, {CARD_PXA, CARD_PXA}},
                                           ProbeCase{"DoublerPXCPXC", true, {PXC, PXC}, {CARD_PXC, CARD_PXC}},
                                           ProbeCase{"DoublerPXAPXC", true, {PXA, PXC}, {CARD_PXA, CARD_PXC}},
                                           // The doubler path never looks at page 40h, so a PXB card is not seen.
                                           ProbeCase{"DoublerPXAPXB", true, {PXA, PXB}, {CARD_PXA, 0}},
                                           ProbeCase{"DoublerPXCPXB", true, {PXC, PXB}, {CARD_PXC, 0}}),
                         [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

TEST_F(Registers, BothSlotsFilledAreCounted) {
    open_bench(bench_of({0x300}, SimCard::PXC, SimCard::PXB));
    ASSERT_EQ(unit_detect(0), UNIT_INITIALISED);
    uint8_t codes[2];
    EXPECT_EQ(cards_detect(0, codes), 2);
    EXPECT_EQ(codes[0], CARD_PXC);
    EXPECT_EQ(codes[1], CARD_PXB);
}

// The check must leave no trace: the first 16 bytes keep their contents and slot 0 gets its
// configured byte back. A card in slot 1 alone does not count as memory.
TEST_F(Registers, MemoryPresentAnswersOnlyWithACardInSlot0) {
    ASSERT_EQ(unit_detect(0), UNIT_INITIALISED);
    std::vector<uint8_t> before(16, 0x5C);
    card_fill(0x300, 0, 0, before);
    EXPECT_TRUE(memory_present(0));
    EXPECT_EQ(card(0x300, 0, 0, 16), before);
    EXPECT_EQ(regs(0x300).slot[0], slot_config[0]);

    open_bench(bench_of({0x300}, SimCard::None, SimCard::PXA));
    EXPECT_FALSE(memory_present(0));
}

TEST_F(Registers, CardPowerSwitchesEveryUnitAndWaits) {
    std::vector<uint16_t> bases = {0x300, 0x320};
    open_bench(bench_of(bases, SimCard::PXA));
    use_units(bases);
    bring_up();
    sim_->clear_trace();
    uint64_t start = clock_ms();
    // Without the settle wait the clock must stand still, which also keeps the start time valid
    // for the measurement further down.
    cards_power(CARDS_FOR_CHANGE, SETTLE_NO_WAIT);
    EXPECT_EQ(clock_ms(), start);
    EXPECT_EQ(regs(0x300).mode, MODE_CARD_CHANGE);
    EXPECT_EQ(regs(0x320).mode, MODE_CARD_CHANGE);
    EXPECT_EQ(regs(0x320).page, 0);
    sim_->clear_trace();
    cards_power(CARDS_FOR_USE, SETTLE_WAIT);
    // Two units still take 5000 ms in total, because they settle together and not one after the
    // other.
    EXPECT_EQ(clock_ms() - start, 5000u);
    // The cards settle in the host state; afterwards the boards go back to the target.
    std::vector<SimPortAccess> modes;
    for (const SimPortAccess& a : outs())
        if (a.port == 0x302 || a.port == 0x322) modes.push_back(a);
    std::vector<SimPortAccess> expected = {out_of(0x302, MODE_HOST), out_of(0x322, MODE_HOST),
                                           out_of(0x302, MODE_TARGET), out_of(0x322, MODE_TARGET)};
    EXPECT_EQ(modes, expected);
    EXPECT_EQ(regs(0x300).mode, MODE_TARGET);
    EXPECT_EQ(regs(0x320).mode, MODE_TARGET);
}

struct CommonCase {
    const char* name;
    std::vector<uint16_t> windows;
    int result;
};

void PrintTo(const CommonCase& c, std::ostream* os) {
    *os << c.name << ": windows" << std::hex;
    // The hex setting stays on the stream, so it is switched back to decimal before the result is
    // printed.
    for (uint16_t segment : c.windows) *os << " " << segment << "h";
    *os << std::dec << " -> " << c.result;
}

class CommonWindow : public HardwareTest, public ::testing::WithParamInterface<CommonCase> {};

// Builds one unit per window, with bases 0x10 apart (unit 2 lies at 0x320), and expects 1 only if
// all windows agree. ThreeOneOff differs in its last unit alone, so comparing just the first two
// would wrongly give 1.
TEST_P(CommonWindow, AllUnitsShareOneWindow) {
    const CommonCase& c = GetParam();
    std::vector<uint16_t> bases;
    SimBench bench = sim_bench_default();
    bench.units.clear();
    for (size_t u = 0; u < c.windows.size(); ++u) {
        SimUnit unit;
        unit.base = static_cast<uint16_t>(0x300 + 0x10 * u);
        unit.window = c.windows[u];
        bench.units.push_back(unit);
        bases.push_back(unit.base);
    }
    open_bench(bench);
    use_units(bases);
    bring_up();
    EXPECT_EQ(units_window_common(unit_count), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, CommonWindow,
    ::testing::Values(CommonCase{"SingleHigh", {WINDOW_SEGMENT_HIGH}, 1},
                      CommonCase{"BothLow", {WINDOW_SEGMENT_LOW, WINDOW_SEGMENT_LOW}, 1},
                      CommonCase{"BothHigh", {WINDOW_SEGMENT_HIGH, WINDOW_SEGMENT_HIGH}, 1},
                      CommonCase{"Mixed", {WINDOW_SEGMENT_LOW, WINDOW_SEGMENT_HIGH}, 0},
                      CommonCase{"ThreeOneOff", {WINDOW_SEGMENT_LOW, WINDOW_SEGMENT_LOW, WINDOW_SEGMENT_HIGH}, 0}),
    [](const ::testing::TestParamInfo<CommonCase>& info) { return std::string(info.param.name); });

// Covers both paths of bring_up(): freshly opened boards get the full setup, while a second call
// on running boards may only apply the width.
TEST_F(Registers, BringUpConfiguresEveryUnitAndTheOutputLines) {
    std::vector<uint16_t> bases = {0x300, 0x310};
    open_bench(bench_of(bases, SimCard::PXA, SimCard::PXA, true));
    use_units(bases);
    slot_config[0] = 0x0A;
    slot_config[1] = 0x2A;
    data_width = 16;
    out_gbit[0] = 1;
    out_user[0] = 1;
    out_reset[0] = 0;
    uint64_t start = clock_ms();
    bring_up();
    // Only a lower bound, since configuring the units may add waiting time to the 5000 ms the
    // cards need to settle.
    EXPECT_GE(clock_ms() - start, 5000u);
    EXPECT_EQ(slot_map().doubler, 1);
    for (uint16_t base : bases) {
        SimRegisters r = regs(base);
        EXPECT_EQ(r.slot[0], 0x0A);
        EXPECT_EQ(r.slot[1], 0x2A);
        EXPECT_EQ(r.control & CTRL_WIDE, CTRL_WIDE);
        EXPECT_EQ(r.mode, MODE_TARGET);
    }
    SimRegisters r0 = regs(0x300);
    EXPECT_EQ(r0.control & (CTRL_GBIT_LOW | CTRL_USER_LOW | CTRL_RESET_LOW), CTRL_GBIT_LOW | CTRL_USER_LOW);

    // Already running boards: no settle wait, no new slot bytes, only the width.
    data_width = 8;
    // Differs from the 0x0A already latched, so finding 0x0A afterwards proves that the slot byte
    // was not written again.
    slot_config[0] = 0x05;
    sim_->clear_trace();
    start = clock_ms();
    bring_up();
    EXPECT_EQ(clock_ms(), start);
    EXPECT_EQ(regs(0x310).slot[0], 0x0A);
    EXPECT_EQ(regs(0x310).control & CTRL_WIDE, 0);
}

// A warm start holds reset around a sequence without any access: the saved
// Reset output must come back as it was, in either reset mode.
struct WarmResetCase {
    const char* name;
    int8_t mode;
    int16_t saved;
};

void PrintTo(const WarmResetCase& c, std::ostream* os) {
    *os << c.name << ": mode " << int(c.mode) << ", saved " << c.saved;
}

class WarmStartReset : public HardwareTest, public ::testing::WithParamInterface<WarmResetCase> {};

// The board is detected and set up first, so bring_up() meets a running board. The saved output
// wins over the resting level of the mode: in HighReleased the line must end at 0, although mode 1
// otherwise rests at 1.
TEST_P(WarmStartReset, KeepsTheSavedResetOutput) {
    const WarmResetCase& c = GetParam();
    ASSERT_EQ(unit_detect(0), UNIT_INITIALISED);
    units_bring_up(UNITS_NEED_SETUP);
    reset_mode = c.mode;
    out_reset[0] = c.saved;
    sim_->clear_trace();
    bring_up();
    EXPECT_EQ(target_lines().reset[0], c.saved);
    EXPECT_EQ(regs(0x300).control & CTRL_RESET_LOW, c.saved ? CTRL_RESET_LOW : 0);
    EXPECT_EQ(reset_held, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, WarmStartReset,
                         ::testing::Values(WarmResetCase{"LowReleased", 0, 0}, WarmResetCase{"LowDriven", 0, 1},
                                           WarmResetCase{"HighReleased", 1, 0}, WarmResetCase{"HighDriven", 1, 1}),
                         [](const ::testing::TestParamInfo<WarmResetCase>& info) {
                             return std::string(info.param.name);
                         });

// HOLD_BEGIN by itself must not drive the line; that is left to the first access in the section.
// With no access there is nothing to release either, so the section makes no port write at all.
TEST_F(Registers, EmptyHeldSectionLeavesResetAlone) {
    ASSERT_EQ(unit_detect(0), UNIT_INITIALISED);
    reset_mode = 0;
    settings_to_bench();
    set_reset_out(0, 0);
    sim_->clear_trace();
    reset_hold(HOLD_BEGIN);
    reset_hold(HOLD_END);
    EXPECT_EQ(target_lines().reset[0], 0);
    EXPECT_TRUE(outs().empty());
}

// The pass over all units is one held section: three units cost a single 2 ms hold, not 6 ms.
// Afterwards reset is released and each board is back in target mode.
TEST_F(Registers, ConfigurationPassWritesSlotBytesToEveryUnit) {
    std::vector<uint16_t> bases = {0x300, 0x310, 0x320};
    open_bench(bench_of(bases, SimCard::PXA));
    use_units(bases);
    bring_up();
    slot_config[0] = 0x45;
    slot_config[1] = SLOT_OFF;
    reset_mode = 0;
    reset_hold_ms = 2;
    settings_to_bench();
    uint64_t start = clock_ms();
    units_configure(SLOTS_AS_DETECTED);
    EXPECT_EQ(clock_ms() - start, 2u);
    for (uint16_t base : bases) {
        EXPECT_EQ(regs(base).slot[0], 0x45);
        EXPECT_EQ(regs(base).slot[1], SLOT_OFF);
        EXPECT_EQ(regs(base).mode, MODE_TARGET);
    }
    EXPECT_EQ(regs(0x300).control & CTRL_RESET_LOW, 0);
}

}  // namespace
