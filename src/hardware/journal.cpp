/*
 * Records what each step overwrites in emulation memory, so that steps can be undone and redone.
 * Between journal_begin and journal_end, block_write hands each block to journal_capture, which
 * puts its old and new contents in a slot of a temporary file. Undo and redo go through replay,
 * which reads one of the two copies back and sends it through block_write again. Everything hangs
 * on one shared Journal, whose undo_count marks the border between steps to undo and steps to
 * redo.
 */
#include "hardware/journal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hardware/memory.h"
#include "hardware/registers.h"
#include "platform/system/file.h"
#include "platform/system/path.h"

namespace {

// A slot of the file holds one block's old contents, then its new ones.
constexpr uint32_t SLOT_BYTES = 2 * BLOCK_BYTES;
constexpr int STEP_CAPACITY = 1024;
constexpr size_t BLOCK_NUMBERS = 65536;

// What a block number means: a block is written back only where it was read.
struct Setup {
    uint16_t memory_kb;
    uint16_t unit_count;
    int16_t split_mode;
    uint16_t io_base[4];
    uint8_t data_width;
    int16_t display_swap;
    uint16_t last_block;
    uint16_t scope_bytes;
    uint8_t slot_config[2];
    bool operator==(const Setup&) const = default;
};

Setup setup_now() {
    const BenchSetup& bench = bench_setup();
    Setup s{};
    s.memory_kb = bench.memory_kb;
    s.unit_count = bench.unit_count;
    s.split_mode = bench.split_mode;
    std::copy(bench.io_base, bench.io_base + 4, s.io_base);
    s.data_width = bench.data_width;
    s.display_swap = bench.display_swap;
    s.last_block = last_block;
    s.scope_bytes = scope_bytes;
    // ROM or RAM mode leaves every block where it was.
    s.slot_config[0] = bench.slot_config[0] & static_cast<uint8_t>(~SLOT_WRITE_PROTECT);
    s.slot_config[1] = bench.slot_config[1] & static_cast<uint8_t>(~SLOT_WRITE_PROTECT);
    return s;
}

struct Entry {
    uint16_t block = 0;
    uint32_t length = 0;
};

struct Step {
    const char* name = "";
    uint32_t first = 0;  // its first entry (and file slot)
    uint32_t count = 0;
    bool dropped = false;
    Setup setup{};
    uint32_t runs = 0;  // target_runs before it was last written
};

// Entries and steps are rings: the steps kept are consecutive, oldest first,
// the undone ones at the end, and their entries follow each other likewise.
struct Journal {
    std::unique_ptr<File> file;
    uint32_t slots = 0;
    std::vector<Entry> entries;
    uint32_t entry_start = 0;
    uint32_t entry_count = 0;
    std::vector<Step> steps;
    int step_start = 0;
    int step_count = 0;
    int undo_count = 0;  // steps [0, undo_count) can be undone, the rest redone
    int depth = 0;
    bool replaying = false;
    const char* dropped_name = nullptr;  // the newest step dropped whole, kept to say so
    bool pushed = false;                 // the open step wrote, and is kept
    const char* pending_name = "";
    Setup pending_setup{};
    uint32_t pending_runs = 0;
    std::vector<uint32_t> block_slot;  // slot + 1 of each block in the open step
    std::unique_ptr<uint8_t[]> scratch;
};

Journal journal;

Step& step_at(int i) { return journal.steps[static_cast<size_t>((journal.step_start + i) % STEP_CAPACITY)]; }

// Takes a file slot, not a position counted from entry_start, and wraps it, so callers may pass
// first + i beyond the end.
Entry& entry_at(uint32_t slot) { return journal.entries[slot % journal.slots]; }

uint32_t steps_entries(int from, int to) {
    uint32_t n = 0;
    for (int i = from; i < to; ++i) n += step_at(i).count;
    return n;
}

void forget_blocks(const Step& step) {
    // Clears only the marks this step set. It relies on the step's count, so it must run before
    // count is reset.
    for (uint32_t i = 0; i < step.count; ++i) journal.block_slot[entry_at(step.first + i).block] = 0;
}

// Callers come here with undo_count equal to step_count and at least one step, so neither falls
// below zero. Only the ring's start moves, not its elements, so a reference to the open step stays
// valid.
void drop_oldest() {
    Step& oldest = step_at(0);
    journal.dropped_name = oldest.name;
    journal.entry_start = (journal.entry_start + oldest.count) % journal.slots;
    journal.entry_count -= oldest.count;
    journal.step_start = (journal.step_start + 1) % STEP_CAPACITY;
    --journal.step_count;
    --journal.undo_count;
}

// The open step cannot be kept whole: it stays as a name that says so.
void drop_open(Step& step) {
    forget_blocks(step);
    // The open step's entries are the newest in the ring, so lowering the count frees them. The
    // step itself stays on top, and since replay refuses it, undo cannot pass it to reach older
    // steps.
    journal.entry_count -= step.count;
    step.count = 0;
    step.dropped = true;
}

Step& open_step() { return step_at(journal.step_count - 1); }

// The open step is kept from its first write on: a step that writes nothing
// leaves the steps, and those undone, as they were.
void push_step() {
    // Cuts off the undone steps. With five steps of which two are undone, undo_count is 3, so the
    // last two go and their file slots can be used again.
    journal.step_count = journal.undo_count;
    journal.entry_count = steps_entries(0, journal.step_count);
    if (journal.step_count == STEP_CAPACITY) drop_oldest();
    Step& step = step_at(journal.step_count);
    step = Step{};
    step.name = journal.pending_name;
    step.first = (journal.entry_start + journal.entry_count) % journal.slots;
    step.setup = journal.pending_setup;
    step.runs = journal.pending_runs;
    ++journal.step_count;
    journal.undo_count = journal.step_count;
    journal.pushed = true;
}

bool write_at(uint64_t offset, const uint8_t* data, uint32_t n) {
    return journal.file->seek(offset) && journal.file->write(data, n) == static_cast<long>(n);
}

bool read_at(uint64_t offset, uint8_t* data, uint32_t n) {
    return journal.file->seek(offset) && journal.file->read(data, n) == static_cast<long>(n);
}

// Slot 3 starts at 3 x 32768 = 98304 and its new copy lies 16384 bytes further on. The product is
// taken in 64 bits so that it cannot overflow.
uint64_t slot_offset(uint32_t slot) { return uint64_t{slot % journal.slots} * SLOT_BYTES; }

bool ram_in_use() {
    for (int s = 0; s < 2; ++s)
        if (bench_setup().slot_config[s] != SLOT_OFF && bench_setup().slot_rom[s] == 0) return true;
    return false;
}

// Writes one copy of each block of the step back; half 0 the old, 1 the new.
int16_t replay(Step& step, int half, bool verify, uint32_t* failed_address) {
    // A changed setup is refused because the same block number could then mean other memory.
    if (journal.depth > 0 || step.dropped || !(step.setup == setup_now())) return 0;
    step.runs = target_runs;
    journal.replaying = true;
    int16_t result = 1;
    uint8_t* data = journal.scratch.get();
    uint8_t* back = data + BLOCK_BYTES;
    for (uint32_t i = 0; i < step.count && result == 1; ++i) {
        const Entry& e = entry_at(step.first + i);
        if (!read_at(slot_offset(step.first + i) + (half ? BLOCK_BYTES : 0), data, e.length)) {
            result = -1;
        } else {
            block_write(data, e.block, 0);
            if (verify) {
                // block_write swaps bytes in a buffer of its own, so data still holds what was
                // sent and can be compared.
                block_read(back, e.block, 0);
                if (std::memcmp(back, data, e.length) != 0) result = -1;
            }
        }
        // The loop ends at the first failure. Blocks before it stay written, but the callers leave
        // undo_count alone, so the same step can be tried again.
        if (result < 0 && failed_address) *failed_address = uint32_t{e.block} * BLOCK_BYTES;
    }
    journal.replaying = false;
    return result;
}

UndoCheck check_of(const Step& step) {
    UndoCheck check;
    check.dropped = step.dropped;
    check.setup_changed = !(step.setup == setup_now());
    check.target_may_have_written = ram_in_use() && target_runs != step.runs;
    check.blocks = step.count;
    uint32_t low = UINT32_MAX;
    uint32_t high = 0;
    for (uint32_t i = 0; i < step.count; ++i) {
        const Entry& e = entry_at(step.first + i);
        low = std::min(low, uint32_t{e.block} * BLOCK_BYTES);
        // The last byte itself, not one past it: block 2 with 16384 bytes covers 32768 to 49151.
        high = std::max(high, uint32_t{e.block} * BLOCK_BYTES + e.length - 1);
    }
    check.first_address = step.count ? low : 0;
    check.last_address = high;
    return check;
}

}  // namespace

