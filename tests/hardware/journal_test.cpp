/*
 * Checks the undo journal over real block writes to a simulated 2 MB card. Blocks written while a
 * JournalStep is alive become one undoable step, and the tests compare card memory before and
 * after undo and redo. They also cover what makes an undo impossible or doubtful: a step dropped
 * because of the disk bound, a changed setup, or a target that may have written in between. The
 * journal must be open before the first step, and each test opens it with the bound it needs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hardware/journal.h"
#include "hardware/memory.h"
#include "hardware_fixture.h"

namespace {

constexpr uint16_t BASE = 0x300;

// i * 7 alone repeats every 256 bytes, so i >> 8 is added to tell the stretches apart. With seed
// 5, byte 0 is 5, byte 1 is 12 and byte 256 is 6.
std::vector<uint8_t> pattern(uint8_t seed, size_t n = 2 * BLOCK_BYTES) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return bytes;
}

class Journal : public HardwareTest {
protected:
    // The block size is 16 KB, so the card holds blocks 0 to 127. The scope is set last, once the
    // units can be accessed.
    void SetUp() override {
        HardwareTest::SetUp();
        open_bench(bench_of({BASE}, SimCard::PXA));
        use_units({BASE});
        slot_config[0] = 0x0A;  // 2048 KB
        slot_config[1] = SLOT_OFF;
        memory_kb = 2048;
        bring_up();
        scope_set(memory_kb);
    }
    void TearDown() override {
        journal_close();
        HardwareTest::TearDown();
    }

    std::vector<uint8_t> memory(uint32_t address, size_t n) const { return card(BASE, 0, address, n); }

    // One step writing the 32 KB area at block b (b and b + 1).
    void write_step(const char* name, uint16_t b, const std::vector<uint8_t>& data) {
        // The step lasts until this object is destroyed at the end of the function, so both writes
        // belong to it.
        JournalStep step(name);
        // The last argument picks the half: 0 writes the first 16 KB to block b, 1 writes the
        // second 16 KB to block b + 1.
        block_write(data.data(), b, 0);
        block_write(data.data(), b, 1);
    }
};

TEST_F(Journal, UndoAndRedoAcrossABlockBoundary) {
    ASSERT_TRUE(journal_open());
    const std::vector<uint8_t> before = memory(3 * BLOCK_BYTES, 2 * BLOCK_BYTES);
    const std::vector<uint8_t> after = pattern(5);
    {
        // A step opened inside another adds to the outer one, so one step named "Load" remains and
        // "inner" does not show up.
        JournalStep outer("Load");
        write_step("inner", 3, after);
        // A block written twice in a step keeps its first old contents and its last new ones.
        block_write(after.data(), 3, 0);
    }
    EXPECT_EQ(journal_undo_count(), 1);
    EXPECT_STREQ(journal_undo_name(), "Load");
    EXPECT_EQ(memory(3 * BLOCK_BYTES, 2 * BLOCK_BYTES), after);

    const UndoCheck check = journal_undo_check();
    EXPECT_FALSE(check.dropped);
    // Three writes touched two different blocks. The range runs from 3 * 16384 = 49152 to 5 *
    // 16384 - 1 = 81919.
    EXPECT_EQ(check.blocks, 2u);
    EXPECT_EQ(check.first_address, 3 * BLOCK_BYTES);
    EXPECT_EQ(check.last_address, 5 * BLOCK_BYTES - 1);

    EXPECT_EQ(journal_undo(true), 1);
    EXPECT_EQ(memory(3 * BLOCK_BYTES, 2 * BLOCK_BYTES), before);
    EXPECT_EQ(journal_undo_count(), 0);
    EXPECT_EQ(journal_redo_count(), 1);
    // The return value is the number of steps undone, so 0 means there was nothing left to undo.
    EXPECT_EQ(journal_undo(true), 0);

    EXPECT_EQ(journal_redo(true), 1);
    EXPECT_EQ(memory(3 * BLOCK_BYTES, 2 * BLOCK_BYTES), after);
    EXPECT_EQ(journal_redo(true), 0);
}

// Both steps write the same blocks, so undoing in the wrong order would leave the wrong contents.
// The empty step must not count.
TEST_F(Journal, StepsUndoNewestFirstAndANewStepForgetsRedo) {
    ASSERT_TRUE(journal_open());
    const std::vector<uint8_t> zero = memory(0, 2 * BLOCK_BYTES);
    const std::vector<uint8_t> one = pattern(1);
    const std::vector<uint8_t> two = pattern(2);
    write_step("one", 0, one);
    write_step("two", 0, two);
    { JournalStep empty("nothing"); }
    EXPECT_EQ(journal_undo_count(), 2);
    EXPECT_EQ(journal_undo(false), 1);
    EXPECT_EQ(memory(0, 2 * BLOCK_BYTES), one);
    EXPECT_EQ(journal_undo(false), 1);
    EXPECT_EQ(memory(0, 2 * BLOCK_BYTES), zero);
    EXPECT_EQ(journal_redo(false), 1);
    EXPECT_EQ(memory(0, 2 * BLOCK_BYTES), one);
    EXPECT_STREQ(journal_redo_name(), "two");

    // "two" was still waiting to be redone. The new step removes it, which leaves "one" and
    // "three" to undo.
    write_step("three", 8, two);
    EXPECT_EQ(journal_redo_count(), 0);
    EXPECT_EQ(journal_undo_count(), 2);
    EXPECT_STREQ(journal_undo_name(), "three");
}

// Each step covers two blocks with an old and a new copy, 4 * 16384 = 65536 bytes. The bound is
// 98304, so two steps do not fit and the older one goes.
TEST_F(Journal, BoundDropsTheOldestStepsAndSaysSo) {
    // Room for three blocks' two copies.
    ASSERT_TRUE(journal_open(3 * 2 * BLOCK_BYTES));
    const std::vector<uint8_t> first = pattern(1);
    const std::vector<uint8_t> second = pattern(2);
    write_step("first", 0, first);
    write_step("second", 10, second);
    EXPECT_EQ(journal_undo_count(), 1);
    EXPECT_LE(journal_disk_bytes(), 3u * 2 * BLOCK_BYTES);

    EXPECT_EQ(journal_undo(false), 1);
    EXPECT_NE(memory(10 * BLOCK_BYTES, 2 * BLOCK_BYTES), second);
    // The first step's journal is gone: nothing of it is written.
    EXPECT_TRUE(journal_undo_check().dropped);
    // The dropped step keeps its name so that the user can be told of it, but undoing it returns 0
    // and leaves its data on the card.
    EXPECT_STREQ(journal_undo_name(), "first");
    EXPECT_EQ(journal_undo(false), 0);
    EXPECT_EQ(memory(0, 2 * BLOCK_BYTES), first);
}

// Six blocks with two copies each need 196608 bytes against a bound of 32768. The step is not kept
// in part: it still stands as the one to undo, but with no blocks, so nothing is written back.
TEST_F(Journal, AStepLargerThanTheBoundIsDroppedWhole) {
    ASSERT_TRUE(journal_open(2 * BLOCK_BYTES));
    const std::vector<uint8_t> data = pattern(9);
    write_step("small", 20, data);
    {
        JournalStep step("big");
        for (uint16_t b = 0; b < 6; b = static_cast<uint16_t>(b + 2)) {
            block_write(data.data(), b, 0);
            block_write(data.data(), b, 1);
        }
    }
    EXPECT_EQ(journal_undo_count(), 1);
    const UndoCheck check = journal_undo_check();
    EXPECT_TRUE(check.dropped);
    EXPECT_EQ(check.blocks, 0u);
    EXPECT_EQ(journal_undo(false), 0);
    EXPECT_EQ(memory(0, 2 * BLOCK_BYTES), data);
    EXPECT_LE(journal_disk_bytes(), 2u * BLOCK_BYTES);
}

TEST_F(Journal, ASetupChangeRefusesTheUndo) {
    ASSERT_TRUE(journal_open());
    write_step("one", 0, pattern(3));
    // The swap changes how blocks reach the card, so old contents written back under it would land
    // differently. Setting it back makes the undo possible again.
    display_swap = 1;
    settings_to_bench();
    EXPECT_TRUE(journal_undo_check().setup_changed);
    EXPECT_EQ(journal_undo(false), 0);
    display_swap = 0;
    // The mode of a slot moves no block.
    slot_config[0] |= SLOT_WRITE_PROTECT;
    settings_to_bench();
    EXPECT_FALSE(journal_undo_check().setup_changed);
    slot_config[0] &= static_cast<uint8_t>(~SLOT_WRITE_PROTECT);
    settings_to_bench();
    EXPECT_EQ(journal_undo(false), 1);
}

// The warning comes only for a RAM slot whose target is not held in reset. It is only a warning:
// the undo goes through in each case.
TEST_F(Journal, RamWrittenByTheTargetIsToldOfOnlyWhenItRan) {
    struct Case {
        int16_t rom;
        int16_t reset_low;  // Out: Reset holds the target
        bool told;
    };
    // The target has the memory between the accesses of the step itself.
    const Case cases[] = {{1, 0, false}, {0, 0, true}, {0, 1, false}};
    ASSERT_TRUE(journal_open());
    for (const Case& c : cases) {
        // Tells the cases apart in a failure: 10 is ROM, 0 is running RAM, 1 is RAM held in reset.
        SCOPED_TRACE(c.rom * 10 + c.reset_low);
        slot_rom[0] = c.rom;
        out_reset[0] = c.reset_low;
        settings_to_bench();
        write_step("one", 0, pattern(4));
        EXPECT_EQ(journal_undo_check().target_may_have_written, c.told);
        EXPECT_EQ(journal_undo(false), 1);
    }
}

// Opening a step does not discard the redo, nor does reading inside it; only a write would.
TEST_F(Journal, AStepThatWritesNothingKeepsRedo) {
    ASSERT_TRUE(journal_open());
    write_step("one", 0, pattern(4));
    ASSERT_EQ(journal_undo(false), 1);
    {
        JournalStep nothing("Edit");
        std::vector<uint8_t> look(BLOCK_BYTES);
        block_read(look.data(), 0, 0);
    }
    EXPECT_EQ(journal_redo_count(), 1);
    EXPECT_EQ(journal_redo(false), 1);
}

// A write outside a step reaches the card but leaves no trace in the journal, so there is no name
// to give and nothing on disk.
TEST_F(Journal, NoStepNoCapture) {
    ASSERT_TRUE(journal_open());
    const std::vector<uint8_t> data = pattern(6);
    block_write(data.data(), 0, 0);
    EXPECT_EQ(journal_undo_count(), 0);
    EXPECT_EQ(journal_disk_bytes(), 0u);
    EXPECT_EQ(journal_undo_name(), nullptr);
}

}  // namespace
