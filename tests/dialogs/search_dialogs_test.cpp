/*
 * Exercises Find Hex, Find Ascii, Search Again and Go To on a view over simulated memory. A test
 * places bytes, queues the keys, including the answer to an expected box, and then calls
 * search_command, which returns the line to show within the loaded pages, or -1. The match address
 * follows from view_block, that line and the edit column. A tick handler notes boxes while they
 * are up, and the window trace tells how much memory a search read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/search_dialogs.h"
#include "dialogs/view_fixture.h"
#include "platform/terminal/keys.h"
#include "state/settings.h"
#include "state/work_block.h"

namespace {

class Search : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        tick_handler_set([this] {
            for (const char* text : {"Not found.", "Out of range.", " Go To "})
                if (screen_contains(text)) seen_.push_back(text);
        });
    }

    // A blank bench of kb with these bytes placed.
    void memory(uint16_t kb, std::vector<std::pair<uint32_t, std::vector<uint8_t>>> placed) {
        bench(kb);
        std::vector<uint8_t> zeros(BLOCK_BYTES, 0);
        // Zeros first, then the placed bytes, and the reload last so that the view does not keep
        // the old contents.
        for (uint32_t a = 0; a < kb * 1024u; a += BLOCK_BYTES) poke(a, zeros);
        for (auto& [addr, bytes] : placed) poke(addr, bytes);
        reload();
    }

    // Types text into the dialog's field and ends it with Enter.
    int32_t command(int16_t item, const std::string& text = "") {
        type(text);
        keys({KEY_ENTER});
        return search_command(view_, item);
    }
    // The same, for a search that ends in "Not found." (answered after a pause).
    int32_t command_not_found(int16_t item, const std::string& text) {
        type(text);
        keys({KEY_ENTER});
        // The pause holds back the Enter for the box until the search has run; a key typed ahead
        // would be dropped by its Esc poll.
        pause(100);
        keys({KEY_ENTER});
        return search_command(view_, item);
    }

    bool seen(const std::string& text) const {
        for (const std::string& s : seen_)
            if (s == text) return true;
        return false;
    }

    // Sums the reads since the last clear_trace. Call clear_trace after memory, so that filling
    // and loading are not counted.
    size_t bytes_read() const {
        size_t n = 0;
        for (const SimWindowAccess& a : sim_->window_trace())
            if (!a.write) n += a.count;
        return n;
    }

    std::vector<std::string> seen_;
};

const std::vector<uint8_t> DEADBEEF = {0xDE, 0xAD, 0xBE, 0xEF};

struct FoundCase {
    const char* name;
    uint32_t at;
    uint16_t want_block;
    int32_t want_record;
};

TEST_F(Search, FindHexPositionsTheViewOnTheMatch) {
    const FoundCase cases[] = {
        {"inside the first pages", 0x5003, 1, 0x500 - 1024},
        {"across the first block boundary", 0x3FFE, 0, 0x3FF},
        {"across a later block boundary", 0xBFFE, 2, 0xBFF - 2048},
        {"a line below 32 keeps the block before", 0x4010, 0, 0x401},
        {"the last bytes of the scope", 0x1FFFC, 6, 0x1FFF - 6 * 1024},
        {"the first byte", 0, 0, 0},
        {"the first two bytes in two 16-byte lanes", 0x500F, 1, 0x500 - 1024},
    };
    for (const FoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        memory(128, {{c.at, DEADBEEF}});
        edit_side(view_) = 1;
        EXPECT_EQ(command(SEARCH_FIND_HEX, "DEADBEEF"), c.want_record);
        EXPECT_EQ(view_block, c.want_block);
        EXPECT_EQ(search_found, 1);
        EXPECT_EQ(edit_side(view_), 0) << "a hex search edits the hex side";
        EXPECT_EQ(edit_column(view_), 2 * (c.at & 15));
        EXPECT_EQ(hex_history, "DEADBEEF");
        // Reads the match out of the loaded pages, which must hold it in one piece even where it
        // crosses a block boundary.
        EXPECT_EQ(std::vector<uint8_t>(view_pages + c.want_record * 16 + (c.at & 15),
                                       view_pages + c.want_record * 16 + (c.at & 15) + 4),
                  DEADBEEF);
        window_.reset();
    }
}

TEST_F(Search, BackwardsFromTheEndThenSearchBackAcrossBlockBoundaries) {
    memory(128, {{0x1000, DEADBEEF}, {0x3FFE, DEADBEEF}, {0xBFFE, DEADBEEF}, {0x1FFFC, DEADBEEF}});
    search_entire_scope = 1;
    type("DEADBEEF");
    keys({key_alt('B'), KEY_TAB, KEY_ENTER});  // the Backwards box, then Enter in the field
    EXPECT_EQ(search_command(view_, SEARCH_FIND_HEX), 0x1FFF - 6 * 1024);
    EXPECT_EQ(view_block, 6);
    const FoundCase back[] = {
        {"across a later block boundary", 0xBFFE, 2, 0xBFF - 2048},
        {"across the first block boundary", 0x3FFE, 0, 0x3FF},
        {"inside the first block", 0x1000, 0, 0x100},
    };
    for (const FoundCase& c : back) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(search_command(view_, SEARCH_AGAIN_BACK), c.want_record);
        EXPECT_EQ(view_block, c.want_block);
        EXPECT_EQ(edit_column(view_), 2 * (c.at & 15));
    }
    pause(100);
    keys({KEY_ENTER});
    EXPECT_EQ(search_command(view_, SEARCH_AGAIN_BACK), -1);
    EXPECT_TRUE(seen("Not found."));
    // Forwards again from the first match: the box is kept for the next Find.
    search_entire_scope = 0;
    type("DEADBEEF");
    // Alt+B now clears the box that the first Find left set. The match under the cursor counts, so
    // the result is 0x1000 / 16 = 0x100.
    keys({key_alt('B'), KEY_TAB, KEY_ENTER});
    EXPECT_EQ(search_command(view_, SEARCH_FIND_HEX), 0x100);
}

// Bytes that start like the pattern but do not end like it, just before the match.
TEST_F(Search, NearMissesBeforeTheMatchAreSkipped) {
    // Each entry agrees with part of the pattern and then breaks off. The true match at 0x6047
    // follows an AD BE EF tail in the same line, at column 2 * 7 = 14.
    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> misses = {{0x6000, {0xDE, 0xAD, 0xBE, 0x00}},
                                                                           {0x6004, {0xDE, 0xAD}},
                                                                           {0x6010, {0xDE, 0xAD, 0xBE}},
                                                                           {0x6030, {0xDE, 0x00, 0xBE, 0xEF}},
                                                                           {0x6040, {0xAD, 0xBE, 0xEF}}};
    auto placed = misses;
    placed.push_back({0x6047, DEADBEEF});
    memory(128, placed);
    EXPECT_EQ(command(SEARCH_FIND_HEX, "DEADBEEF"), 0x604 - 1024);
    EXPECT_EQ(edit_column(view_), 14);
}

TEST_F(Search, ThirtyTwoKilobyteScopeNeverMovesThePages) {
    memory(32, {{0x4010, {0x55, 0xAA}}});
    EXPECT_EQ(last_block, 1);
    EXPECT_EQ(command(SEARCH_FIND_HEX, "55AA"), 1025);
    EXPECT_EQ(view_block, 0);
}

TEST_F(Search, AWholeScopeSearchReadsEachBlockOnce) {
    memory(128, {});
    sim_->clear_trace();
    EXPECT_EQ(command_not_found(SEARCH_FIND_HEX, "0102"), -1);
    EXPECT_TRUE(seen("Not found."));
    EXPECT_EQ(search_found, 0);
    // 128 KB are 8 blocks. Looking across a boundary for the two-byte pattern must not fetch a
    // block again.
    EXPECT_EQ(bytes_read(), 8 * BLOCK_BYTES);
}

TEST_F(Search, FromCursorOnAMatchThenSearchAgain) {
    memory(128, {{0x100, {0xAB, 0xCD}}, {0x9000, {0xAB, 0xCD}}, {0x1FFFE, {0xAB, 0xCD}}});
    search_entire_scope = 0;
    show(0x10, 0);
    EXPECT_EQ(command(SEARCH_FIND_HEX, "ABCD"), 0x10);
    EXPECT_EQ(search_entire_scope, 0);
    EXPECT_EQ(search_command(view_, SEARCH_AGAIN), 0x900 - 2048);
    EXPECT_EQ(view_block, 2);
    EXPECT_EQ(search_command(view_, SEARCH_AGAIN), 0x1FFF - 6 * 1024);
    pause(100);
    keys({KEY_ENTER});
    EXPECT_EQ(search_command(view_, SEARCH_AGAIN), -1);
    EXPECT_TRUE(seen("Not found."));
    EXPECT_EQ(search_found, 0);
    EXPECT_EQ(search_command(view_, SEARCH_AGAIN), -1) << "nothing to search again: no box, no search";
    EXPECT_EQ(keys_left(), 0u);
}

struct CursorOriginCase {
    const char* name;
    int16_t side, column;
    uint32_t want;
};

// The first position tried is the byte under the cursor, on either side.
TEST_F(Search, FromCursorStartsAtTheByteUnderTheCursor) {
    // A byte takes two columns on the hex side and one on the character side: hex column 11 is
    // offset 5, a match itself, while column 12 is offset 6 and the next match is 0x10A. The 0x5A
    // at 0x104 would be found if the search began a byte early.
    const CursorOriginCase cases[] = {
        {"hex side, high nibble", 0, 10, 0x105},        {"hex side, low nibble", 0, 11, 0x105},
        {"hex side, past the byte", 0, 12, 0x10A},      {"character side", 1, 5, 0x105},
        {"character side, past the byte", 1, 6, 0x10A},
    };
    for (const CursorOriginCase& c : cases) {
        SCOPED_TRACE(c.name);
        memory(128, {{0x104, {0x5A}}, {0x105, {0x5A}}, {0x10A, {0x5A}}});
        search_entire_scope = 0;
        show(0x10, 0);
        edit_side(view_) = c.side;
        edit_column(view_) = c.column;
        EXPECT_EQ(command(SEARCH_FIND_HEX, "5A"), 0x10);
        EXPECT_EQ(edit_column(view_), 2 * (c.want & 15));
        window_.reset();
    }
}

TEST_F(Search, FindAsciiTakesTheDialogsChoices) {
    // Lower-case ab comes first, so reaching 0x3000 shows that the cleared box took effect in this
    // same search.
    memory(128, {{0x2000, {'a', 'b'}}, {0x3000, {'A', 'B'}}});
    ignore_case = 1;
    search_entire_scope = 1;
    type("AB");
    // Tab to "Ignore case", Space clears it, Shift+Tab back to the text.
    keys({KEY_TAB, KEY_SPACE, KEY_SHIFT_TAB, KEY_ENTER});
    EXPECT_EQ(search_command(view_, SEARCH_FIND_ASCII), 0x300);
    EXPECT_EQ(ignore_case, 0);
    EXPECT_EQ(search_entire_scope, 1);
    EXPECT_EQ(ascii_history, "AB");
}

TEST_F(Search, FromCursorSearchesTheViewPagesAsEdited) {
    memory(128, {});
    search_entire_scope = 0;
    show(0x20, 0);
    press({key_char('1'), key_char('2'), key_char('3'), key_char('4')});
    show(0, 0);
    EXPECT_EQ(command(SEARCH_FIND_HEX, "1234"), 0x20);
    // The whole scope is read from the emulator, whereas the search from the cursor used the pages
    // that hold the typed 12 34. The empty text repeats the last one from the history.
    search_entire_scope = 1;
    EXPECT_EQ(command_not_found(SEARCH_FIND_HEX, ""), -1) << "the emulator does not hold the edit yet";
}

TEST_F(Search, TheHistoryIsOfferedAgain) {
    memory(128, {{0x300, {0x77}}});
    EXPECT_EQ(command(SEARCH_FIND_HEX, "77"), 0x30);
    show(0, 0);
    EXPECT_EQ(command(SEARCH_FIND_HEX), 0x30) << "Enter alone searches for the last text";
    memory(128, {{0x480, {'x', 'y'}}});
    EXPECT_EQ(command(SEARCH_FIND_ASCII, "xy"), 0x48);
    EXPECT_EQ(ascii_history, "xy");
    show(0, 0);
    EXPECT_EQ(command(SEARCH_FIND_ASCII), 0x48);
}

TEST_F(Search, FindHexTakesHexDigitsOnly) {
    memory(128, {{0x700, {0x41, 0x00}}});
    EXPECT_EQ(command(SEARCH_FIND_HEX, "4x1g"), 0x70);
    EXPECT_EQ(hex_history, "41");
    EXPECT_EQ(search_length, 1);
}

TEST_F(Search, EmptyTextSearchesNothing) {
    memory(128, {});
    sim_->clear_trace();
    EXPECT_EQ(command(SEARCH_FIND_HEX), -1);
    EXPECT_EQ(command(SEARCH_FIND_ASCII), -1);
    EXPECT_EQ(bytes_read(), 0u);
    EXPECT_TRUE(seen_.empty());
}

TEST_F(Search, CancelAndEscape) {
    // 41 is at address 0, so a search that ran in spite of Cancel would return 0 and not -1.
    memory(128, {{0, {0x41}}});
    type("41");
    keys({KEY_ESC});
    EXPECT_EQ(search_command(view_, SEARCH_FIND_HEX), -1);
    type("41");
    keys({KEY_TAB, KEY_TAB, KEY_ENTER});  // Cancel
    EXPECT_EQ(search_command(view_, SEARCH_FIND_HEX), -1);
    keys({KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB, KEY_ENTER});  // Cancel of Find Ascii
    EXPECT_EQ(search_command(view_, SEARCH_FIND_ASCII), -1);
    EXPECT_EQ(search_found, 0);
}

struct TextCase {
    const char* name;
    int16_t item;
    const char* text;
    int16_t ignore;
    bool found;
};

TEST_F(Search, IgnoreCaseIsForTextOnly) {
    // '{' and '[' are 0x7B and 0x5B, apart by 0x20 just like a letter and its capital, so folding
    // must be limited to letters. The hex text 48454C4C4F spells HELLO and must not match hElLo.
    const TextCase cases[] = {
        {"same case", SEARCH_FIND_ASCII, "hElLo", 0, true},
        {"other case without Ignore case", SEARCH_FIND_ASCII, "HELLO", 0, false},
        {"other case with Ignore case", SEARCH_FIND_ASCII, "HelLO", 1, true},
        {"hex never ignores case", SEARCH_FIND_HEX, "48454C4C4F", 1, false},
        {"punctuation is not folded", SEARCH_FIND_ASCII, "hElLo{", 1, false},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        memory(128, {{0x9345, {'h', 'E', 'l', 'L', 'o', '['}}});
        ignore_case = c.ignore;
        edit_side(view_) = 0;
        int32_t r = c.found ? command(c.item, c.text) : command_not_found(c.item, c.text);
        if (c.found) {
            EXPECT_EQ(r, 0x934 - 2048);
            EXPECT_EQ(edit_side(view_), 1) << "a text search edits the character side";
            EXPECT_EQ(edit_column(view_), 5);
        } else {
            EXPECT_EQ(r, -1);
        }
        EXPECT_EQ(ignore_case, c.ignore);
        window_.reset();
    }
}

TEST_F(Search, EscapeEndsALongSearch) {
    // The match lies in the last 16 bytes of 2 MB, 128 blocks in all, out of reach before the
    // queued Esc is seen.
    memory(2048, {{0x1FFFF0, {0x99, 0x98}}});
    sim_->clear_trace();
    type("9998");
    keys({KEY_ENTER, KEY_ESC});
    pause(100);
    keys({KEY_ENTER});
    EXPECT_EQ(search_command(view_, SEARCH_FIND_HEX), -1);
    EXPECT_TRUE(seen("Not found."));
    EXPECT_EQ(search_found, 0);
    EXPECT_LE(bytes_read(), 3 * BLOCK_BYTES) << "the search stops after the block it was in";
    EXPECT_EQ(keys_left(), 0u);
}

struct GotoCase {
    const char* name;
    const char* text;
    uint16_t want_block;
    int32_t want_record;
    int16_t want_column;
};

TEST_F(Search, GoTo) {
    const GotoCase cases[] = {
        {"0", "0", 0, 0, 0},
        {"inside the first pages", "1234", 0, 0x123, 8},
        {"a later block", "A00F", 2, 0xA00 - 2048, 30},
        {"the last address", "1FFFF", 6, 0x1FFF - 6 * 1024, 30},
        {"leading zeros are not significant", "000010000", 3, 1024, 0},
        {"letters other than hex digits are refused", "1G2", 0, 0x1, 4},
    };
    for (const GotoCase& c : cases) {
        SCOPED_TRACE(c.name);
        memory(128, {});
        // An old column of 7 would show if Go To moved the line alone.
        edit_column(view_) = 7;
        EXPECT_EQ(command(SEARCH_GO_TO, c.text), c.want_record);
        EXPECT_EQ(view_block, c.want_block);
        EXPECT_EQ(edit_column(view_), c.want_column);
        EXPECT_EQ(edit_side(view_), 0);
        EXPECT_TRUE(seen_.empty());
        window_.reset();
    }
}

TEST_F(Search, GoToKeepsTheSideOfTheLastSearch) {
    memory(128, {{0x40, {'q'}}});
    EXPECT_EQ(command(SEARCH_FIND_ASCII, "q"), 4);
    EXPECT_EQ(command(SEARCH_GO_TO, "25"), 2);
    EXPECT_EQ(edit_side(view_), 1);
    EXPECT_EQ(edit_column(view_), 5);
}

TEST_F(Search, GoToOutOfRangeKeepsTheDialogOpen) {
    // 20000 is the first address past 128 KB. 100000001 needs more than 32 bits; cut to 32 it
    // would become 1, which is in range.
    const char* cases[] = {"20000", "100000001", "FFFFFFFF"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        memory(128, {});
        seen_.clear();
        type(text);
        // Enter submits the address, the second Enter answers the box and Esc leaves the dialog
        // that is still open.
        keys({KEY_ENTER});
        pause(100);
        keys({KEY_ENTER});
        pause(100);
        keys({KEY_ESC});
        EXPECT_EQ(search_command(view_, SEARCH_GO_TO), -1);
        ASSERT_TRUE(seen("Out of range."));
        bool reopened = false;
        for (size_t i = 0; i + 1 < seen_.size(); ++i)
            if (seen_[i] == "Out of range." && seen_[i + 1] == " Go To ") reopened = true;
        EXPECT_TRUE(reopened) << "the dialog comes back after the box";
        EXPECT_EQ(keys_left(), 0u);
        window_.reset();
    }
}

}  // namespace