bool journal_open(uint64_t limit) {
    journal_close();
    std::string path;
    std::unique_ptr<File> file = temp_file_create(temp_dir(), ".QOR", path);
    if (!file) return false;
    // Unnamed from now on: no path of the program's can leave it behind.
    file_delete(path);
    journal.file = std::move(file);
    // The default limit gives 2048 slots; a limit below one slot still gives one.
    journal.slots = static_cast<uint32_t>(std::max<uint64_t>(limit / SLOT_BYTES, 1));
    journal.entries.assign(journal.slots, Entry{});
    journal.steps.assign(STEP_CAPACITY, Step{});
    journal.block_slot.assign(BLOCK_NUMBERS, 0);
    journal.scratch = std::make_unique<uint8_t[]>(2 * BLOCK_BYTES);
    return true;
}

// This also resets the depth of a step still open, and its journal_end then finds nothing to
// close.
void journal_close() { journal = Journal{}; }

bool journal_active() { return journal.file != nullptr; }

void journal_begin(const char* name) {
    // An inactive journal does not count depth. The setup and run count are taken here, before the
    // step changes anything, although the step is stored only at its first write. The name is kept
    // as a pointer, so its text must outlive the step.
    if (!journal_active() || journal.depth++ > 0) return;
    journal.pending_name = name;
    journal.pending_setup = setup_now();
    journal.pending_runs = target_runs;
    journal.pushed = false;
}

