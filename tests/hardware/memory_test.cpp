/*
 * Checks how blocks travel between a caller's buffer and the cards, and how the view and search
 * pages sit on top of that. Block writes and reads are compared with the card's contents seen
 * directly through the simulator, for one unit, stacked units and interleaved units. The port and
 * window traces show that nothing is accessed when nothing should be. Settings are globals, so
 * after a change they need settings_to_bench, and scope_set has to follow bring-up because it
 * reads the first blocks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hardware/memory.h"
#include "hardware_fixture.h"

namespace {

// A 32 KB area as block_write and block_read take it.
std::vector<uint8_t> area(uint8_t seed) {
    std::vector<uint8_t> bytes(2 * BLOCK_BYTES);
    // i * 13 repeats every 256 bytes; i >> 9 makes the two halves differ. Byte 0 is the seed and
    // byte 16384 is the seed plus 32, so a mix-up of the halves shows.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 9));
    return bytes;
}

class Memory : public HardwareTest {
protected:
    // Units with a PXA card in slot 0 holding kb_per_unit (a power of two, in RAM mode).
    void units(std::vector<uint16_t> bases, uint16_t kb_per_unit, SimCard card = SimCard::PXA) {
        open_bench(bench_of(bases, card));
        use_units(bases);
        // Finds the first code whose 2 KB << code reaches the size: 2 KB gives 0, 64 KB gives 5.
        uint8_t code = 0;
        while ((2u << code) < kb_per_unit) ++code;
        slot_config[0] = code;
        slot_config[1] = SLOT_OFF;
        // The setting is the total over the units, while the slot code above is for one unit.
        memory_kb = static_cast<uint16_t>(kb_per_unit * bases.size());
        bring_up();
        scope_set(memory_kb);
    }

    // Adds up the bytes moved through the memory window in one direction since the trace was last
    // cleared.
    size_t window_bytes(bool write) const {
        size_t n = 0;
        for (const SimWindowAccess& a : sim_->window_trace())
            if (a.write == write) n += a.count;
        return n;
    }
};

// The third argument picks the half of the buffer and with it the next block: half 0 goes to block
// 5, half 1 to block 6. After the transfers the target must have the memory back.
TEST_F(Memory, OneUnitBlockIsThePage) {
    units({0x300}, 128);
    std::vector<uint8_t> data = area(1);
    block_write(data.data(), 5, 0);
    EXPECT_EQ(card(0x300, 0, 5 * BLOCK_BYTES, BLOCK_BYTES),
              std::vector<uint8_t>(data.begin(), data.begin() + BLOCK_BYTES));
    block_write(data.data(), 5, 1);
    EXPECT_EQ(card(0x300, 0, 6 * BLOCK_BYTES, BLOCK_BYTES),
              std::vector<uint8_t>(data.begin() + BLOCK_BYTES, data.end()));

    std::vector<uint8_t> back(2 * BLOCK_BYTES, 0);
    block_read(back.data(), 5, 0);
    block_read(back.data(), 5, 1);
    EXPECT_EQ(back, data);
    EXPECT_EQ(regs(0x300).mode, MODE_TARGET);
}

// Two units of 64 KB give 8 blocks, 4 in each. The shift gives the unit and the mask the page:
// block 5 is unit 5 >> 2 = 1, page 5 & 3 = 1.
TEST_F(Memory, TwoUnitsStacked) {
    units({0x300, 0x310}, 64);
    EXPECT_EQ(last_block, 7);
    EXPECT_EQ(unit_block_mask, 3);
    EXPECT_EQ(unit_block_shift, 2);
    std::vector<uint8_t> data(2 * BLOCK_BYTES);
    for (uint16_t b = 0; b < 8; ++b) {
        // Each block is filled with a value of its own, so a block on the wrong unit or page is
        // noticed.
        std::memset(data.data(), 0x10 + b, BLOCK_BYTES);
        block_write(data.data(), b, 0);
    }
    for (uint16_t b = 0; b < 8; ++b) {
        uint16_t base = b < 4 ? 0x300 : 0x310;
        uint32_t page = b & 3;
        EXPECT_EQ(card(0x300 == base ? 0x300 : 0x310, 0, page * BLOCK_BYTES, 4),
                  std::vector<uint8_t>(4, static_cast<uint8_t>(0x10 + b)))
            << "block " << b;
    }
}

// After a card change only the unit accessed next takes the window; the
// other unit sharing it must not see that unit's writes.
TEST_F(Memory, CardChangeLeavesNoUnitAnsweringTheWindow) {
    units({0x300, 0x310}, 64);
    std::vector<uint8_t> other(16, 0xA5);
    // The marker lies at the same page and offset of the second unit that the write below uses on
    // the first. If both units answered the window, the marker would be overwritten.
    card_fill(0x310, 0, 0, other);
    cards_power(CARDS_FOR_CHANGE, SETTLE_NO_WAIT);
    cards_power(CARDS_FOR_USE, SETTLE_WAIT);
    std::vector<uint8_t> data = area(3);
    block_write(data.data(), 0, 0);
    EXPECT_EQ(card(0x300, 0, 0, 16), std::vector<uint8_t>(data.begin(), data.begin() + 16));
    EXPECT_EQ(card(0x310, 0, 0, 16), other);
    EXPECT_EQ(regs(0x310).mode, MODE_TARGET);
}

struct InterleaveCase {
    const char* name;
    uint8_t width;
    int units;
    // Bytes 00 01 02 03 ... at emulation address 0: the first bytes each unit holds.
    std::vector<std::vector<uint8_t>> unit_bytes;
};

void PrintTo(const InterleaveCase& c, std::ostream* os) {
    *os << c.name << ": " << int(c.width) << "-bit on " << c.units << " units";
}

class Interleaved : public Memory, public ::testing::WithParamInterface<InterleaveCase> {};

TEST_P(Interleaved, LanesGoToTheirUnits) {
    const InterleaveCase& c = GetParam();
    std::vector<uint16_t> bases;
    for (int u = 0; u < c.units; ++u) bases.push_back(static_cast<uint16_t>(0x300 + 0x10 * u));
    // Width and split mode are set before units(), which carries them to the bench and brings the
    // units up with them.
    data_width = c.width;
    split_mode = 1;
    units(bases, 64);
    std::vector<uint8_t> data(2 * BLOCK_BYTES);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    block_write(data.data(), 0, 0);
    // Four units at 16 bits take one word each in turn: unit 0 gets bytes 00 01, unit 3 gets 06
    // 07, and unit 0 goes on with 08.
    for (int u = 0; u < c.units; ++u) EXPECT_EQ(card(bases[u], 0, 0, c.unit_bytes[u].size()), c.unit_bytes[u]) << u;

    std::vector<uint8_t> back(2 * BLOCK_BYTES, 0);
    block_read(back.data(), 0, 0);
    // Only block 0 was read, so only the first half of the buffer is compared.
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + BLOCK_BYTES, data.begin()));

    // The next block continues in the same page of every unit, one lane further on.
    std::vector<uint8_t> second(2 * BLOCK_BYTES, 0x77);
    block_write(second.data(), 1, 0);
    // A block fills 8192 bytes on each of two units, or 4096 on each of four. Block 1 starts at
    // that offset and must leave block 0 before it alone.
    uint32_t lane = BLOCK_BYTES / c.units;
    for (int u = 0; u < c.units; ++u) {
        EXPECT_EQ(card(bases[u], 0, lane, 2), std::vector<uint8_t>(2, 0x77)) << u;
        EXPECT_EQ(card(bases[u], 0, 0, c.unit_bytes[u].size()), c.unit_bytes[u]) << u;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arrangements, Interleaved,
    ::testing::Values(InterleaveCase{"Two8", 8, 2, {{0x00, 0x02}, {0x01, 0x03}}},
                      InterleaveCase{"Two16", 16, 2, {{0x00, 0x01, 0x04, 0x05}, {0x02, 0x03, 0x06, 0x07}}},
                      InterleaveCase{"Four8", 8, 4, {{0x00, 0x04}, {0x01, 0x05}, {0x02, 0x06}, {0x03, 0x07}}},
                      InterleaveCase{"Four16",
                                     16,
                                     4,
                                     {{0x00, 0x01, 0x08}, {0x02, 0x03, 0x0A}, {0x04, 0x05, 0x0C}, {0x06, 0x07, 0x0E}}}),
    [](const ::testing::TestParamInfo<InterleaveCase>& info) { return std::string(info.param.name); });

// With a scope under 16 KB every lane must still start where the lane rules put it.
TEST_F(Memory, InterleavedShortScopeKeepsEveryLane) {
    split_mode = 1;
    units({0x300, 0x310}, 2);
    // 2 KB on each of two units makes a scope of 4096 bytes.
    EXPECT_EQ(scope_bytes, 4096);
    std::vector<uint8_t> data = area(3);
    block_write(data.data(), 0, 0);
    // In the split buffer lane 1 starts at 8192 even though only 2048 bytes of it are moved. Unit
    // 1 must hold the odd bytes: its byte i is data[2 * i + 1].
    std::vector<uint8_t> unit1 = card(0x310, 0, 0, 2048);
    // ASSERT ends the test at the first wrong byte instead of reporting up to 2048 of them.
    for (uint32_t i = 0; i < 2048; ++i) ASSERT_EQ(unit1[i], data[2 * i + 1]) << i;
    std::vector<uint8_t> back(2 * BLOCK_BYTES, 0);
    block_read(back.data(), 0, 0);
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 4096, data.begin()));
    // Nothing past the scope is written into the caller's area.
    EXPECT_TRUE(std::all_of(back.begin() + 4096, back.end(), [](uint8_t v) { return v == 0; }));
}

struct ScopeCase {
    const char* name;
    uint16_t units;
    uint16_t memory_kb;
    int16_t rom_range_only;
    uint16_t max_kb;
    uint16_t last_block;
    uint16_t scope_bytes;
    uint16_t mask;
    uint8_t shift;
};

void PrintTo(const ScopeCase& c, std::ostream* os) {
    *os << c.name << ": " << c.units << " units, " << c.memory_kb << " KB"
        << (c.rom_range_only ? ", ROM range only" : "");
}

class Scope : public Memory, public ::testing::WithParamInterface<ScopeCase> {};

// scope_set works out the block limits from the settings and also starts the view and search
// afresh. The values set before the call are there to be cleared.
TEST_P(Scope, Values) {
    const ScopeCase& c = GetParam();
    unit_count = c.units;
    memory_kb = c.memory_kb;
    rom_range_only = c.rom_range_only;
    settings_to_bench();
    view_block = 9;
    dirty_low = dirty_high = 1;
    search_kind = 2;
    search_length = 3;
    search_block = 4;
    search_found = 1;
    search_pattern[0] = 'A';
    search_offset = 77;
    scope_set(memory_kb);
    EXPECT_EQ(max_kb, c.max_kb);
    EXPECT_EQ(last_block, c.last_block);
    EXPECT_EQ(scope_bytes, c.scope_bytes);
    // With a single unit there is no unit to pick from a block number, so mask and shift are not
    // compared.
    if (c.units > 1) {
        EXPECT_EQ(unit_block_mask, c.mask);
        EXPECT_EQ(unit_block_shift, c.shift);
    }
    EXPECT_EQ(view_block, 0);
    EXPECT_EQ(dirty_low, 0);
    EXPECT_EQ(dirty_high, 0);
    EXPECT_EQ(search_kind, 0);
    EXPECT_EQ(search_length, 0);
    EXPECT_EQ(search_block, 0);
    EXPECT_EQ(search_found, 0);
    EXPECT_EQ(search_pattern[0], 0);
    // The offset is left alone here; search_pages_start is what resets it.
    EXPECT_EQ(search_offset, 77);
}

// last_block is the size in 16 KB blocks less one, and scope_bytes stops at two blocks. FourBig
// has 32768 / 16 = 2048 blocks, so the last is 2047, and 512 per unit give mask 511 and shift 9.
// With rom_range_only off the full range counts instead of memory_kb: 8192 / 16 - 1 = 511.
// ThreeFull shows that mask and shift still come from memory_kb, 64 KB or 4 blocks per unit.
INSTANTIATE_TEST_SUITE_P(Sizes, Scope,
                         ::testing::Values(ScopeCase{"TwoK", 1, 2, 1, 8192, 0, 2048, 0, 0},
                                           ScopeCase{"SixteenK", 1, 16, 1, 8192, 0, 16384, 0, 0},
                                           ScopeCase{"ThirtyTwoK", 1, 32, 1, 8192, 1, 32768, 0, 0},
                                           ScopeCase{"FullOneUnit", 1, 2, 0, 8192, 511, 32768, 0, 0},
                                           ScopeCase{"TwoStacked", 2, 128, 1, 16384, 7, 32768, 3, 2},
                                           ScopeCase{"FourBig", 4, 32768, 1, 32768, 2047, 32768, 511, 9},
                                           ScopeCase{"ThreeFull", 3, 192, 0, 24576, 1535, 32768, 3, 2}),
                         [](const ::testing::TestParamInfo<ScopeCase>& info) { return std::string(info.param.name); });

TEST_F(Memory, ScopeSetLoadsTheFirstTwoBlocks) {
    units({0x300}, 64);
    std::vector<uint8_t> data = area(9);
    block_write(data.data(), 0, 0);
    block_write(data.data(), 0, 1);
    // Cleared so that the comparison cannot pass on what the pages held before.
    std::memset(view_pages, 0, 2 * BLOCK_BYTES);
    scope_set(memory_kb);
    EXPECT_EQ(std::memcmp(view_pages, data.data(), data.size()), 0);
}

// Half 1 of block 0 means block 1, which lies past the last block, so neither a port nor the
// window is touched. Half 0 moves just the 2048 bytes of the scope, and the buffer beyond them
// stays as it was.
TEST_F(Memory, TwoKScopeMovesOnly2048Bytes) {
    units({0x300}, 2);
    EXPECT_EQ(last_block, 0);
    EXPECT_EQ(scope_bytes, 2048);
    std::vector<uint8_t> data = area(5);
    sim_->clear_trace();
    block_write(data.data(), 0, 1);
    std::vector<uint8_t> back(2 * BLOCK_BYTES, 0);
    block_read(back.data(), 0, 1);
    EXPECT_TRUE(sim_->trace().empty());
    EXPECT_TRUE(sim_->window_trace().empty());

    block_write(data.data(), 0, 0);
    block_read(back.data(), 0, 0);
    EXPECT_EQ(window_bytes(true), 2048u);
    EXPECT_EQ(window_bytes(false), 2048u);
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 2048, data.begin()));
    EXPECT_EQ(back[2048], 0);
}

// Blocks 0 and 1 already fill both halves, so there is nowhere to move. The edits are not written
// back either: dirty_low stays set until something flushes it.
TEST_F(Memory, ThirtyTwoKScopeNeverMovesThePages) {
    units({0x300}, 32);
    EXPECT_EQ(last_block, 1);
    dirty_low = dirty_high = 1;
    sim_->clear_trace();
    pages_move(1);
    pages_move(0);
    EXPECT_TRUE(sim_->trace().empty());
    EXPECT_EQ(view_block, 0);
    EXPECT_EQ(dirty_low, 1);
}

// Block b is filled with A0h + b, so one byte tells which block a half holds. The fill goes
// straight to the card after scope_set has loaded the view, so a test must load or move the pages
// before it trusts shown().
class ViewPages : public Memory {
protected:
    void SetUp() override {
        Memory::SetUp();
        units({0x300}, 128);  // blocks 0..7
        std::vector<uint8_t> block(BLOCK_BYTES);
        for (uint16_t b = 0; b < 8; ++b) {
            std::memset(block.data(), 0xA0 + b, BLOCK_BYTES);
            card_fill(0x300, 0, b * BLOCK_BYTES, block);
        }
    }
    uint8_t shown(int half) const { return view_pages[half * BLOCK_BYTES + 100]; }
    uint8_t stored(uint16_t b) const { return card(0x300, 0, b * BLOCK_BYTES + 100, 1)[0]; }
};

// The view holds two blocks, so the highest start is last_block - 1 = 6. A number far past the end
// stops there too.
TEST_F(ViewPages, MoveToTheLastBlockShowsTheLastTwo) {
    pages_move(7);
    EXPECT_EQ(view_block, 6);
    EXPECT_EQ(shown(0), 0xA6);
    EXPECT_EQ(shown(1), 0xA7);
    pages_move(900);
    EXPECT_EQ(view_block, 6);
}

// From block 2 to 3, the edited block 2 is written back, block 3 slides from the second half to
// the first, and only block 4 is read. Loading both halves anew would move twice as much.
TEST_F(ViewPages, OneBlockUpWritesOneAndReadsOne) {
    pages_load(2);
    view_pages[100] = 0x11;
    dirty_low = 1;
    sim_->clear_trace();
    pages_move(3);
    ASSERT_EQ(sim_->window_trace().size(), 2u);
    EXPECT_EQ(window_bytes(true), BLOCK_BYTES);
    EXPECT_EQ(window_bytes(false), BLOCK_BYTES);
    EXPECT_EQ(stored(2), 0x11);
    EXPECT_EQ(view_block, 3);
    EXPECT_EQ(shown(0), 0xA3);
    EXPECT_EQ(shown(1), 0xA4);
    EXPECT_EQ(dirty_low, 0);
    EXPECT_EQ(dirty_high, 0);
}

// The other direction: block 4 leaves the view and is written, block 3 slides to the second half
// and block 2 is read. The dirty mark has to move along with block 3, or its edit would be lost at
// the next flush.
TEST_F(ViewPages, OneBlockDownKeepsTheEditsOfTheFirstHalf) {
    pages_load(3);
    view_pages[100] = 0x22;
    view_pages[BLOCK_BYTES + 100] = 0x33;
    dirty_low = dirty_high = 1;
    sim_->clear_trace();
    pages_move(2);
    EXPECT_EQ(sim_->window_trace().size(), 2u);
    EXPECT_EQ(stored(4), 0x33);
    EXPECT_EQ(stored(3), 0xA3);  // still only in the view
    EXPECT_EQ(view_block, 2);
    EXPECT_EQ(shown(0), 0xA2);
    EXPECT_EQ(shown(1), 0x22);
    EXPECT_EQ(dirty_low, 0);
    EXPECT_EQ(dirty_high, 1);
    pages_flush();
    EXPECT_EQ(stored(3), 0x22);
    EXPECT_EQ(dirty_high, 0);
    sim_->clear_trace();
    // Nothing is dirty after the first flush, so the second must not touch the card.
    pages_flush();
    EXPECT_TRUE(sim_->window_trace().empty());
}

// No block of the old view is in the new one, so both edited halves are written back before blocks
// 5 and 6 replace them.
TEST_F(ViewPages, FarMoveWritesBackBothHalvesAndReloads) {
    pages_load(0);
    view_pages[100] = 0x44;
    view_pages[BLOCK_BYTES + 100] = 0x55;
    dirty_low = dirty_high = 1;
    pages_move(5);
    EXPECT_EQ(stored(0), 0x44);
    EXPECT_EQ(stored(1), 0x55);
    EXPECT_EQ(view_block, 5);
    EXPECT_EQ(shown(0), 0xA5);
    EXPECT_EQ(shown(1), 0xA6);
}

// The second half holds the block after search_block, so stepping on by one makes the old second
// half the new first. Starting also sets the offset back to 0.
TEST_F(ViewPages, SearchPagesReadAheadByOneBlock) {
    search_offset = 99;
    search_pages_start();
    EXPECT_EQ(search_block, 0);
    EXPECT_EQ(search_offset, 0);
    EXPECT_EQ(search_pages[100], 0xA0);
    EXPECT_EQ(search_pages[BLOCK_BYTES + 100], 0xA1);
    search_pages_next();
    EXPECT_EQ(search_block, 1);
    EXPECT_EQ(search_pages[100], 0xA1);
    EXPECT_EQ(search_pages[BLOCK_BYTES + 100], 0xA2);
}

// The bytes change places in pairs on the way to the card, 12 34 becoming 34 12, and change back
// on reading. The caller's buffer must not be swapped in place, since the caller may go on using
// it.
TEST_F(Memory, SwapExchangesOnTheWayAndLeavesTheCallersBuffer) {
    units({0x300}, 64);
    display_swap = 1;
    settings_to_bench();
    std::vector<uint8_t> data(2 * BLOCK_BYTES, 0);
    data[0] = 0x12;
    data[1] = 0x34;
    block_write(data.data(), 0, 0);
    EXPECT_EQ(data[0], 0x12);
    EXPECT_EQ(data[1], 0x34);
    EXPECT_EQ(card(0x300, 0, 0, 2), (std::vector<uint8_t>{0x34, 0x12}));
    std::vector<uint8_t> back(2 * BLOCK_BYTES, 0);
    block_read(back.data(), 0, 0);
    EXPECT_EQ(back[0], 0x12);
    EXPECT_EQ(back[1], 0x34);
}

// The swap comes before the split: 00 01 02 03 becomes 01 00 03 02, and the lanes then take 01 03
// and 00 02. Splitting first would give the first unit 02 00.
TEST_F(Memory, SwapWithInterleavedUnits) {
    split_mode = 1;
    units({0x300, 0x310}, 64);
    display_swap = 1;
    settings_to_bench();
    std::vector<uint8_t> data(2 * BLOCK_BYTES, 0);
    for (int i = 0; i < 4; ++i) data[i] = static_cast<uint8_t>(i);
    block_write(data.data(), 0, 0);
    EXPECT_EQ(card(0x300, 0, 0, 2), (std::vector<uint8_t>{0x01, 0x03}));
    EXPECT_EQ(card(0x310, 0, 0, 2), (std::vector<uint8_t>{0x00, 0x02}));
    std::vector<uint8_t> back(2 * BLOCK_BYTES, 0);
    block_read(back.data(), 0, 0);
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + BLOCK_BYTES, data.begin()));
}

TEST_F(Memory, RomSlotIsWriteEnabledOnlyAroundTheCopy) {
    units({0x300}, 64);
    slot_config[0] = static_cast<uint8_t>(SLOT_WRITE_PROTECT | slot_config[0]);
    settings_to_bench();
    // Latches the protected slot byte in the unit, so that the plain write below meets a protected
    // slot.
    units_configure(SLOTS_AS_DETECTED);
    ASSERT_EQ(regs(0x300).slot[0], slot_config[0]);

    // A plain host write does not get through the protection.
    std::vector<uint8_t> before = card(0x300, 0, 0, 4);
    uint8_t pattern[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    // The same steps as a normal access, but without lifting the protection. It shows that the
    // later success is block_write's doing.
    access_begin(0);
    page_select(0, 0);
    window_write(window_addr.segment, 0, pattern, 4);
    access_end(0);
    ASSERT_EQ(card(0x300, 0, 0, 4), before);

    std::vector<uint8_t> data = area(7);
    sim_->clear_trace();
    block_write(data.data(), 0, 0);
    EXPECT_EQ(card(0x300, 0, 0, BLOCK_BYTES), std::vector<uint8_t>(data.begin(), data.begin() + BLOCK_BYTES));
    EXPECT_EQ(regs(0x300).slot[0], slot_config[0]);
    EXPECT_EQ(regs(0x300).slot[1], SLOT_OFF);
    // Slot 1 is off, so it is never latched with a write-enabled byte.
    EXPECT_EQ(count_out(0x300, SLOT_OFF & static_cast<uint8_t>(~SLOT_WRITE_PROTECT)), 0u);
    // Protection is lifted once for the copy, and the register check above shows that the
    // protected byte is back afterwards.
    EXPECT_EQ(count_out(0x300, slot_config[0] & static_cast<uint8_t>(~SLOT_WRITE_PROTECT)), 1u);
}

TEST_F(Memory, BlocksOfAMissingFourthUnitTouchNoPort) {
    units({0x300, 0x310, 0x320}, 64);
    // With the ROM range off the scope covers the full range of three units, so blocks 12 to 15
    // are valid numbers. By the shift they belong to unit 12 >> 2 = 3, which is not there.
    rom_range_only = 0;
    settings_to_bench();
    scope_set(memory_kb);
    ASSERT_EQ(unit_block_shift, 2);
    ASSERT_GT(last_block, 15);
    std::vector<uint8_t> data = area(2);
    sim_->clear_trace();
    block_write(data.data(), 12, 0);
    std::vector<uint8_t> back(2 * BLOCK_BYTES, 0);
    block_read(back.data(), 12, 0);
    // Half 1 of block 14 is block 15, still the fourth unit. The two reads together fill the whole
    // buffer, which must come back as FFh.
    block_read(back.data(), 14, 1);
    EXPECT_TRUE(sim_->trace().empty());
    EXPECT_TRUE(sim_->window_trace().empty());
    EXPECT_TRUE(std::all_of(back.begin(), back.end(), [](uint8_t v) { return v == 0xFF; }));

    // Block 8 is the third unit's first page.
    block_write(data.data(), 8, 0);
    EXPECT_EQ(card(0x320, 0, 0, 16), std::vector<uint8_t>(data.begin(), data.begin() + 16));
}

// The bench still has its unit, but the count is 0, so no access may go out. The view is filled
// with FFh instead of keeping old contents.
TEST_F(Memory, NoUnitsTouchNoPort) {
    units({0x300}, 64);
    unit_count = 0;
    settings_to_bench();
    std::vector<uint8_t> data = area(4);
    sim_->clear_trace();
    block_write(data.data(), 0, 0);
    scope_set(64);
    pages_move(3);
    pages_flush();
    EXPECT_TRUE(sim_->trace().empty());
    EXPECT_TRUE(sim_->window_trace().empty());
    EXPECT_EQ(view_pages[0], 0xFF);
}

// Block 100 starts at 1638400, well inside the 2 MB card. After the bench is reopened, both halves
// must still be found on the card.
TEST_F(Memory, ContentsSurviveIntoTheNextRun) {
    units({0x300}, 2048);
    std::vector<uint8_t> data = area(8);
    block_write(data.data(), 100, 0);
    block_write(data.data(), 100, 1);
    reopen();
    std::vector<uint8_t> back(2 * BLOCK_BYTES, 0);
    block_read(back.data(), 100, 0);
    block_read(back.data(), 100, 1);
    EXPECT_EQ(back, data);
}

}  // namespace
