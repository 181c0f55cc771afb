/*
 * Checks the simulated board at the level of its ports, its window and its files. The helpers
 * issue the register sequences: 88h to wake the board, a page number, a value latched into a slot
 * register, and host mode, after which the window reaches card memory. Tests compare what comes
 * back with the card content, which card_poke and card_peek reach without going through the
 * registers. Bench, registers and cards live in files in the fixture's directory, so a second
 * SimBoard on that directory sees the same bench; the later tests damage or share those files.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sim/board_sim.h"
#include "support/harness.h"

namespace {

constexpr uint16_t BASE = 0x300;
constexpr uint16_t SEG = WINDOW_SEGMENT_LOW;
// Sixteen characters; the comparisons leave out the terminating zero.
const char PATTERN[] = "TeStPaTtErN12345";

class SimBoardTest : public ::testing::Test {
protected:
    // Writes sim.conf. A board opened later starts from it, and a running one takes it up at a
    // status read.
    void save(const SimBench& bench) {
        std::string error;
        ASSERT_TRUE(sim_bench_save(dir, bench, error)) << error;
    }
    std::unique_ptr<SimBoard> open() {
        auto board = std::make_unique<SimBoard>(dir);
        EXPECT_TRUE(board->ok()) << board->error();
        return board;
    }
    // Builds a bench with a single unit that keeps the default base and window; the cards and the
    // doubler are the caller's choice.
    static SimBench one_unit(SimCard slot0, SimCard slot1, bool doubler = false) {
        SimBench bench;
        SimUnit unit;
        unit.doubler = doubler;
        unit.cards[0] = slot0;
        unit.cards[1] = slot1;
        bench.units.push_back(unit);
        return bench;
    }

    TempDir temp;
    const std::string dir = temp.path();
};

// Register operations as the program performs them.
void init(SimBoard& b) { b.out(BASE + 3, 0x88); }
// Selects a 16 KB block. The page port takes the upper bits of the number and the control port the
// lowest two, so block 41h becomes 10h and 1. The other control bits are read first and written
// back, as they share the port.
void page(SimBoard& b, uint32_t p) {
    b.out(BASE, static_cast<uint8_t>(p >> 2));
    b.out(BASE + 1, static_cast<uint8_t>((b.in(BASE + 1) & 0xFC) | (p & 3)));
}
// A slot register takes its value from the page register, not from the byte written to its port.
// The value therefore goes into the page register first, the write to the slot port latches it,
// and the old page is put back so the window stays where it was. Bank 0 starts at +4 and bank 1 at
// +8.
void slot_write(SimBoard& b, uint8_t value, int bank, int index) {
    uint8_t saved = b.in(BASE);
    b.out(BASE, value);
    b.out(static_cast<uint16_t>(BASE + index + (bank == 0 ? 4 : 8)), 0);
    b.out(BASE, saved);
}
void host(SimBoard& b) { b.out(BASE + 2, MODE_HOST); }

// Every 4-byte word holds its own card address, slot 1's with the top bit set.
void stamp(SimBoard& b, int slot, uint32_t bytes) {
    std::vector<uint32_t> words(bytes / 4);
    // Card addresses stay below 8 MB, so the top bit is free to mark slot 1 and a word read back
    // names both its slot and its place.
    for (uint32_t i = 0; i < words.size(); ++i) words[i] = (i * 4) | (slot ? 0x80000000u : 0);
    ASSERT_TRUE(b.card_poke(BASE, slot, 0, words.data(), bytes));
}

// Overwrites the first 16 bytes of the current block. The result is true if memory answers there
// in host mode and takes writes.
bool pattern_reads_back(SimBoard& b) {
    char seen[16];
    b.write(SEG, 0, PATTERN, 16);
    b.read(SEG, 0, seen, 16);
    return std::memcmp(seen, PATTERN, 16) == 0;
}

TEST_F(SimBoardTest, NewBenchHasDefaultsAndAnUninitialisedBoard) {
    auto b = open();
    EXPECT_EQ(b->bench(), sim_bench_default());
    EXPECT_TRUE(std::filesystem::exists(dir + "/sim.conf"));
    ASSERT_EQ(b->bench().units.size(), 1u);
    EXPECT_EQ(b->bench().units[0].cards[0], SimCard::PXA);
    EXPECT_EQ(b->bench().units[0].cards[1], SimCard::None);
    EXPECT_TRUE(b->bench().gbit_high);
    EXPECT_FALSE(b->bench().user_on);
    SimRegisters regs;
    ASSERT_TRUE(b->registers(BASE, regs));
    EXPECT_FALSE(regs.initialised);
}

TEST_F(SimBoardTest, PageEchoesOnlyAfterInitialisation) {
    auto b = open();
    b->out(BASE, 0x19);
    EXPECT_EQ(b->in(BASE), 0xFF);
    // A wrong value must leave the board asleep, so the page written next still reads FFh.
    b->out(BASE + 3, 0x87);  // only 88h initialises
    b->out(BASE, 0x19);
    EXPECT_EQ(b->in(BASE), 0xFF);
    b->out(BASE + 3, 0x88);
    b->out(BASE, 0x19);
    EXPECT_EQ(b->in(BASE), 0x19);
    b->out(BASE, 0xA5);
    EXPECT_EQ(b->in(BASE), 0xA5);
    // A unit that is not on the bench never answers.
    b->out(0x310 + 3, 0x88);
    b->out(0x310, 0x19);
    EXPECT_EQ(b->in(0x310), 0xFF);
    // The trace records accesses in order with port, value and true for a write. It includes those
    // that had no effect and those to 310h, where no unit exists.
    std::vector<SimPortAccess> expected = {
        {0x300, 0x19, true}, {0x300, 0xFF, false}, {0x303, 0x87, true},  {0x300, 0x19, true}, {0x300, 0xFF, false},
        {0x303, 0x88, true}, {0x300, 0x19, true},  {0x300, 0x19, false}, {0x300, 0xA5, true}, {0x300, 0xA5, false},
        {0x313, 0x88, true}, {0x310, 0x19, true},  {0x310, 0xFF, false}};
    EXPECT_EQ(b->trace(), expected);
    b->clear_trace();
    EXPECT_TRUE(b->trace().empty());
}

TEST_F(SimBoardTest, ControlKeepsWrittenBitsAndItsOwnBits5And6) {
    auto b = open();
    init(*b);
    // 9Fh leaves out bits 5 and 6, which the board supplies itself. Writing 60h must therefore
    // read back as the fixed bits alone.
    for (uint8_t value : {0x00, 0xFF, 0x9F, 0x60, 0x95}) {
        b->out(BASE + 1, value);
        EXPECT_EQ(b->in(BASE + 1), (value & 0x9F) | SIM_CONTROL_FIXED) << int(value);
    }
}

TEST_F(SimBoardTest, StatusShowsInputsAndWindow) {
    struct Case {
        bool gbit, user;
        uint16_t window;
        uint8_t status;
    };
    // Three bits add up: 80h for gbit high, 40h for the window at D400h and 10h for user on. User
    // on at D400h with gbit low gives 50h.
    for (Case c : {Case{true, false, 0xD400, 0xC0}, Case{false, true, 0xD400, 0x50}, Case{true, true, 0xDC00, 0x90},
                   Case{false, false, 0xDC00, 0x00}}) {
        SimBench bench = sim_bench_default();
        bench.gbit_high = c.gbit;
        bench.user_on = c.user;
        bench.units[0].window = c.window;
        save(bench);
        auto b = open();
        init(*b);
        EXPECT_EQ(b->in(BASE + 2), c.status);
    }
}

TEST_F(SimBoardTest, InputsFollowSimConfWhileRunning) {
    auto b = open();
    init(*b);
    EXPECT_EQ(b->in(BASE + 2) & 0x90, 0x80);
    SimBench bench = b->bench();
    bench.gbit_high = false;
    bench.user_on = true;
    // The board is already open, so the changed inputs can reach the next status read only through
    // the file.
    save(bench);
    EXPECT_EQ(b->in(BASE + 2) & 0x90, 0x10);
    bench.gbit_high = true;
    save(bench);
    EXPECT_EQ(b->in(BASE + 2) & 0x90, 0x90);
}

TEST_F(SimBoardTest, HalfEditedSimConfKeepsTheLastGoodBench) {
    auto b = open();
    b->out(BASE + 3, 0x88);
    // The text stops in the middle of a card name and does not parse. Although its first line says
    // gbit low, the status must still show high: a file is taken over whole or not at all.
    std::ofstream(dir + "/sim.conf") << "gbit low\nunit 300 slot0 PX";
    EXPECT_EQ(b->in(BASE + 2) & 0x80, 0x80);
    EXPECT_EQ(b->bench(), sim_bench_default());
    std::ofstream(dir + "/sim.conf") << "gbit low\nunit 300 slot0 PXC\n";
    EXPECT_EQ(b->in(BASE + 2) & 0x80, 0x00);
    EXPECT_EQ(b->bench().units[0].cards[0], SimCard::PXC);
}

TEST_F(SimBoardTest, SlotRegistersLatchThePageRegister) {
    // Without a doubler, +4 and +5 both load slot 0 and +8 and +9 both load slot 1. With one, +4
    // is slot 0, +5 is slot 1, and +8 and +9 load neither.
    struct Case {
        bool doubler;
        int offset;
        int slot;  // -1: neither slot changes
    };
    for (Case c : {Case{false, 4, 0}, Case{false, 5, 0}, Case{false, 8, 1}, Case{false, 9, 1}, Case{true, 4, 0},
                   Case{true, 5, 1}, Case{true, 8, -1}, Case{true, 9, -1}}) {
        save(one_unit(SimCard::PXA, SimCard::PXA, c.doubler));
        auto b = open();
        init(*b);
        b->out(BASE, 0x2A);
        b->out(static_cast<uint16_t>(BASE + c.offset), 0x77);  // the data byte is ignored
        SimRegisters regs;
        ASSERT_TRUE(b->registers(BASE, regs));
        // Checks both slots, so a write that also reached the wrong one is caught; the untouched
        // slot must still be off.
        for (int s = 0; s < 2; ++s)
            EXPECT_EQ(regs.slot[s], s == c.slot ? 0x2A : SLOT_OFF)
                << "doubler " << c.doubler << " port +" << c.offset << " slot " << s;
        EXPECT_EQ(b->in(BASE), 0x2A);
    }
}

// One row of the decoding table: the cards fitted, the two slot register values, the address asked
// for, and the slot and card address that should answer.
struct DecodeCase {
    SimCard cards[2];
    uint8_t regs[2];
    uint32_t addr;
    int slot;  // -1: nobody answers
    uint32_t card_addr;
};

TEST_F(SimBoardTest, CardsDecodeBySizeCodeAndLayout) {
    using enum SimCard;
    const uint8_t OFF = SLOT_OFF;
    // Codes 00h to 0Ch stand for 2 KB doubled that many times, limited by the card, and addresses
    // repeat at that size: with 00h, 1234h modulo 800h is 234h. 0Dh is the exception, 512 KB on
    // PXA and 8 MB on PXC. With both slots in use, slot 1 starts at 2 MB if it holds a PXA and at
    // 4 MB otherwise, so PXC with PXB sends 5FFFFCh to slot 1 at 1FFFFCh.
    const DecodeCase cases[] = {
        {{PXA, None}, {0x00, OFF}, 0x000000, 0, 0x000000},
        {{PXA, None}, {0x00, OFF}, 0x001234, 0, 0x000234},  // 2 KB repeats
        {{PXA, None}, {0x01, OFF}, 0x001234, 0, 0x000234},  // 4 KB
        {{PXA, None}, {0x06, OFF}, 0x02FFFC, 0, 0x00FFFC},  // 128 KB
        {{PXA, None}, {0x0A, OFF}, 0x1FFFFC, 0, 0x1FFFFC},
        {{PXA, None}, {0x0A, OFF}, 0x200004, 0, 0x000004},
        {{PXA, None}, {0x0C, OFF}, 0x300000, 0, 0x100000},  // capped at the card's 2 MB
        {{PXA, None}, {0x0D, OFF}, 0x07FFFC, 0, 0x07FFFC},
        {{PXA, None}, {0x0D, OFF}, 0x080000, 0, 0x000000},  // 0Dh: 512 KB on PXA
        {{PXC, None}, {0x0D, OFF}, 0x080000, 0, 0x080000},  // ...and the whole 8 MB on PXC
        {{PXC, None}, {0x0D, OFF}, 0x7FFFFC, 0, 0x7FFFFC},
        {{PXC, None}, {0x0C, OFF}, 0x5ABCD0, 0, 0x5ABCD0},
        {{PXC, None}, {0x0A, OFF}, 0x5ABCD0, 0, 0x1ABCD0},
        {{PXA, None}, {0x4A, OFF}, 0x000010, 0, 0x000010},  // write protect changes no decoding
        {{PXB, None}, {0x00, OFF}, 0x000000, -1, 0},        // PXB only from 4 MB
        {{PXB, None}, {0x0A, OFF}, 0x3FFFFC, -1, 0},
        {{PXB, None}, {0x00, OFF}, 0x400000, 0, 0x000000},
        {{PXB, None}, {0x00, OFF}, 0x400804, 0, 0x000004},
        {{PXB, None}, {0x0A, OFF}, 0x6ABCD0, 0, 0x0ABCD0},
        {{None, PXB}, {OFF, 0x00}, 0x400000, 1, 0x000000},
        {{None, PXA}, {OFF, 0x0A}, 0x000000, 1, 0x000000},  // alone, slot 1 decodes from 0
        {{PXA, None}, {OFF, OFF}, 0x000000, -1, 0},
        {{PXA, PXA}, {OFF, OFF}, 0x200000, -1, 0},
        {{None, None}, {0x0A, OFF}, 0x000000, -1, 0},       // configured but empty
        {{PXA, PXA}, {0x0B, 0x0A}, 0x1FFFFC, 0, 0x1FFFFC},  // slot 1 PXA: slot 0 covers 2 MB
        {{PXA, PXA}, {0x0B, 0x0A}, 0x200000, 1, 0x000000},
        {{PXA, PXA}, {0x0B, 0x0A}, 0x3FFFFC, 1, 0x1FFFFC},
        {{PXA, PXA}, {0x0B, 0x0A}, 0x400008, 1, 0x000008},
        {{PXA, PXA}, {0x0B, 0x29}, 0x300000, 1, 0x000000},  // slot 1 at 1 MB repeats
        {{PXA, PXB}, {0x0E, 0x0A}, 0x200000, 0, 0x000000},  // otherwise slot 0 covers 4 MB
        {{PXA, PXB}, {0x0E, 0x0A}, 0x400000, 1, 0x000000},
        {{PXC, PXB}, {0x0E, 0x0A}, 0x3FFFFC, 0, 0x3FFFFC},
        {{PXC, PXB}, {0x0E, 0x0A}, 0x5FFFFC, 1, 0x1FFFFC},
        {{PXC, PXC}, {0x0D, 0x0B}, 0x400000, 1, 0x000000},
        {{PXC, PXC}, {0x0D, 0x0B}, 0x7FFFFC, 1, 0x3FFFFC},
        {{PXC, None}, {0x0D, 0x0A}, 0x400000, -1, 0},  // slot 1 configured but empty
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << sim_card_name(c.cards[0]) << "+" << sim_card_name(c.cards[1]) << " regs "
                                        << std::hex << int(c.regs[0]) << "/" << int(c.regs[1]) << " at " << c.addr);
        // The bench is saved and opened afresh for each row, so sim.conf always names the cards of
        // that row.
        save(one_unit(c.cards[0], c.cards[1]));
        auto b = open();
        for (int s = 0; s < 2; ++s)
            if (c.cards[s] != SimCard::None) stamp(*b, s, sim_card_bytes(c.cards[s]));
        init(*b);
        // Bank 0 loads slot 0 and bank 1 loads slot 1, since this bench has no doubler.
        slot_write(*b, c.regs[0], 0, 0);
        slot_write(*b, c.regs[1], 1, 0);
        uint32_t word = 0;
        uint8_t answered[4];
        ASSERT_TRUE(b->target_read(BASE, c.addr, reinterpret_cast<uint8_t*>(&word), 4, answered));
        // The first and last byte flags stand for the word. With no card answering, the target
        // reads all ones.
        if (c.slot < 0) {
            EXPECT_EQ(answered[0] | answered[3], 0);
            EXPECT_EQ(word, 0xFFFFFFFFu);
        } else {
            EXPECT_EQ(answered[0] & answered[3], 1);
            EXPECT_EQ(word, c.card_addr | (c.slot ? 0x80000000u : 0));
        }
        // The host sees the same through the window.
        host(*b);
        // The address splits into a block number and an offset within 16 KB: 5ABCD0h is block
        // 16Ah, offset 3CD0h.
        page(*b, c.addr >> 14);
        uint32_t via_window = 0;
        b->read(SEG, static_cast<uint16_t>(c.addr & 0x3FFF), &via_window, 4);
        // Unanswered rows are not compared, because the window returns changing bytes there while
        // the target read gives FFh.
        if (c.slot >= 0) {
            EXPECT_EQ(via_window, word);
        }
    }
}

TEST_F(SimBoardTest, WindowCopiesCrossRepeatsAndHigherPagesMirror) {
    save(one_unit(SimCard::PXA, SimCard::None));
    auto b = open();
    stamp(*b, 0, sim_card_bytes(SimCard::PXA));
    init(*b);
    slot_write(*b, 0x00, 0, 0);  // 2 KB: a 16 KB page shows it eight times
    host(*b);
    page(*b, 5);
    std::vector<uint32_t> got(WINDOW_BYTES / 4);
    b->read(SEG, 0, got.data(), WINDOW_BYTES);
    // Block 5 starts on a multiple of 2 KB, so its start does not show in the result. The stamps
    // count from 0 to 2044 and begin again, also within a single large read.
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], (i * 4) % 2048) << i;
    slot_write(*b, 0x0A, 0, 0);
    page(*b, 0x200 + 3);  // 8 MB on: the same as page 3
    uint32_t word;
    b->read(SEG, 8, &word, 4);
    EXPECT_EQ(word, 3u * 16384 + 8);
}

TEST_F(SimBoardTest, WindowReachesMemoryOnlyInHostMode) {
    auto b = open();
    init(*b);
    slot_write(*b, 0x0A, 0, 0);
    const uint8_t data[4] = {1, 2, 3, 4};
    struct Case {
        uint8_t mode;
        bool reaches;
    };
    // Host mode comes last, so the two refused modes run before any write has got through.
    for (Case c : {Case{MODE_TARGET, false}, Case{MODE_CARD_CHANGE, false}, Case{MODE_HOST, true}}) {
        // Refills the card directly in each round, so a write that slipped through in target or
        // card change mode would show up against 55h.
        ASSERT_TRUE(b->card_poke(BASE, 0, 0x100, "\x55\x55\x55\x55", 4));
        b->out(BASE + 2, c.mode);
        b->write(SEG, 0x100, data, 4);
        uint8_t seen[4];
        b->read(SEG, 0x100, seen, 4);
        uint8_t stored[4];
        // Looks at the card itself, since a window that reads FFh does not prove that the write
        // was kept out.
        ASSERT_TRUE(b->card_peek(BASE, 0, 0x100, stored, 4));
        if (c.reaches) {
            EXPECT_EQ(std::memcmp(seen, data, 4), 0);
            EXPECT_EQ(std::memcmp(stored, data, 4), 0);
        } else {
            EXPECT_EQ(std::memcmp(seen, "\xFF\xFF\xFF\xFF", 4), 0) << int(c.mode);
            EXPECT_EQ(std::memcmp(stored, "\x55\x55\x55\x55", 4), 0) << int(c.mode);
        }
    }
    // The other window segment is not this board's.
    uint8_t other[4];
    b->read(WINDOW_SEGMENT_HIGH, 0x100, other, 4);
    EXPECT_EQ(std::memcmp(other, "\xFF\xFF\xFF\xFF", 4), 0);
    // Accesses to a segment the unit does not use are traced as well, so the last entry is the
    // read just made.
    std::vector<SimWindowAccess> last = {b->window_trace().end()[-1]};
    EXPECT_EQ(last, (std::vector<SimWindowAccess>{{WINDOW_SEGMENT_HIGH, 0x100, 4, false}}));
}

// A constant answer could be mistaken for memory holding that value, so host reads with no card
// behind them must differ from one to the next.
TEST_F(SimBoardTest, UnansweredReadsChangeFromReadToRead) {
    auto b = open();
    init(*b);
    host(*b);  // every slot still off
    std::array<uint8_t, 16> first{}, second{};
    b->read(SEG, 0, first.data(), 16);
    b->read(SEG, 0, second.data(), 16);
    EXPECT_NE(first, second);
    EXPECT_FALSE(pattern_reads_back(*b));
}

TEST_F(SimBoardTest, WriteProtectKeepsHostWritesOut) {
    save(one_unit(SimCard::PXA, SimCard::PXA));
    auto b = open();
    init(*b);
    struct Case {
        // Bit 6 of a slot register protects that slot alone: 4Bh is 0Bh with protection. The
        // address picks the slot, 0 for slot 0 and 200000h for slot 1, as slot 1 holds a PXA.
        uint8_t regs[2];
        uint32_t addr;
        bool written;
    };
    for (Case c : {Case{{0x4B, 0x0A}, 0x000000, false}, Case{{0x4B, 0x0A}, 0x200000, true},
                   Case{{0x0B, 0x4A}, 0x000000, true}, Case{{0x0B, 0x4A}, 0x200000, false},
                   Case{{0x40, SLOT_OFF}, 0x000000, false}, Case{{0x00, SLOT_OFF}, 0x000000, true}}) {
        slot_write(*b, c.regs[0], 0, 0);
        slot_write(*b, c.regs[1], 1, 0);
        // Puts 11h into the slot under test directly, which works even when the slot is protected.
        // A blocked host write then leaves 11h to be read, and one that passes gives 22h.
        ASSERT_TRUE(b->card_poke(BASE, c.addr ? 1 : 0, 0, "\x11\x11", 2));
        host(*b);
        page(*b, c.addr >> 14);
        b->write(SEG, 0, "\x22\x22", 2);
        uint8_t seen[2];
        b->read(SEG, 0, seen, 2);
        EXPECT_EQ(seen[0], c.written ? 0x22 : 0x11) << std::hex << int(c.regs[0]) << " " << c.addr;
    }
}

TEST_F(SimBoardTest, StuckBitsShowInEveryRead) {
    SimBench bench = sim_bench_default();
    // The fields are base, slot, first and last address, bit and the value it is stuck at. Bit 3
    // is stuck at 1 from 10h to 1Fh, and the next fault holds bit 0 at 0 from 18h to 27h.
    bench.faults.push_back({BASE, 0, 0x10, 0x1F, 3, 1});
    bench.faults.push_back({BASE, 0, 0x18, 0x27, 0, 0});
    save(bench);
    auto b = open();
    init(*b);
    slot_write(*b, 0x0A, 0, 0);
    host(*b);
    std::vector<uint8_t> zeros(0x30, 0x00), ones(0x30, 0xFF), seen(0x30);
    // Zeros can reveal only the bit stuck at 1, which reads 08h, and the ones written later only
    // the bit stuck at 0, which reads FEh. Where the ranges overlap, from 18h to 1Fh, both passes
    // therefore still give a clear result.
    b->write(SEG, 0, zeros.data(), zeros.size());
    b->read(SEG, 0, seen.data(), seen.size());
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], (i >= 0x10 && i <= 0x1F) ? 0x08 : 0x00) << i;
    b->write(SEG, 0, ones.data(), ones.size());
    b->read(SEG, 0, seen.data(), seen.size());
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], (i >= 0x18 && i <= 0x27) ? 0xFE : 0xFF) << i;
    // The cells keep what was written; only reads are affected.
    uint8_t stored;
    ASSERT_TRUE(b->card_peek(BASE, 0, 0x20, &stored, 1));
    EXPECT_EQ(stored, 0xFF);
    ASSERT_TRUE(b->target_read(BASE, 0x20, &stored, 1));
    EXPECT_EQ(stored, 0xFE);
}

// The card probe and doubler detection as the program runs them.
int card_probe(SimBoard& b, int s) {
    // Returns 20 for PXA, 80 for PXC, 40 for PXB and 0 for an empty slot. The other slot is
    // switched off first so that it cannot answer instead. The caller must have host mode on and
    // block 0 selected.
    slot_write(b, SLOT_OFF, s ^ 1, 0);
    slot_write(b, 0x00, s, 0);
    int code = 0;
    if (pattern_reads_back(b)) {
        // PXA and PXC both answer at address 0. With 0Dh, PXA repeats after 512 KB and PXC does
        // not. Page value 8 is block 32, which is 512 KB, so finding the pattern there means a
        // PXA.
        slot_write(b, 0x0D, s, 0);
        code = 80;
        b.out(BASE, 8);
        char seen[16];
        b.read(SEG, 0, seen, 16);
        if (std::memcmp(seen, PATTERN, 16) == 0) code = 20;
        b.out(BASE, 0);
    } else {
        // Page value 40h is block 100h, which is 4 MB, where a PXB starts to answer. If nothing is
        // found there either, the code stays 0.
        b.out(BASE, 0x40);
        if (pattern_reads_back(b)) code = 40;
        b.out(BASE, 0);
    }
    return code;
}

// Switches slot 0 on, writes the pattern, then sends "off" to port +5. Without a doubler that port
// also loads slot 0, so the pattern disappears; with one it loads slot 1 and the pattern stays
// readable. This needs host mode and a card in slot 0 that answers at address 0, otherwise the
// result is false.
bool doubler_detect(SimBoard& b) {
    // Clears both ports of both banks, so no setting from an earlier step answers in place of slot
    // 0.
    for (int index = 0; index < 2; ++index) {
        slot_write(b, SLOT_OFF, 0, index);
        slot_write(b, SLOT_OFF, 1, index);
    }
    slot_write(b, 0x00, 0, 0);
    page(b, 0);
    b.write(SEG, 0, PATTERN, 16);
    slot_write(b, SLOT_OFF, 0, 1);
    char seen[16];
    b.read(SEG, 0, seen, 16);
    return std::memcmp(seen, PATTERN, 16) == 0;
}

TEST_F(SimBoardTest, CardProbeTellsTheCardsApart) {
    using enum SimCard;
    struct Case {
        SimCard cards[2];
        int codes[2];
    };
    for (Case c : {Case{{PXA, None}, {20, 0}}, Case{{PXC, PXB}, {80, 40}}, Case{{PXB, PXA}, {40, 20}},
                   Case{{None, PXC}, {0, 80}}, Case{{PXA, PXA}, {20, 20}}}) {
        save(one_unit(c.cards[0], c.cards[1]));
        auto b = open();
        init(*b);
        host(*b);
        EXPECT_FALSE(doubler_detect(*b));
        // The probe changes the page port alone and relies on the two low block bits being zero
        // already.
        page(*b, 0);
        EXPECT_EQ(card_probe(*b, 0), c.codes[0]) << sim_card_name(c.cards[0]);
        EXPECT_EQ(card_probe(*b, 1), c.codes[1]) << sim_card_name(c.cards[1]);
    }
}

// Slot 0 holds a PXA because the detection writes its pattern at address 0 of that slot.
TEST_F(SimBoardTest, DoublerIsSeenOnlyWhereFitted) {
    for (bool doubler : {false, true}) {
        save(one_unit(SimCard::PXA, SimCard::PXC, doubler));
        auto b = open();
        init(*b);
        host(*b);
        EXPECT_EQ(doubler_detect(*b), doubler);
    }
}

TEST_F(SimBoardTest, RegistersAndMemoryOutliveTheBoardObject) {
    {
        // The inner scope destroys the first board, so what follows must come from the files.
        auto b = open();
        init(*b);
        slot_write(*b, 0x4A, 0, 0);
        // Replaces the protected value 4Ah; with it the write through the window would be lost. It
        // also shows that the last value latched is the one kept.
        slot_write(*b, 0x0A, 0, 0);
        host(*b);
        page(*b, 0x41);
        b->write(SEG, 0x20, "persist", 7);
        b->out(BASE + 1, 0x91);
        b->out(BASE + 2, MODE_TARGET);
    }
    auto b = open();
    SimRegisters regs;
    ASSERT_TRUE(b->registers(BASE, regs));
    EXPECT_TRUE(regs.initialised);
    EXPECT_EQ(regs.page, 0x41 >> 2);
    EXPECT_EQ(regs.control, 0x91 | SIM_CONTROL_FIXED);
    EXPECT_EQ(regs.mode, MODE_TARGET);
    EXPECT_EQ(regs.slot[0], 0x0A);
    EXPECT_EQ(b->in(BASE), 0x41 >> 2);  // echoes without a new 88h
    char seen[8] = {};
    // Block 41h at offset 20h is card address 104020h, inside the 2 MB of a PXA.
    ASSERT_TRUE(b->card_peek(BASE, 0, 0x41 * 16384 + 0x20, seen, 7));
    EXPECT_STREQ(seen, "persist");
}

TEST_F(SimBoardTest, PowerCycleForgetsRegistersButKeepsMemory) {
    auto b = open();
    init(*b);
    slot_write(*b, 0x0A, 0, 0);
    host(*b);
    b->write(SEG, 0, "kept", 4);
    // Clears the state in the running object, with no reopening. Cards keep their data, so the
    // direct read at the end still finds "kept" while the window no longer answers.
    b->power_cycle();
    SimRegisters regs;
    ASSERT_TRUE(b->registers(BASE, regs));
    EXPECT_FALSE(regs.initialised);
    EXPECT_EQ(regs.slot[0], SLOT_OFF);
    b->out(BASE, 0x19);
    EXPECT_EQ(b->in(BASE), 0xFF);
    char seen[4];
    b->read(SEG, 0, seen, 4);  // no longer in host mode
    EXPECT_EQ(std::memcmp(seen, "\xFF\xFF\xFF\xFF", 4), 0);
    ASSERT_TRUE(b->card_peek(BASE, 0, 0, seen, 4));
    EXPECT_EQ(std::memcmp(seen, "kept", 4), 0);
}

TEST_F(SimBoardTest, UnitsShareAWindowButOnlyTheHostOneAnswers) {
    SimBench bench = sim_bench_default();
    // The copy keeps the window and the card of the default unit, so the two units differ only in
    // their ports and in what their cards hold.
    SimUnit second = bench.units[0];
    second.base = 0x310;
    bench.units.push_back(second);
    save(bench);
    auto b = open();
    for (uint16_t base : {uint16_t{0x300}, uint16_t{0x310}}) {
        // Wakes the unit, latches 0Ah into its slot 0 and goes back to page 0. Neither unit is in
        // host mode yet.
        b->out(base + 3, 0x88);
        b->out(base, 0x0A);
        b->out(base + 4, 0);
        b->out(base, 0);
    }
    ASSERT_TRUE(b->card_poke(0x300, 0, 0, "A", 1));
    ASSERT_TRUE(b->card_poke(0x310, 0, 0, "B", 1));
    char seen = 0;
    b->out(0x312, MODE_HOST);
    b->read(SEG, 0, &seen, 1);
    EXPECT_EQ(seen, 'B');
    // The first unit leaves host mode before the second enters it, so one unit at a time drives
    // the shared window.
    b->out(0x312, MODE_TARGET);
    b->out(0x302, MODE_HOST);
    b->read(SEG, 0, &seen, 1);
    EXPECT_EQ(seen, 'A');
}

TEST_F(SimBoardTest, BenchTextRoundTrips) {
    SimBench bench;
    bench.gbit_high = false;
    bench.user_on = true;
    SimUnit a;
    a.cards[0] = SimCard::PXC;
    a.cards[1] = SimCard::PXB;
    SimUnit c;
    c.base = 0x330;
    c.window = WINDOW_SEGMENT_HIGH;
    c.doubler = true;
    c.cards[1] = SimCard::PXA;
    bench.units = {a, c};
    // The first fault ends at 1FFFFFh and uses bit 7, the highest there is; the second covers the
    // single byte at address 0.
    bench.faults = {{0x300, 1, 0x100, 0x1FFFFF, 7, 1}, {0x330, 1, 0, 0, 0, 0}};
    SimBench back;
    std::string error;
    ASSERT_TRUE(sim_bench_parse(sim_bench_format(bench), back, error)) << error;
    EXPECT_EQ(back, bench);
    // Keywords and values are accepted in either case, a base may end in h, and # starts a comment
    // that runs to the end of the line.
    ASSERT_TRUE(sim_bench_parse("UNIT 310h Window dc00 slot1 pxc # comment\nuser ON\n", back, error)) << error;
    ASSERT_EQ(back.units.size(), 1u);
    EXPECT_EQ(back.units[0].base, 0x310);
    EXPECT_EQ(back.units[0].window, WINDOW_SEGMENT_HIGH);
    EXPECT_EQ(back.units[0].cards[1], SimCard::PXC);
    EXPECT_TRUE(back.user_on);
    // Tabs and CR LF separate like spaces; the last line needs no LF.
    ASSERT_TRUE(sim_bench_parse("\tunit\t320 slot0\tpxa\r\n\r\ngbit high", back, error)) << error;
    ASSERT_EQ(back.units.size(), 1u);
    EXPECT_EQ(back.units[0].base, 0x320);
    EXPECT_EQ(back.units[0].cards[0], SimCard::PXA);
    EXPECT_TRUE(back.gbit_high);
}

TEST_F(SimBoardTest, BadBenchTextIsRefusedWithItsLine) {
    struct Case {
        const char* text;
        const char* message;  // the start of the error
    };
    // Blank and comment lines count towards the line number. The limits are tested from just
    // outside: 200000h is one past the last byte of a 2 MB card, and bit 8 is one past the highest
    // bit.
    for (Case c : {Case{"unit 305\n", "line 1: unit needs a base"},
                   Case{"unit 300\nunit 300\n", "line 2: unit 300 is given twice"},
                   Case{"unit 300 window D000\n", "line 1: window must be D400 or DC00"},
                   Case{"unit 300 slot0 PXD\n", "line 1: slot0 takes PXA"},
                   Case{"unit 300 lamp on\n", "line 1: unknown unit setting \"lamp\""},
                   Case{"unit 300 doubler\n", "line 1: unit settings come in pairs"},
                   Case{"gbit up\n", "line 1: gbit takes high or low"},
                   Case{"user on\n\nuser off\n", "line 3: user is given twice"},
                   Case{"lamp on\n", "line 1: unknown entry \"lamp\""},
                   Case{"unit 300 slot0 PXA\nfault 300 1 0 10 3 1\n", "line 2: a fault names 300 slot 1"},
                   Case{"unit 300 slot0 PXA\nfault 300 0 0 200000 3 1\n", "line 2: a fault at 300 slot 0 runs past"},
                   Case{"unit 300 slot0 PXA\nfault 300 0 10 0 3 1\n", "line 2: fault range ends before it starts"},
                   Case{"unit 300 slot0 PXA\nfault 300 0 0 10 8 1\n", "line 2: fault takes"},
                   // Faults are checked against the units once every line is
                   // read, and named by their own line, not the last one.
                   Case{"unit 300 slot0 PXA\nfault 300 1 0 10 3 1\ngbit high\n\nuser on\n",
                        "line 2: a fault names 300 slot 1"},
                   Case{"fault 310 0 0 10 3 1\nfault 300 0 0 10 3 1\nunit 300 slot0 PXA\n",
                        "line 1: a fault names 310 slot 0"},
                   Case{"unit 300 slot0 PXA\nfault 300 0 0 10 3 1\n# note\nfault 300 0 0 200000 3 1\nuser on\n",
                        "line 4: a fault at 300 slot 0 runs past"},
                   Case{"\r\n\t \n# unit 300\nunit 305", "line 4: unit needs a base"},
                   Case{"unit\t300\tslot0\r\n", "line 1: unit settings come in pairs"}}) {
        // Starts as the default bench so that the last check can tell whether a refused text
        // changed anything.
        SimBench bench = sim_bench_default();
        std::string error;
        EXPECT_FALSE(sim_bench_parse(c.text, bench, error)) << c.text;
        // rfind with position 0 matches at the start only, so the wording may go on after the
        // expected part.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.text << "\n" << error;
        EXPECT_EQ(bench, sim_bench_default());
    }
}

TEST_F(SimBoardTest, BrokenSimConfStopsTheBoardWithAMessage) {
    std::ofstream(dir + "/sim.conf") << "unit 300 slot0 PXQ\n";
    SimBoard b(dir);
    EXPECT_FALSE(b.ok());
    EXPECT_NE(b.error().find("sim.conf line 1"), std::string::npos) << b.error();
    // A board that failed to open can still be called, and its ports then read FFh.
    EXPECT_EQ(b.in(BASE), 0xFF);
}

// Sets an environment variable (null: unsets it) for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied because the pointer from getenv may no longer be good after the
        // setenv below.
        if (const char* old = getenv(name)) old_ = old;
        // Kept apart from the text, so that a variable that was set but empty is restored as empty
        // and not removed.
        had_ = getenv(name) != nullptr;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

private:
    // Not copied: the name must outlive the object, as the string literals used here do.
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST_F(SimBoardTest, BenchDirectoryFollowsTheEnvironment) {
    struct Case {
        const char* sim;
        const char* state;
        const char* home;
        const char* expected;
    };
    // TALOX_SIM is used as it stands, then comes the state directory with /talox/sim added, then
    // the one under the home directory. An empty value counts as unset, and a relative state
    // directory is passed over.
    for (Case c : {Case{"/b/sim", "/s", "/h", "/b/sim"}, Case{nullptr, "/s", "/h", "/s/talox/sim"},
                   Case{"", "", "/h", "/h/.local/state/talox/sim"},
                   Case{nullptr, "relative", "/h", "/h/.local/state/talox/sim"}}) {
        // The three objects live for one round, so the process has its own environment back before
        // the next case.
        ScopedEnv sim("TALOX_SIM", c.sim), state("XDG_STATE_HOME", c.state), home("HOME", c.home);
        EXPECT_EQ(sim_dir(), c.expected);
    }
}

}  // namespace

namespace {

TEST_F(SimBoardTest, CardFileCutShortFromOutsideReadsBlankAndKeepsWorking) {
    auto b = open();
    ASSERT_TRUE(b->card_poke(BASE, 0, 0x100, "kept", 4));
    // Another process truncates the card file while the board has it open.
    ASSERT_EQ(truncate(sim_card_path(dir, BASE, 0).c_str(), 0x80), 0);
    char seen[4] = {};
    // Offset 100h lies past the cut at 80h. The lost bytes must read as FFh, and the access must
    // not bring the process down.
    ASSERT_TRUE(b->card_peek(BASE, 0, 0x100, seen, 4));
    EXPECT_EQ(std::string(seen, 4), std::string(4, '\xFF'));
    // The last four bytes of the 2 MB card, so the write succeeds only if the file is usable over
    // its full length again.
    ASSERT_TRUE(b->card_poke(BASE, 0, 0x1FFFFC, "last", 4));
    ASSERT_TRUE(b->card_peek(BASE, 0, 0x1FFFFC, seen, 4));
    EXPECT_EQ(std::string(seen, 4), "last");
}

TEST_F(SimBoardTest, RegisterFileCutShortFromOutsideLosesTheBoardNotTheProcess) {
    struct Case {
        off_t length;
        bool board_kept;  // unit 300's state (bytes 16..21) is still there
    };
    // Unit 300's state ends at byte 21. A cut at 0 or 16 therefore loses it, while 24 and 40
    // remove only what comes after it.
    for (Case c : {Case{0, false}, Case{16, false}, Case{24, true}, Case{40, true}}) {
        SCOPED_TRACE(c.length);
        auto b = open();
        init(*b);
        slot_write(*b, 0x0A, 0, 0);
        host(*b);
        ASSERT_TRUE(pattern_reads_back(*b));
        b->in(BASE + 2);  // a status read, after which the file holds the state
        // Another process truncates registers.bin while the board has it open;
        // the next status read sees it.
        ASSERT_EQ(truncate((dir + "/registers.bin").c_str(), c.length), 0);
        // A lost board does not answer, so its status reads FFh like any unanswered port.
        EXPECT_EQ(b->in(BASE + 2) != 0xFF, c.board_kept);
        SimRegisters regs;
        ASSERT_TRUE(b->registers(BASE, regs));
        EXPECT_EQ(regs.initialised, c.board_kept);
        EXPECT_EQ(pattern_reads_back(*b), c.board_kept);
        if (!c.board_kept) {
            EXPECT_EQ(b->in(BASE), 0xFF);
            // Brought up again, the board works as before.
            init(*b);
            // The slot register was lost with the rest, so waking the board is not enough to bring
            // the card back.
            slot_write(*b, 0x0A, 0, 0);
            host(*b);
        }
        EXPECT_TRUE(pattern_reads_back(*b));
        // Another status read, after which the file must have its full length of 80 bytes without
        // disturbing the board.
        b->in(BASE + 2);
        EXPECT_EQ(std::filesystem::file_size(dir + "/registers.bin"), 80u) << "made whole again";
        EXPECT_TRUE(pattern_reads_back(*b));
        b->power_cycle();
        ASSERT_TRUE(b->registers(BASE, regs));
        EXPECT_FALSE(regs.initialised);
    }
}

TEST_F(SimBoardTest, WhatTheTargetSeesReachesTheFileAtOnce) {
    auto b = open();
    // Opened before any register is written, so what it reports later must have come through the
    // shared file and not from the state at opening.
    auto other = open();  // as talox-sim would read the bench
    init(*b);
    slot_write(*b, 0x0A, 0, 0);
    host(*b);
    page(*b, 5);
    b->out(BASE + 2, MODE_TARGET);
    SimRegisters regs;
    ASSERT_TRUE(other->registers(BASE, regs));
    EXPECT_TRUE(regs.initialised);
    EXPECT_EQ(regs.mode, MODE_TARGET);
    EXPECT_EQ(regs.slot[0], 0x0A);
    // The window's paging waits for a status read.
    EXPECT_EQ(regs.page, 0);
    b->in(BASE + REG_STATUS);
    ASSERT_TRUE(other->registers(BASE, regs));
    // Block 5 is split into page value 1 and low bits 1, and the status read has now carried it to
    // the file.
    EXPECT_EQ(regs.page, 1);
    b->out(BASE + 1, static_cast<uint8_t>(b->in(BASE + 1) | 0x10));  // Reset driven low
    ASSERT_TRUE(other->registers(BASE, regs));
    // The mask picks bit 4, just set, and the two block bits. Block 5 leaves 01 there, so the
    // result is 11h.
    EXPECT_EQ(regs.control & 0x13, 0x11);
    // Nor does another block's paging reach the file at the access's end.
    host(*b);
    page(*b, 9);
    b->out(BASE + 2, MODE_TARGET);
    ASSERT_TRUE(other->registers(BASE, regs));
    EXPECT_EQ(regs.page, 1);
    EXPECT_EQ(regs.mode, MODE_TARGET);
    // Closing the board writes the paging that was still waiting: block 9 is page value 2 with low
    // bits 1.
    b.reset();
    ASSERT_TRUE(other->registers(BASE, regs));
    EXPECT_EQ(regs.page, 2);
    EXPECT_EQ(regs.control & 0x03, 0x01);
}

TEST_F(SimBoardTest, NewAndSparseCardFilesHaveTheirSpaceReserved) {
    const std::string card = sim_card_path(dir, BASE, 0);
    // Returns the bytes the file system has really set aside. st_blocks counts units of 512 bytes,
    // whereas the size, checked on the way, would be 2 MB for a sparse file too.
    const auto held = [&card] {
        struct stat info {};
        EXPECT_EQ(stat(card.c_str(), &info), 0);
        EXPECT_EQ(info.st_size, 2 << 20);
        return static_cast<int64_t>(info.st_blocks) * 512;
    };
    // The board is destroyed at the end of this statement; opening it is enough to create the card
    // file and reserve its space.
    open();
    EXPECT_GE(held(), int64_t{2} << 20) << "a new card file";
    // One of the right size with no space behind it.
    ASSERT_EQ(unlink(card.c_str()), 0);
    { std::ofstream made(card); }
    ASSERT_EQ(truncate(card.c_str(), 2 << 20), 0);
    // Confirms the starting point: if the file already had its full space here, the check after
    // the next open would prove nothing.
    ASSERT_LT(held(), int64_t{2} << 20) << "the file system made no sparse file";
    open();
    EXPECT_GE(held(), int64_t{2} << 20) << "a sparse card file";
}

TEST_F(SimBoardTest, BenchFilesThatAreNotRegularAreRefusedWithoutBlocking) {
    for (const char* name : {"sim.conf", "card-300-0.mem"}) {
        // Starts from an empty directory, so the pipe takes the place of the one file under test
        // and nothing is left from the round before.
        std::filesystem::remove_all(dir);
        ASSERT_TRUE(std::filesystem::create_directory(dir));
        // Opening a named pipe normally waits for the other end, and here there is none, so a
        // plain open would hang the test instead of failing it.
        ASSERT_EQ(mkfifo((dir + "/" + name).c_str(), 0600), 0);
        SimBoard b(dir);
        EXPECT_FALSE(b.ok()) << name;
        EXPECT_NE(b.error().find("is not a regular file."), std::string::npos) << b.error();
    }
}

TEST_F(SimBoardTest, BenchLockIsHeldByOneTaloxAtATime) {
    FileDescriptor first, second;
    std::string error;
    // A longer number left by an earlier run does not survive behind this one.
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/talox.lock") << "123456789012345\n";
    ASSERT_TRUE(sim_bench_lock(dir, first, error)) << error;
    std::ifstream kept(dir + "/talox.lock");
    // The file must hold exactly this process number and a line feed; digits left over from the
    // longer number would show here.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), std::to_string(getpid()) + "\n");
    // The lock is refused even within one process, so a second descriptor is enough to play the
    // other program. It must stay empty after the refusal.
    EXPECT_FALSE(sim_bench_lock(dir, second, error));
    EXPECT_EQ(error, "The simulated bench is in use by another Talox (process " + std::to_string(getpid()) + ").");
    EXPECT_FALSE(second);
    // The board itself does not take it: talox-sim opens the bench beside Talox.
    EXPECT_TRUE(open()->ok());
    // Closing the descriptor gives up the lock, so nothing has to be deleted before the next one
    // can take it.
    first.reset();
    EXPECT_TRUE(sim_bench_lock(dir, second, error)) << error;
}

}  // namespace
