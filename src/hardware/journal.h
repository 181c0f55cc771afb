#pragma once
// The undo journal: each step that changes emulation memory keeps the old and
// the new contents of the 16 KB blocks it writes, in a temporary file of a
// bounded size. block_write captures a block just before its first write in a
// step; the oldest steps are dropped when the file is full.
#include <cstdint>

constexpr uint32_t JOURNAL_DEFAULT_BYTES = 64u * 1024 * 1024;

// Opens the journal (an unnamed file in temp_dir(), bounded to limit bytes,
// at least one block's two copies). Everything it needs is taken now, so a
// step later leaves the heap as it found it. False when the file cannot be
// made; steps are then not kept.
bool journal_open(uint64_t limit = JOURNAL_DEFAULT_BYTES);
void journal_close();
bool journal_active();

// A step, named for the messages ("Load", "Edit"...). Steps nest: only the
// outermost pair counts. A step that wrote nothing is not kept; the first
// write of one forgets the steps that were undone.
void journal_begin(const char* name);
void journal_end();

// A step for the life of the object.
class JournalStep {
public:
    explicit JournalStep(const char* name) { journal_begin(name); }
    ~JournalStep() { journal_end(); }
    JournalStep(const JournalStep&) = delete;
    JournalStep& operator=(const JournalStep&) = delete;
};

// block_write's hook: block b (whole, n bytes) is about to get data.
void journal_capture(uint16_t b, uint32_t n, const uint8_t* data);

int journal_undo_count();
int journal_redo_count();
// The step Undo or Redo would take; null when there is none. With no step
// left to undo, Undo names the newest step dropped whole, if any.
const char* journal_undo_name();
const char* journal_redo_name();

// What undoing the newest step means before it is done.
struct UndoCheck {
    bool dropped = false;                  // its journal was dropped: it cannot be undone
    bool setup_changed = false;            // memory is set up differently since
    bool target_may_have_written = false;  // RAM slots, and the target ran while or since it was written
    uint32_t first_address = 0;
    uint32_t last_address = 0;
    uint32_t blocks = 0;
};
UndoCheck journal_undo_check();
UndoCheck journal_redo_check();

// Writes the old (undo) or new (redo) blocks of the step back through the
// board, verified when verify is set. 1 done, 0 nothing done (no step, dropped,
// set up differently), -1 a journal read or verify failed part way (the step
// then stays where it was). failed_address receives the block's address.
int16_t journal_undo(bool verify, uint32_t* failed_address = nullptr);
int16_t journal_redo(bool verify, uint32_t* failed_address = nullptr);

// Disk space the journal takes now, in bytes.
uint64_t journal_disk_bytes();
