/*
 * Tests a hex viewer and editor that paints memory as sixteen list rows of 16-byte records and
 * takes its input as keys, mouse presses and wheel steps. A case usually calls bench for a memory
 * size, fills memory with poke and calls reload, places the list with show, sends keys, then reads
 * back the screen, the list state or the bytes. Edits go first to view_pages, a 32 KB window of
 * two 16 KB blocks starting at view_block, and reach memory on a flush or when a block leaves the
 * window. List positions are therefore relative to the window, and the address of a record is
 * view_block * 16384 + record * 16.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/view_fixture.h"
#include "platform/terminal/keys.h"
#include "state/settings.h"
#include "state/work_block.h"
#include "ui/control.h"

namespace {

// Values wrap at 256 through the cast. counting(0xF0, 16) just fits and ends at FFh.
std::vector<uint8_t> counting(uint8_t from, int n) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>(from + i));
    return bytes;
}

struct LineCase {
    uint32_t address;
    std::vector<uint8_t> bytes;
    int show_all;
    std::string want;
};

TEST(ViewLine, Format) {
    // Mixes the edges of the printable range (20h, 7Eh, 7Fh, 80h) with 00h and FFh. With show_all
    // set, 0Ah, 1Bh and bytes from 7Fh up come out raw, but 00h and FFh still print as dots. The
    // expected text for that case is split into several literals because a hex escape would
    // otherwise swallow a following letter such as A.
    const std::vector<uint8_t> odd = {0x00, 0x0A, 0xFF, 0x20, 0x7E, 0x7F, 0x80, 0x41,
                                      0xB0, 0x01, 0x61, 0x2E, 0x39, 0xFE, 0x1B, 0x7B};
    const LineCase cases[] = {
        {0x1234560, counting(0x41, 16), 0, "1234560:41 42 43 44 45 46 47 48-49 4A 4B 4C 4D 4E 4F 50 ABCDEFGHIJKLMNOP"},
        {0x1234560, counting(0x41, 16), 1, "1234560:41 42 43 44 45 46 47 48-49 4A 4B 4C 4D 4E 4F 50 ABCDEFGHIJKLMNOP"},
        // Bits 28..31 do not show: the first digit is bits 24..27.
        {0xFA0B0C0, counting(0xF0, 16), 0, "FA0B0C0:F0 F1 F2 F3 F4 F5 F6 F7-F8 F9 FA FB FC FD FE FF ................"},
        {0x3FA0B0C0, counting(0, 16), 0, "FA0B0C0:00 01 02 03 04 05 06 07-08 09 0A 0B 0C 0D 0E 0F ................"},
        {0x0000010, odd, 0, "0000010:00 0A FF 20 7E 7F 80 41-B0 01 61 2E 39 FE 1B 7B ... ~..A..a.9..{"},
        {0x0000010, odd, 1,
         std::string("0000010:00 0A FF 20 7E 7F 80 41-B0 01 61 2E 39 FE 1B 7B .\x0A. ~\x7F\x80"
                     "A\xB0\x01"
                     "a.9\xFE\x1B{")},
    };
    for (const LineCase& c : cases) {
        char out[VIEW_LINE] = {};
        view_format_line(out, c.address, c.bytes.data(), c.show_all);
        // Compares exactly 72 characters: 8 for the address and colon, 47 for the bytes, a blank
        // and 16 characters. The explicit length matters because raw control bytes may be among
        // them.
        EXPECT_EQ(std::string(out, 72), c.want) << std::hex << c.address << " show_all " << c.show_all;
        EXPECT_EQ(out[72], 0);
    }
}

class ViewEdit : public ViewTest {};

TEST_F(ViewEdit, ShowsTheViewPagesWithAddressesAndAttributes) {
    // Memory must be poked before reload, since the rows are drawn from the view pages and not
    // from memory itself.
    bench(128);
    poke(0x10, counting(0x41, 16));
    reload();
    EXPECT_EQ(line(1), "0000010:41 42 43 44 45 46 47 48-49 4A 4B 4C 4D 4E 4F 50 ABCDEFGHIJKLMNOP");
    EXPECT_EQ(line(15).substr(0, 8), "00000F0:");
    EXPECT_EQ(screen_text(4, 5, 1), " ") << "column 0 of the list is a margin";

    // Screen column of list column c is 4 + c.
    struct AttrCase {
        int row, list_column;
        uint8_t want;
    };
    // On the cursor row the side being edited has 5Fh and the other 1Fh, with the border between
    // list columns 55 and 56. On other rows the text is 30h and just the sixteen characters,
    // columns 57 to 72, are 38h, so the margin at 73 goes back to 30h.
    const AttrCase focused[] = {{0, 0, 0x5F},  {0, 55, 0x5F}, {0, 56, 0x1F}, {0, 73, 0x1F}, {1, 0, 0x30},
                                {1, 56, 0x30}, {1, 57, 0x38}, {1, 72, 0x38}, {1, 73, 0x30}};
    for (const AttrCase& c : focused)
        EXPECT_EQ(screen_attr(4 + c.list_column, 5 + c.row), c.want) << "row " << c.row << " column " << c.list_column;

    key(KEY_DOWN);
    // The bar has to leave row 0 completely and appear on row 1, so both rows are checked after
    // the move.
    const AttrCase moved[] = {{0, 0, 0x30}, {0, 55, 0x30}, {0, 56, 0x38}, {0, 73, 0x38}, {1, 0, 0x5F}, {1, 60, 0x1F}};
    for (const AttrCase& c : moved)
        EXPECT_EQ(screen_attr(4 + c.list_column, 5 + c.row), c.want) << "row " << c.row << " column " << c.list_column;

    // Without the focus the current row keeps a mark of its own, 3Eh and 3Ah, rather than falling
    // back to the 30h and 38h of the other rows.
    list_box_unfocus(view_);
    EXPECT_EQ(screen_attr(4, 6), 0x3E);
    EXPECT_EQ(screen_attr(4 + 60, 6), 0x3A);
    EXPECT_EQ(line(1).substr(0, 8), "0000010:") << "painting leaves the characters";
}

struct EditCase {
    const char* name;
    int16_t side;
    std::vector<KeyCode> keys;
    std::vector<uint8_t> want;  // bytes 0 and 1 of record 0, which start as 00h
    // Counts nibbles, 0 to 31, on the hex side and characters, 0 to 15, on the character side.
    int16_t column;
    bool changed;
    int16_t result;  // of the last key
};

TEST_F(ViewEdit, EditingKeys) {
    // A hex digit replaces one nibble and moves on by one, so b, c, d give BCh, then D0h with the
    // low nibble still 0, and leave column 3. A character replaces a whole byte and also moves on
    // by one. Refused keys leave the bytes, the column and the flags as they were, whether the
    // view keeps them or passes them on.
    const EditCase cases[] = {
        {"A 5 at nibble 0", 0, {key_char('A'), key_char('5')}, {0xA5, 0x00}, 2, true, Handled},
        {"lower-case digits", 0, {key_char('b'), key_char('c'), key_char('d')}, {0xBC, 0xD0}, 3, true, Handled},
        {"low nibble only", 0, {KEY_RIGHT, key_char('7')}, {0x07, 0x00}, 2, true, Handled},
        // Kept by the view: passed on, a letter would act as its Alt form.
        {"g is not a digit", 0, {key_char('g')}, {0x00, 0x00}, 0, false, Handled},
        {"space on the hex side", 0, {KEY_SPACE}, {0x00, 0x00}, 0, false, Handled},
        {"characters", 1, {key_char('Z'), key_char(' ')}, {0x5A, 0x20}, 2, true, Handled},
        {"tilde is the last one", 1, {key_char('~')}, {0x7E, 0x00}, 1, true, Handled},
        {"DEL is not taken", 1, {key_pair(0x7F, 0x53)}, {0x00, 0x00}, 0, false, Handled},
        {"a byte above 7Fh is not taken", 1, {key_char(0xE9)}, {0x00, 0x00}, 0, false, Handled},
        {"a control character is the dialog's", 1, {key_pair(0x01, 0x1E)}, {0x00, 0x00}, 0, false, NotHandled},
        {"Tab is the dialog's", 0, {KEY_TAB}, {0x00, 0x00}, 0, false, NotHandled},
    };
    bench(128);
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one bench, so bytes, flags, side and column are all put back here, or an
        // edit from the case before would count as a change in this one.
        poke(0, {0, 0});
        dirty_low = dirty_high = 0;
        memory_modified = 0;
        reload();
        edit_side(view_) = c.side;
        edit_column(view_) = 0;
        int16_t last = 0;
        for (KeyCode k : c.keys) last = key(k);
        EXPECT_EQ(last, c.result);
        EXPECT_EQ(std::vector<uint8_t>(view_pages, view_pages + 2), c.want);
        EXPECT_EQ(edit_column(view_), c.column);
        // An edit to byte 0 or 1 is expected to set both dirty flags, so one flag alone does not
        // tell which half of the window was edited.
        EXPECT_EQ(dirty_low, c.changed);
        EXPECT_EQ(dirty_high, c.changed);
        EXPECT_EQ(memory_modified, c.changed);
        EXPECT_EQ(peek(0, 2), std::vector<uint8_t>(2, 0)) << "edits stay in the view pages";
    }
}

TEST_F(ViewEdit, AnEditRedrawsItsRow) {
    bench(128);
    edit_side(view_) = 0;
    press({key_char('A'), key_char('5')});
    EXPECT_EQ(line(0).substr(0, 11), "0000000:A5 ");
    // After two nibbles the column is 2, the high nibble of byte 1. F2 turns that into character
    // column 1, so Q (51h) lands in byte 1 and shows on both sides of the row.
    press({key_f(2), key_char('Q')});
    EXPECT_EQ(line(0).substr(8, 6), "A5 51 ");
    EXPECT_EQ(line(0).substr(56, 3), ".Q.");
}

TEST_F(ViewEdit, TypingAtTheLastNibbleOfTheLastRowScrolls) {
    bench(128);
    // The zeros make the high nibble of the last byte known: End goes to the low nibble, so typing
    // F must give 0Fh.
    poke(0xF0, std::vector<uint8_t>(16, 0));
    reload();
    show(0, 15);
    press({KEY_END, key_char('F')});
    EXPECT_EQ(view_pages[15 * 16 + 15], 0x0F);
    // The cursor moves on to record 16. It stays on row 15 while the top goes from 0 to 1, which
    // brings address 100h onto the last row.
    EXPECT_EQ(view_->top, 1);
    EXPECT_EQ(view_->row, 15);
    EXPECT_EQ(edit_column(view_), 0);
    EXPECT_EQ(line(15).substr(0, 8), "0000100:");
}

struct FollowCase {
    const char* name;
    uint16_t block;
    int top, row;
    int16_t column;
    KeyCode key;
    // The block and top must change together. Down from top 2016 gives 2017, and in block 1 the
    // same line is 2017 - 1024 = 993: 16384 + 993 * 16 = 7E10h, as before. Going up, 31 becomes 31
    // + 1024 = 1055 one block lower.
    uint16_t want_block;
    int want_top;
    uint32_t first_line;  // the address the top row shows before and after
};

// A key that leaves the top above record 2016 or below 32 moves the pages by a
// block and keeps the same memory on the screen.
TEST_F(ViewEdit, BlockFollowingKeepsTheLinesShown) {
    const FollowCase cases[] = {
        {"Down leaving the top at 2017", 0, 2016, 15, 0, KEY_DOWN, 1, 993, 0x7E10},
        {"Right from the last nibble", 0, 2016, 15, 31, KEY_RIGHT, 1, 993, 0x7E10},
        {"Up leaving the top at 31", 1, 32, 0, 0, KEY_UP, 0, 1055, 0x41F0},
        {"Left from the first nibble", 1, 32, 0, 0, KEY_LEFT, 0, 1055, 0x41F0},
        {"Down in a later block", 4, 2016, 15, 0, KEY_DOWN, 5, 993, 0x17E10},
    };
    bench(128);
    std::vector<uint8_t> image(128 * 1024);
    // Adding i >> 8 makes a byte differ by 64 from the one at the same offset in the next block,
    // so a row taken from the wrong block fails on its bytes as well as on its address.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    poke(0, image);
    reload();
    for (const FollowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The pages move first because the top passed to show counts from the start of the window.
        pages_move(c.block);
        show(c.top, c.row);
        edit_column(view_) = c.column;
        key(c.key);
        EXPECT_EQ(view_block, c.want_block);
        EXPECT_EQ(view_->top, c.want_top);
        char want[VIEW_LINE];
        view_format_line(want, c.first_line, image.data() + c.first_line, 0);
        EXPECT_EQ(line(0), want);
        // Row 15 lies 15 * 16 = F0h bytes below the top row. Checking both ends catches a window
        // that is right at the top but not filled far enough.
        view_format_line(want, c.first_line + 0xF0, image.data() + c.first_line + 0xF0, 0);
        EXPECT_EQ(line(15), want);
    }
}

TEST_F(ViewEdit, TheLastBlocksAndSmallScopesNeverMove) {
    bench(128);  // blocks 0..7
    key(KEY_CTRL_PGDN);
    // 128 KB is eight blocks and the window holds two, so block 6 is the last that can start it.
    EXPECT_EQ(view_block, 6);
    show(2030, 15);
    press({KEY_DOWN, KEY_DOWN, KEY_DOWN});
    EXPECT_EQ(view_block, 6);
    // The third Down has nowhere to go: with sixteen rows the largest top is 2048 - 16 = 2032, and
    // the cursor already stands on record 2047.
    EXPECT_EQ(view_->top, 2032);
    EXPECT_EQ(line(15).substr(0, 8), "001FFF0:");
}

TEST_F(ViewEdit, TwoKilobyteScope) {
    bench(2);
    // 2 KB gives 2048 / 16 = 128 records, fewer than one block holds, so the keys below must stop
    // at records 0 and 127 without moving the pages.
    EXPECT_EQ(view_->count, 128);
    key(KEY_CTRL_PGDN);
    EXPECT_EQ(view_block, 0);
    EXPECT_EQ(record(), 127);
    EXPECT_EQ(line(15).substr(0, 8), "00007F0:");
    press({KEY_DOWN, KEY_PGDN, KEY_END, KEY_RIGHT});
    EXPECT_EQ(record(), 127) << "nothing below the last record";
    EXPECT_EQ(edit_column(view_), 31);
    press({KEY_CTRL_PGUP, KEY_UP, KEY_PGUP, KEY_LEFT});
    EXPECT_EQ(record(), 0);
    EXPECT_EQ(edit_column(view_), 0);
    EXPECT_EQ(view_block, 0);
}

// With ROM Addressable Range Only off the view shows 2 KB of memory again and
// again; an edit there would never reach the card, so it is refused.
TEST_F(ViewEdit, EditsPastTheEndOfMemoryAreRefused) {
    // Set before bench, because the record count depends on it: the same 2 KB gives 2048 records
    // here and 128 with the range limit on.
    rom_range_only = 0;
    bench(2);
    EXPECT_EQ(view_->count, 2048);
    poke(0, {0x00});
    reload();
    show(0, 0);
    press({key_char('A'), key_char('B')});
    show(128, 0);  // 800h: card address 0 again
    edit_column(view_) = 0;
    press({key_char('C'), key_char('D')});
    // The second copy of address 0 keeps its old byte in the window too; neither the refused CD
    // nor the accepted AB shows up in it.
    EXPECT_EQ(view_pages[0x800], 0x00) << "refused";
    EXPECT_EQ(view_pages[0], 0xAB);
    pages_flush();
    EXPECT_EQ(peek(0, 1), std::vector<uint8_t>{0xAB});
}

struct MoveCase {
    const char* name;
    int16_t side, column;
    int top, row;
    KeyCode key;
    int16_t want_side, want_column;
    // Counted from the start of the window, as top plus row.
    int want_record;
};

TEST_F(ViewEdit, ColumnKeys) {
    // F2 keeps the byte, not the nibble: nibble 7 is in byte 3, and going back gives column 6, its
    // high nibble. Left and Right carry over to the neighbouring record and stop at the very first
    // nibble, while Ctrl+Home and Ctrl+End go to the first and last row on the screen, 40 and 55
    // for a top of 40.
    const MoveCase cases[] = {
        {"F2 on nibble 7", 0, 7, 0, 3, key_f(2), 1, 3, 3},
        {"F2 back to the high nibble", 1, 3, 0, 3, key_f(2), 0, 6, 3},
        {"Home", 0, 17, 0, 3, KEY_HOME, 0, 0, 3},
        {"End on the hex side", 0, 4, 0, 3, KEY_END, 0, 31, 3},
        {"End on the character side", 1, 4, 0, 3, KEY_END, 1, 15, 3},
        {"Left", 0, 5, 0, 3, KEY_LEFT, 0, 4, 3},
        {"Left to the record above", 0, 0, 0, 3, KEY_LEFT, 0, 31, 2},
        {"Left to the record above, characters", 1, 0, 0, 3, KEY_LEFT, 1, 15, 2},
        {"Left at the first nibble", 0, 0, 0, 0, KEY_LEFT, 0, 0, 0},
        {"Right", 1, 14, 0, 3, KEY_RIGHT, 1, 15, 3},
        {"Right to the next record", 0, 31, 0, 3, KEY_RIGHT, 0, 0, 4},
        {"Right to the next record, characters", 1, 15, 0, 3, KEY_RIGHT, 1, 0, 4},
        {"Up keeps the column", 0, 9, 0, 3, KEY_UP, 0, 9, 2},
        {"Down keeps the column", 1, 9, 0, 3, KEY_DOWN, 1, 9, 4},
        {"Ctrl+Home", 0, 9, 40, 7, KEY_CTRL_HOME, 0, 0, 40},
        {"Ctrl+End", 1, 9, 40, 7, KEY_CTRL_END, 1, 0, 55},
    };
    bench(128);
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.top, c.row);
        edit_side(view_) = c.side;
        edit_column(view_) = c.column;
        EXPECT_EQ(key(c.key), Handled);
        EXPECT_EQ(edit_side(view_), c.want_side);
        EXPECT_EQ(edit_column(view_), c.want_column);
        EXPECT_EQ(record(), c.want_record);
        EXPECT_EQ(view_block, 0);
    }
}

struct CursorCase {
    int16_t side, column;
    int row;
    int screen_column;
};

TEST_F(ViewEdit, TheCursorSitsOnTheEditedNibbleOrCharacter) {
    // Hex column n sits at 13 + 3 * (n / 2) + n % 2, so column 7 is 13 + 9 + 1 = 23. Character
    // column n sits at 61 + n.
    const CursorCase cases[] = {
        {0, 0, 0, 13},   {0, 1, 0, 14}, {0, 2, 2, 16}, {0, 7, 5, 23},
        {0, 31, 15, 59}, {1, 0, 0, 61}, {1, 3, 4, 64}, {1, 15, 15, 76},
    };
    bench(128);
    for (const CursorCase& c : cases) {
        show(0, c.row);
        edit_side(view_) = c.side;
        // Starts one column too far and steps back with Left, so the cursor is placed by the
        // view's own key handling and not by the assignment. For the last column this briefly
        // holds a value past the end, 32 or 16.
        edit_column(view_) = static_cast<int16_t>(c.column + 1);
        key(KEY_LEFT);
        EXPECT_EQ(cursor(), std::make_pair(c.screen_column, 5 + c.row)) << c.side << " " << c.column;
    }
    list_box_unfocus(view_);
    key(KEY_HOME);
    // A cursor row below the 25 lines of the screen counts as hidden.
    EXPECT_GT(cursor().second, 25) << "no cursor without the focus";
}

struct PageCase {
    const char* name;
    uint16_t block;
    int top, row;
    KeyCode key;
    uint16_t want_block;
    int want_top, want_row;
};

TEST_F(ViewEdit, PageKeys) {
    // PgDn from top 2020 aims at 2036, beyond the largest top of 2032. In block 2 the window moves
    // on, giving 2036 - 1024 = 1012 in block 3; in block 6 it cannot, so the top stops at 2032.
    // PgUp from 20 in block 3 likewise becomes 4 + 1024 = 1028 in block 2. When the top cannot
    // change at all, the cursor goes to the last or first row instead.
    const PageCase cases[] = {
        {"PgDn", 0, 0, 4, KEY_PGDN, 0, 16, 4},
        {"PgDn to the largest top", 6, 2020, 4, KEY_PGDN, 6, 2032, 4},
        {"PgDn past the view pages moves the block and shows the next page", 2, 2020, 4, KEY_PGDN, 3, 1012, 4},
        {"PgDn at the end of the last pages", 6, 2032, 4, KEY_PGDN, 6, 2032, 15},
        {"PgUp", 1, 40, 4, KEY_PGUP, 1, 24, 4},
        {"PgUp before the view pages moves the block and shows the page before", 3, 20, 4, KEY_PGUP, 2, 1028, 4},
        {"PgUp to record 0", 0, 10, 4, KEY_PGUP, 0, 0, 4},
        {"PgUp at the top of block 0", 0, 0, 4, KEY_PGUP, 0, 0, 0},
        {"Ctrl+PgUp", 3, 500, 4, KEY_CTRL_PGUP, 0, 0, 0},
        {"Ctrl+PgUp in the first pages", 0, 500, 4, KEY_CTRL_PGUP, 0, 0, 0},
        {"Ctrl+PgDn", 2, 500, 4, KEY_CTRL_PGDN, 6, 2032, 15},
        {"Ctrl+PgDn in the last pages", 6, 500, 4, KEY_CTRL_PGDN, 6, 2032, 15},
    };
    bench(128);
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        pages_move(c.block);
        show(c.top, c.row);
        // Any column but 0 would do: it lets the check below see that the Ctrl keys reset it.
        edit_column(view_) = 5;
        EXPECT_EQ(key(c.key), Handled);
        EXPECT_EQ(view_block, c.want_block);
        EXPECT_EQ(view_->top, c.want_top);
        EXPECT_EQ(view_->row, c.want_row);
        const bool ctrl = c.key == KEY_CTRL_PGUP || c.key == KEY_CTRL_PGDN;
        if (ctrl) {
            EXPECT_EQ(edit_column(view_), 0);
        }
        char want[9];
        std::snprintf(want, sizeof want, "%07X:", c.want_block * 16384u + c.want_top * 16u);
        EXPECT_EQ(line(0).substr(0, 8), want);
    }
}

// Held down, PgDn shows a new page at every press across all the blocks, and
// PgUp comes back the same way.
TEST_F(ViewEdit, EveryPageKeyShowsAnotherPage) {
    bench(128);
    show(0, 3);
    // 512 pages of 256 bytes. The first is already on the screen, so the loop makes 511 presses,
    // the last of which shows 1FF00h.
    const int pages = 128 * 1024 / 256;
    for (int i = 1; i < pages; ++i) {
        key(KEY_PGDN);
        char want[9];
        std::snprintf(want, sizeof want, "%07X:", i * 256u);
        ASSERT_EQ(line(0).substr(0, 8), want) << "press " << i;
        // The cursor must keep to row 3, 30h bytes below the top, even at presses that move the
        // window.
        ASSERT_EQ(cursor_address(), i * 256u + 0x30);
    }
    key(KEY_PGDN);
    EXPECT_EQ(line(0).substr(0, 8), "001FF00:");
    EXPECT_EQ(view_->row, 15) << "at the end PgDn goes to the last row";
    key(KEY_HOME);
    // The extra PgDn left the cursor on row 15, so it is put back on row 3 before paging up.
    show(view_->top, 3);
    for (int i = pages - 2; i >= 0; --i) {
        key(KEY_PGUP);
        char want[9];
        std::snprintf(want, sizeof want, "%07X:", i * 256u);
        ASSERT_EQ(line(0).substr(0, 8), want) << "back to page " << i;
    }
}

TEST_F(ViewEdit, ShiftF2SwitchesTheCharacterColumnAndTheSetting) {
    bench(128);
    poke(0, {0x0A, 0x00, 0xFF, 0x41});
    reload();
    // 0Ah shows as a dot until all characters are switched on; 00h and FFh stay dots in both
    // modes.
    EXPECT_EQ(line(0).substr(56, 4), "...A");
    key(KEY_SHIFT_F2);
    EXPECT_EQ(show_all_chars, 1);
    EXPECT_EQ(view_show_all_chars(view_), 1);
    EXPECT_EQ(line(0).substr(56, 4), "\x0A..A");
    key(KEY_SHIFT_F2);
    EXPECT_EQ(show_all_chars, 0);
    EXPECT_EQ(line(0).substr(56, 4), "...A");
}

TEST_F(ViewEdit, RefreshDropsEditsNotWrittenBack) {
    bench(128);
    poke(0x20, {0x12, 0x34});
    reload();
    show(0, 2);
    press({key_char('A'), key_char('5')});
    EXPECT_EQ(line(2).substr(8, 6), "A5 34 ");
    // Refresh reads the memory again, so the typed A5h gives way to the stored 12h, and the dirty
    // flags are cleared so that a later flush has nothing to write. The top of the list is kept.
    view_edit_refresh(view_);
    EXPECT_EQ(line(2).substr(8, 6), "12 34 ");
    EXPECT_EQ(view_pages[0x20], 0x12);
    EXPECT_EQ(dirty_low + dirty_high, 0);
    EXPECT_EQ(peek(0x20, 2), (std::vector<uint8_t>{0x12, 0x34}));
    EXPECT_EQ(view_->top, 0);
}

TEST_F(ViewEdit, EnterEndsTheDialogLoopAndTheFlushWritesTheEdits) {
    bench(128);
    poke(0x10, {0x00});
    reload();
    show(0, 1);
    type("C3");
    keys({KEY_ENTER});
    DialogResult r = dialog_run(window_.get());
    EXPECT_EQ(r.control, 0);
    EXPECT_EQ(r.code, 1);
    // Enter ends the loop without writing anything; the edit waits in the view pages until
    // pages_flush is called.
    EXPECT_EQ(peek(0x10, 1), std::vector<uint8_t>{0x00});
    pages_flush();
    EXPECT_EQ(peek(0x10, 1), std::vector<uint8_t>{0xC3});
}

TEST_F(ViewEdit, MovingTheBlocksWritesTheEditsBack) {
    bench(128);
    show(100, 0);
    press({key_char('1'), key_char('2')});
    show(2016, 15);
    edit_column(view_) = 0;
    // Record 2031 is past 1024, so this edit lies in the upper half of the window, while the one
    // at record 100 lies in the lower.
    press({key_char('3'), key_char('4')});  // record 2031: block 1
    key(KEY_DOWN);                          // block 0 leaves the pages
    EXPECT_EQ(view_block, 1);
    EXPECT_EQ(peek(100 * 16, 1), std::vector<uint8_t>{0x12});
    // Block 1 became the lower half at the Down above and was still unwritten. The jump to the
    // last blocks takes it out of the window, which forces it to memory.
    key(KEY_CTRL_PGDN);  // and block 1
    EXPECT_EQ(peek(2031 * 16, 1), std::vector<uint8_t>{0x34});
    EXPECT_EQ(memory_modified, 1);
}

TEST_F(ViewEdit, RebuildStartsAgainAtAddressZero) {
    bench(128);
    pages_move(3);
    show(500, 4);
    // Changes the setting alone; the rebuild is what has to carry it into the view's own flag.
    show_all_chars = 1;
    edit_column(view_) = 9;
    press({key_char('1')});
    view_edit_rebuild(view_);
    EXPECT_EQ(view_block, 0);
    EXPECT_EQ(view_->top, 0);
    EXPECT_EQ(view_->row, 0);
    EXPECT_EQ(edit_column(view_), 0);
    EXPECT_EQ(view_show_all_chars(view_), 1);
    EXPECT_EQ(dirty_low + dirty_high, 0);
    EXPECT_EQ(line(0).substr(0, 8), "0000000:");
}

// A press at a 1-based screen cell, as the dialog loop hands it over.
MouseEvent press_at(int col, int row) {
    MouseEvent event;
    event.column = col - 1;
    event.row = row - 1;
    return event;
}

MouseEvent wheel_step(bool down) {
    MouseEvent event;
    event.action = down ? MouseEvent::Action::WheelDown : MouseEvent::Action::WheelUp;
    return event;
}

// Screen column of list column c is 4 + c; list row r is screen row 5 + r.
TEST_F(ViewEdit, AClickPutsTheCursorOnTheByteAndNibble) {
    const struct {
        const char* what;
        int col, row;
        int side, column, record;
        int cursor_col;  // where the cursor then shows
    } cases[] = {
        {"first byte, high nibble", 13, 6, 0, 0, 1, 13},
        {"first byte, low nibble", 14, 6, 0, 1, 1, 14},
        {"the blank after a byte", 15, 6, 0, 1, 1, 14},
        {"second byte", 16, 7, 0, 2, 2, 16},
        {"past the dash", 37, 7, 0, 16, 2, 37},
        {"the address", 5, 5, 0, 0, 0, 13},
        {"the blank before the characters", 60, 8, 0, 31, 3, 59},
        {"first character", 61, 9, 1, 0, 4, 61},
        {"last character", 76, 9, 1, 15, 4, 76},
        {"the right margin", 77, 20, 1, 15, 15, 76},
    };
    bench(128);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(view_mouse(view_, press_at(c.col, c.row)), Handled);
        EXPECT_EQ(edit_side(view_), c.side);
        EXPECT_EQ(edit_column(view_), c.column);
        EXPECT_EQ(record(), c.record);
        EXPECT_EQ(cursor(), std::make_pair(c.cursor_col, c.row));
    }
    // Then an edit lands on the byte clicked.
    view_mouse(view_, press_at(14, 6));
    key(key_char('7'));
    // The expected high nibble F is what the byte held before the edit, as nothing is poked here.
    EXPECT_EQ(view_pages[0x10], 0xF7);
    // Off the lines (the label row) nothing moves.
    view_mouse(view_, press_at(20, 4));
    EXPECT_EQ(record(), 1);
}

TEST_F(ViewEdit, TheWheelScrollsTheLinesUnderTheCursor) {
    bench(128);
    show(10, 5);
    view_mouse(view_, wheel_step(true));
    // One wheel step is three lines, and the cursor keeps its screen row while the list can still
    // scroll.
    EXPECT_EQ(view_->top, 13);
    EXPECT_EQ(view_->row, 5);
    view_mouse(view_, wheel_step(false));
    view_mouse(view_, wheel_step(false));
    EXPECT_EQ(view_->top, 7);
    // At the top the cursor moves on instead.
    show(1, 5);
    view_mouse(view_, wheel_step(false));
    EXPECT_EQ(view_->top, 0);
    view_mouse(view_, wheel_step(false));
    EXPECT_EQ(view_->top, 0);
    // The first step up used the one line left above and kept row 5; the second finds the top at 0
    // and takes the cursor from row 5 to row 2.
    EXPECT_EQ(view_->row, 2);
    // The view follows into the next block: the cursor's address moves by three lines.
    show(2015, 5);
    // Compared by address because the top and block both change: 2015 + 3 = 2018 passes 2016, so
    // the window moves on while the cursor's address grows by 3 * 16 = 48.
    const uint32_t before = cursor_address();
    view_mouse(view_, wheel_step(true));
    EXPECT_EQ(view_block, 1);
    EXPECT_EQ(cursor_address(), before + 48);
}

}  // namespace

namespace {

class ViewMarks : public ViewTest {
protected:
    // Attribute of byte k's hex group (both cells) and its character on list row r.
    uint8_t hex_attr(int r, int k) const {
        // Byte k starts at screen column 13 + 3 * k, the same place where the cursor shows for its
        // high nibble.
        const uint8_t a = screen_attr(5 + 9 + 3 * k - 1, 5 + r);
        EXPECT_EQ(screen_attr(5 + 9 + 3 * k, 5 + r), a) << "the group's two cells differ";
        return a;
    }
    uint8_t char_attr(int r, int k) const { return screen_attr(4 + 57 + k, 5 + r); }
    std::string position() const { return screen_text(4, 4, 74).substr(59, 12); }
};

// Bytes edited and not yet written back have their own attribute, on the
// cursor row and off it, through scrolling and a block move, until they are
// written back or dropped.
TEST_F(ViewMarks, EditedBytesShowUntilWrittenBack) {
    bench(128);
    edit_column(view_) = 2;  // byte 1
    press({key_char('A'), key_char('B')});
    EXPECT_EQ(hex_attr(0, 1), 0x5E) << "on the cursor row";
    EXPECT_EQ(char_attr(0, 1), 0x1E);
    EXPECT_EQ(hex_attr(0, 0), 0x5F);
    EXPECT_EQ(hex_attr(0, 2), 0x5F);
    key(KEY_DOWN);
    EXPECT_EQ(hex_attr(0, 1), 0x34) << "off the cursor row";
    EXPECT_EQ(char_attr(0, 1), 0x34);
    EXPECT_EQ(hex_attr(0, 0), 0x30);
    EXPECT_EQ(char_attr(0, 0), 0x38);
    for (int i = 0; i < 20; ++i) key(KEY_DOWN);
    // One more Up than Down, since the cursor was already on record 1.
    for (int i = 0; i < 21; ++i) key(KEY_UP);
    EXPECT_EQ(view_->top, 0);
    EXPECT_EQ(hex_attr(0, 1), 0x5E) << "scrolled out and back";
    key(KEY_DOWN);
    EXPECT_EQ(hex_attr(0, 1), 0x34);
    EXPECT_EQ(hex_attr(5, 1), 0x30) << "another record, same byte";
    key(KEY_PGDN);
    key(KEY_PGDN);
    // The mark belongs to the byte in the window, not to the screen row: two pages down, row 0
    // shows record 32 and must be plain.
    EXPECT_EQ(hex_attr(0, 1), 0x30) << "a row that took another record";

    // Edits in block 1 move with it to the low half when the pages move on.
    show(2016, 15);
    edit_column(view_) = 0;
    key(key_char('7'));
    key(KEY_DOWN);  // the pages move: block 0 is written back
    ASSERT_EQ(view_block, 1);
    EXPECT_FALSE(view_edited.test(16 + 1)) << "written back with block 0";
    // view_edited is indexed by byte offset in the window, so the mark has to shift down by 1024
    // records with its block. Record 2031 becomes 1007, which is row 14 under a top of 993.
    EXPECT_TRUE(view_edited.test((2031 - 1024) * 16));
    EXPECT_EQ(hex_attr(15 - 1, 0), 0x34);
    pages_flush();
    // Draws the rows again after the flush, so that the attributes read next reflect the cleared
    // marks.
    list_box_show_from(view_, view_->top);
    EXPECT_EQ(hex_attr(15 - 1, 0), 0x30) << "written back";
    EXPECT_TRUE(view_edited.none());

    key(key_char('9'));
    view_edit_refresh(view_);
    EXPECT_TRUE(view_edited.none()) << "dropped";
}

TEST_F(ViewMarks, MonochromeUnderlinesEditedBytes) {
    set_monochrome(true);
    bench(128);
    key(key_char('5'));
    // In monochrome attributes 01h is underlined and 09h is underlined and bright, so an edited
    // byte stays underlined and the cursor row adds the brightness.
    EXPECT_EQ(hex_attr(0, 0), 0x09);
    key(KEY_DOWN);
    EXPECT_EQ(hex_attr(0, 0), 0x01);
    EXPECT_EQ(char_attr(0, 0), 0x01);
}

// The label row shows the cursor's address and how far through memory it
// lies, from 0 % at the first byte to 100 % at the last.
TEST_F(ViewMarks, TheLabelRowShowsTheCursorsAddressAndPosition) {
    bench(128);
    EXPECT_EQ(position(), "0000000   0%");
    key(KEY_END);
    EXPECT_EQ(position(), "000000F   0%");
    key(KEY_CTRL_PGDN);
    key(KEY_END);
    EXPECT_EQ(position(), "001FFFF 100%");
    key(KEY_CTRL_PGUP);
    // 256 pages down from address 0 is 10000h, half of 128 KB.
    for (int i = 0; i < 128 * 1024 / 256 / 2; ++i) key(KEY_PGDN);
    EXPECT_EQ(position(), "0010000  50%");
    key(KEY_RIGHT);
    EXPECT_EQ(position(), "0010000  50%") << "the low nibble of the same byte";
    key(KEY_RIGHT);
    // Two nibbles make a byte, so the address in the label changes at the second Right and not at
    // the first.
    EXPECT_EQ(position(), "0010001  50%");
    EXPECT_EQ(screen_text(4, 4, 9), "View/Edit") << "the label stays";
    EXPECT_EQ(screen_char(4 + 73, 4), 0x12) << "and the scroll mark";
}

}  // namespace