void journal_end() {
    // The test for depth 0 covers a step begun before the journal was opened, whose end would
    // otherwise take depth below zero.
    if (!journal_active() || journal.depth == 0 || --journal.depth > 0) return;
    // With the marks gone, the next step saves its own old copy of the same blocks.
    if (journal.pushed) forget_blocks(open_step());
    journal.pushed = false;
}

void journal_capture(uint16_t b, uint32_t n, const uint8_t* data) {
    if (!journal_active() || journal.depth == 0 || journal.replaying) return;
    if (!journal.pushed) push_step();
    Step& step = open_step();
    if (step.dropped) return;
    // The old copy is saved once per step, while each later write replaces the new one. After
    // three writes to a block, undo brings back what stood there before the first and redo what
    // the third wrote.
    uint32_t slot = journal.block_slot[b];
    if (slot == 0) {
        while (journal.entry_count == journal.slots && journal.step_count > 1) drop_oldest();
        // Still full with no other step left to drop, so the open step alone needs more slots than
        // there are.
        if (journal.entry_count == journal.slots) {
            drop_open(step);
            return;
        }
        slot = (journal.entry_start + journal.entry_count) % journal.slots;
        uint8_t* old = journal.scratch.get();
        // block_read returns bytes after any display swap, the order data has too, so replay can
        // hand either copy to block_write.
        block_read(old, b, 0);
        if (!write_at(slot_offset(slot), old, n)) {
            drop_open(step);
            return;
        }
        // Entered only once the old copy is in the file, so a failed write leaves no entry without
        // contents.
        entry_at(slot) = Entry{b, n};
        ++journal.entry_count;
        ++step.count;
        journal.block_slot[b] = slot + 1;
    } else {
        --slot;
    }
    if (!write_at(slot_offset(slot) + BLOCK_BYTES, data, n)) drop_open(step);
}

int journal_undo_count() { return journal.undo_count; }
int journal_redo_count() { return journal.step_count - journal.undo_count; }

const char* journal_undo_name() {
    return journal.undo_count > 0 ? step_at(journal.undo_count - 1).name : journal.dropped_name;
}

const char* journal_redo_name() { return journal_redo_count() > 0 ? step_at(journal.undo_count).name : nullptr; }

UndoCheck journal_undo_check() {
    if (journal.undo_count == 0) {
        UndoCheck check;
        check.dropped = journal.dropped_name != nullptr;
        return check;
    }
    return check_of(step_at(journal.undo_count - 1));
}

UndoCheck journal_redo_check() {
    if (journal_redo_count() == 0) return UndoCheck{};
    return check_of(step_at(journal.undo_count));
}

int16_t journal_undo(bool verify, uint32_t* failed_address) {
    if (journal.undo_count == 0) return 0;
    const int16_t r = replay(step_at(journal.undo_count - 1), 0, verify, failed_address);
    // Only a complete replay moves the border; the step just undone then becomes the first to
    // redo.
    if (r == 1) --journal.undo_count;
    return r;
}

int16_t journal_redo(bool verify, uint32_t* failed_address) {
    if (journal_redo_count() == 0) return 0;
    const int16_t r = replay(step_at(journal.undo_count), 1, verify, failed_address);
    if (r == 1) ++journal.undo_count;
    return r;
}

uint64_t journal_disk_bytes() { return journal_active() ? journal.file->size() : 0; }
