/*
 * Draws and edits two neighbouring 16 KB blocks of emulation memory, held in view_pages, as a list
 * of 16-byte records. The list calls back into the key, mouse, paint and cursor functions here,
 * and these share view_block, the edit column and side, the view_edited bits and the mark. An
 * address is view_block times BLOCK_BYTES plus the offset in the pages, so moving the pages by one
 * block must go with a shift of 1024 records in the top row. A typed character changes view_pages
 * alone and sets the dirty flags, while a paste writes to memory page by page and then reloads the
 * pages.
 */
#include "dialogs/view_edit.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "hardware/journal.h"
#include "hardware/memory.h"
#include "platform/keys/keyboard.h"
#include "platform/display/screen.h"
#include "state/settings.h"
#include "state/work_block.h"
#include "transfer/transfer_files.h"
#include "ui/control_paint.h"
#include "ui/message_box.h"

namespace {

// The 256 two-digit upper-case codes 00 to FF.
constexpr std::array<std::array<char, 2>, 256> hex_table = [] {
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<std::array<char, 2>, 256> table{};
    // The high nibble picks the first character and the low nibble the second: A7h gives 'A' and
    // '7'.
    for (int i = 0; i < 256; ++i) table[i] = {digits[i >> 4], digits[i & 15]};
    return table;
}();

// Records of the two view pages, and where block following turns: back when
// the top row is among the first 32 records, on when the last row shown is
// among the last 16.
constexpr int BLOCK_RECORDS = 1024;
constexpr int FOLLOW_BACK_BELOW = 32;
constexpr int FOLLOW_ON_MARGIN = 16;

// Line columns of the hex groups and the characters, and list columns of the characters.
constexpr int HEX_COLUMN = 8;
// The 16 hex groups take three cells each from column 8, so the characters start at 8 + 48 = 56.
constexpr int CHAR_COLUMN = 56;
// One more than CHAR_COLUMN, because line text is painted from list column 1 on.
constexpr int LIST_CHAR_COLUMN = 57;
constexpr int CHARS = 16;
// The character part's share of the highlighted row.
constexpr int CHAR_CELLS = 18;

// Indexes into list_box_palette; the IDLE ones colour the cursor row while the view has no focus.
enum Slot { AREA = 0, CURSOR = 1, CURSOR_IDLE = 6, CHARS_AREA = 8, CHARS_CURSOR = 9, CHARS_CURSOR_IDLE = 10 };

// Bytes edited and not yet written back: red on the list's cyan, yellow on
// the cursor row; underlined in monochrome.
constexpr uint8_t EDITED = 0x34;
constexpr uint8_t EDITED_CURSOR = 0x5E;
constexpr uint8_t EDITED_CHARS_CURSOR = 0x1E;
constexpr uint8_t EDITED_MONO = 0x01;
constexpr uint8_t EDITED_MONO_CURSOR = 0x09;
// Bytes that differ from the compared file: white on red, yellow on the
// cursor row; bold in monochrome, reverse bold on its cursor row.
constexpr uint8_t DIFFERS = 0x4F;
constexpr uint8_t DIFFERS_CURSOR = 0x4E;
constexpr uint8_t DIFFERS_MONO = 0x0F;
constexpr uint8_t DIFFERS_MONO_CURSOR = 0x78;
// The marked range: white on green, yellow on the cursor row; reverse in
// monochrome, plain on its (reverse) cursor row.
constexpr uint8_t MARKED = 0x2F;
constexpr uint8_t MARKED_CURSOR = 0x2E;
constexpr uint8_t MARKED_MONO = 0x70;
constexpr uint8_t MARKED_MONO_CURSOR = 0x07;

// The scan values view_key acts on when a key brings no character. PASTE is no key of the keyboard
// but the event that announces pasted text.
enum Scan : int16_t {
    F2 = 0x3C,
    HOME = 0x47,
    UP = 0x48,
    PGUP = 0x49,
    LEFT = 0x4B,
    RIGHT = 0x4D,
    END = 0x4F,
    DOWN = 0x50,
    PGDN = 0x51,
    SHIFT_F2 = 0x55,
    PASTE = key_scan(KEY_PASTE_EVENT),
    CTRL_END = 0x75,
    CTRL_PGDN = 0x76,
    CTRL_HOME = 0x77,
    CTRL_PGUP = 0x84,
};

void put_hex(char* out, uint8_t byte) {
    out[0] = hex_table[byte][0];
    out[1] = hex_table[byte][1];
}

// A zero byte has to become '.', in both modes, since the formatted line is a NUL-terminated
// string and would end there.
char shown_char(uint8_t byte, int show_all) {
    if (show_all) return byte == 0x00 || byte == 0xFF ? '.' : static_cast<char>(byte);
    return byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.';
}

// The last edit column is 15 on the character side, one per byte, and 31 on the hex side, one per
// nibble.
int16_t last_column(ListBox* view) { return static_cast<int16_t>(edit_side(view) ? CHARS - 1 : 2 * CHARS - 1); }

// The index counts from the start of the view pages, not from address 0.
const uint8_t* record_bytes(const ListBox* view, int index) {
    return static_cast<const uint8_t*>(view->records) + static_cast<ptrdiff_t>(index) * 16;
}

int rows_of(const ListBox* view) { return view->canvas.height; }

// With 16 rows this is 2048 - 16 - 16 = 2016: a top of 2017 puts the last row on record 2032, the
// first of the final 16.
int follow_on_above(const ListBox* view) { return 2 * BLOCK_RECORDS - FOLLOW_ON_MARGIN - rows_of(view); }

// Placing the cursor after the redraw also renews the position and the inspector, which depend on
// the new top.
void show_from(ListBox* view, int top) {
    list_box_show_from(view, top);
    view_place_cursor(view);
}

// The attributes of the bytes of record index on row: edited ones, those
// that differ from the compared file and the marked ones in their own (in
// that order), all the others in the row's own (the cursor row's highlight when on).
void mark_bytes(ListBox* view, int row, int index, bool on, bool all) {
    // A row below the last record has no bytes behind it, and reading the edit bits for it would
    // go out of range.
    if (index < 0 || index >= view->count) return;
    Canvas& canvas = view->canvas;
    const bool mono = mono_mode();
    const bool cursor = on && view->focused;
    const uint8_t hex_edited = mono ? (cursor ? EDITED_MONO_CURSOR : EDITED_MONO) : cursor ? EDITED_CURSOR : EDITED;
    const uint8_t char_edited = mono ? hex_edited : cursor ? EDITED_CHARS_CURSOR : EDITED;
    const uint8_t differs = mono ? (cursor ? DIFFERS_MONO_CURSOR : DIFFERS_MONO) : cursor ? DIFFERS_CURSOR : DIFFERS;
    const uint8_t marked = mono ? (cursor ? MARKED_MONO_CURSOR : MARKED_MONO) : cursor ? MARKED_CURSOR : MARKED;
    const uint8_t hex_plain = list_box_palette[!on ? AREA : view->focused ? CURSOR : CURSOR_IDLE];
    const uint8_t char_plain = list_box_palette[!on ? CHARS_AREA : view->focused ? CHARS_CURSOR : CHARS_CURSOR_IDLE];
    // Edit bits are numbered by offset in the view pages, while differences and the mark go by
    // memory address, so both are worked out here.
    const size_t first = static_cast<size_t>(index) * 16;
    const uint32_t address = static_cast<uint32_t>(view_block) * BLOCK_BYTES + static_cast<uint32_t>(first);
    for (int k = 0; k < CHARS; ++k) {
        const uint32_t at = address + static_cast<uint32_t>(k);
        uint8_t hex = hex_plain;
        uint8_t chars = char_plain;
        if (view_edited.test(first + static_cast<size_t>(k))) {
            hex = hex_edited;
            chars = char_edited;
        } else if (view_differences().differs(at)) {
            hex = chars = differs;
        } else if (view_mark.set && at >= view_mark.first && at <= view_mark.last) {
            hex = chars = marked;
        } else if (!all) {
            // Without all, plain bytes keep the attribute the caller has just given the whole row;
            // with it, they are painted here as well.
            continue;
        }
        // Two cells are coloured per byte, so the blank or dash after each hex group keeps the
        // row's colour.
        canvas_set_attr(canvas, 1 + HEX_COLUMN + 3 * k, row, 2, hex, ATTR_WHOLE);
        canvas_set_attr(canvas, LIST_CHAR_COLUMN + k, row, 1, chars, ATTR_WHOLE);
    }
}

// The value inspector: the bytes from the cursor on as 8-, 16- and 32-bit
// numbers, unsigned and signed; little-endian on the row above the label row,
// big-endian in the label row. Bytes past memory or the view pages are "-".
constexpr int INSPECTOR_LABEL_COLUMN = 10;
constexpr int INSPECTOR_LABEL_WIDTH = 48;

struct Inspected {
    int count = 0;  // bytes there are, up to 4
    uint8_t bytes[4] = {};
};

Inspected inspected(ListBox* view) {
    Inspected in;
    const uint32_t offset = view_cursor_offset(view);
    const uint32_t address = static_cast<uint32_t>(view_block) * BLOCK_BYTES + offset;
    const uint32_t memory = memory_kb * 1024u;
    // Reading stops at four bytes, at the end of the two view pages or at the end of memory,
    // whichever comes first; count then tells number_pair which widths can be shown.
    while (in.count < 4 && offset + in.count < 2 * BLOCK_BYTES && address + in.count < memory) {
        in.bytes[in.count] = view_pages[offset + in.count];
        ++in.count;
    }
    return in;
}

// "u s" of the n-byte value, or "-" when its bytes are not all there.
std::string number_pair(const Inspected& in, int n, bool big_endian) {
    if (in.count < n) return "-";
    uint32_t value = 0;
    for (int i = 0; i < n; ++i) value |= static_cast<uint32_t>(in.bytes[big_endian ? n - 1 - i : i]) << (8 * i);
    const int bits = 8 * n;
    const int64_t signed_value =
        (value >> (bits - 1)) & 1 ? static_cast<int64_t>(value) - (int64_t{1} << bits) : static_cast<int64_t>(value);
    return std::to_string(value) + " " + std::to_string(signed_value);
}

void show_inspector(ListBox* view) {
    Window* owner = view->owner;
    // The little-endian line is drawn two rows above the list, so a list nearer the window's top
    // has no room for it.
    if (!owner || view->count <= 0 || view->y < 2) return;
    const Inspected in = inspected(view);
    const std::string little = "LE  8: " + number_pair(in, 1, false) + "   16: " + number_pair(in, 2, false) +
                               "   32: " + number_pair(in, 4, false);
    const std::string big = "BE 16: " + number_pair(in, 2, true) + "  32: " + number_pair(in, 4, true);
    // The row above the label row, inside the frame.
    Canvas& canvas = owner->canvas;
    const int y = view->y - 2;
    const int x = view->x;
    const int width = view->canvas.width - 1;
    char line[96];
    // The text is padded as well as cut to the width, so a shorter value wipes out what a longer
    // one left behind.
    std::snprintf(line, sizeof line, "%-*.*s", width, width, little.c_str());
    canvas_text(canvas, x, y, line, 0);
    if (owner->shown) screen_put(owner->x + x, owner->y + y, owner->x + x + width - 1, owner->y + y, &canvas.at(x, y));
    std::snprintf(line, sizeof line, " %-*.*s", INSPECTOR_LABEL_WIDTH - 1, INSPECTOR_LABEL_WIDTH - 1, big.c_str());
    // This goes into the label canvas only; show_position puts that row on the screen afterwards.
    canvas_text(view->label_canvas, INSPECTOR_LABEL_COLUMN, 0, line, 0);
}

// The cursor's address and how far through memory it lies, at the right of the label row.
void show_position(ListBox* view) {
    if (view->count <= 0) return;
    const uint32_t address = static_cast<uint32_t>(view_block) * BLOCK_BYTES + view_cursor_offset(view);
    // With last_block above 0 the total covers blocks 0 to last_block; otherwise the scope's own
    // size counts.
    const uint32_t total = last_block > 0 ? (last_block + 1u) * BLOCK_BYTES : scope_bytes;
    // Dividing by total - 1 makes the last byte 100%, and a total of 1 or less would divide by
    // zero or wrap. The product needs 64 bits, as address * 100 passes 32 bits from about 43
    // million on.
    const uint32_t percent = total > 1 ? static_cast<uint32_t>(uint64_t{address} * 100 / (total - 1)) : 0;
    char text[24];
    std::snprintf(text, sizeof text, " %07X %3u%% ", static_cast<unsigned>(address & 0xFFFFFFF), percent);
    Canvas& row = view->label_canvas;
    const int n = static_cast<int>(std::strlen(text));
    // The text has 14 characters, so in a row 74 wide it starts at column 58, right where the
    // inspector's 48 cells from column 10 end.
    canvas_text(row, row.width - 2 - n, 0, text, 0);
    // Must come before control_put, which shows the label row with the inspector's part in it.
    show_inspector(view);
    control_put(*view, row, 0, -1);
}

// The pages hold view_block and the block after it, so they can move on only while view_block + 1
// is below last_block. Taking 1024 off the top then shows the same addresses: record 2020 becomes
// 996.
void follow_on(ListBox* view) {
    if (view->top > follow_on_above(view) && view_block + 1 < last_block) {
        pages_move(static_cast<uint16_t>(view_block + 1));
        show_from(view, view->top - BLOCK_RECORDS);
    }
}

// The reverse of follow_on: one block back, every record moves up by 1024, so a top of 31 becomes
// 1055 and the screen shows the same memory.
void follow_back(ListBox* view) {
    if (view->top < FOLLOW_BACK_BELOW && view_block > 0) {
        pages_move(static_cast<uint16_t>(view_block - 1));
        show_from(view, view->top + BLOCK_RECORDS);
    }
}

// Even when the row stays, the caller may have changed the edit column or side, so the cursor
// still has to be placed.
void move_to_row(ListBox* view, int row) {
    if (row != view->row) {
        list_box_move_row(view, row);
    } else {
        view_place_cursor(view);
    }
}

void key_left(ListBox* view) {
    if (edit_column(view) > 0) {
        --edit_column(view);
        view_place_cursor(view);
        return;
    }
    // The column wraps to the end of the line before the row moves, so that the cursor is placed
    // with both new; at the first record there is no line above and it goes back to 0.
    edit_column(view) = last_column(view);
    if (list_box_line_up(view) == AtTop) {
        edit_column(view) = 0;
        view_place_cursor(view);
    }
    follow_back(view);
}

void key_right(ListBox* view) {
    if (edit_column(view) < last_column(view)) {
        ++edit_column(view);
        view_place_cursor(view);
        return;
    }
    // The old column is kept because at the last record no line follows, and the cursor must then
    // stay where it was.
    int16_t was = edit_column(view);
    edit_column(view) = 0;
    if (list_box_line_down(view) == AtBottom) {
        edit_column(view) = was;
        view_place_cursor(view);
    }
    follow_on(view);
}

// A page key shows the next page whatever the blocks: where block following
// turns, or where the page would not fit in the view pages, they move a block
// first, unseen.
void key_page_up(ListBox* view) {
    if (view->count <= 0) return;
    const int rows = rows_of(view);
    if ((view->top < FOLLOW_BACK_BELOW || view->top < rows) && view_block > 0) {
        pages_move(static_cast<uint16_t>(view_block - 1));
        // Only the number changes here; the redraw waits for show_from. From block 3 with top 10
        // and 16 rows, the pages move to block 2, top becomes 1034 and the page shown starts at
        // 1018.
        view->top = static_cast<int16_t>(view->top + BLOCK_RECORDS);
    }
    if (view->top > 0) {
        show_from(view, std::max(view->top - rows, 0));
    } else {
        // With nothing left above, the cursor goes to the first row instead.
        move_to_row(view, 0);
    }
}

void key_page_down(ListBox* view) {
    if (view->count <= 0) return;
    const int rows = rows_of(view);
    if ((view->top > follow_on_above(view) || view->top + rows > view->max_top) && view_block + 1 < last_block) {
        pages_move(static_cast<uint16_t>(view_block + 1));
        // From top 2020 with 16 rows, top becomes 996 and the page shown starts at 1012, which is
        // the old record 2036.
        view->top = static_cast<int16_t>(view->top - BLOCK_RECORDS);
    }
    if (view->top != view->max_top) {
        show_from(view, std::min<int>(view->top + rows, view->max_top));
    } else {
        move_to_row(view, view->max_row);
    }
}

void key_first_block(ListBox* view) {
    edit_column(view) = 0;
    if (view_block != 0) {
        pages_move(0);
        // The row is set before show_from, which places the cursor by it.
        view->row = 0;
        show_from(view, 0);
    } else {
        list_box_first(view);
        view_place_cursor(view);
    }
}

void key_last_block(ListBox* view) {
    edit_column(view) = 0;
    if (view_block + 1 < last_block) {
        // The pages start one block before the last, so that they hold the last two blocks.
        pages_move(static_cast<uint16_t>(last_block - 1));
        view->row = view->max_row;
        show_from(view, view->max_top);
    } else {
        list_box_last(view);
        view_place_cursor(view);
    }
}

void wheel(ListBox* view, bool down) {
    if (view->count <= 0) return;
    const int top = down ? std::min<int>(view->top + WHEEL_LINES, view->max_top) : std::max(view->top - WHEEL_LINES, 0);
    if (top == view->top) {
        // The list already stands at its end, so the cursor takes the wheel's steps through the
        // normal arrow keys, which also follow into the next block.
        for (int i = 0; i < WHEEL_LINES; ++i) view_key(view, 0, down ? DOWN : UP);
        return;
    }
    show_from(view, top);
    if (down)
        follow_on(view);
    else
        follow_back(view);
}

int hex_value(int16_t ascii) {
    if (ascii >= '0' && ascii <= '9') return ascii - '0';
    if (ascii >= 'A' && ascii <= 'F') return ascii - 'A' + 10;
    if (ascii >= 'a' && ascii <= 'f') return ascii - 'a' + 10;
    return -1;
}

// An edit character: the byte changed in the view pages, its row redrawn, the cursor one step on.
int16_t edit_key(ListBox* view, int16_t ascii) {
    // A negative row means there is no cursor row, hence no byte to edit.
    if (view->row < 0) return NotHandled;
    uint8_t* bytes = view_pages + static_cast<size_t>(view->top + view->row) * 16;
    int16_t column = edit_column(view);
    const bool hex_side = edit_side(view) == 0;
    const int value = hex_value(ascii);
    if (hex_side ? value < 0 : ascii < 0x20 || ascii > 0x7E) return NotHandled;
    // Past the end of memory a wider scope shows that memory again, and no
    // write reaches there: the edit is refused rather than lost.
    const uint32_t address = static_cast<uint32_t>(view_block) * BLOCK_BYTES +
                             static_cast<uint32_t>(view->top + view->row) * 16 +
                             static_cast<uint32_t>(hex_side ? column / 2 : column);
    if (address >= memory_kb * 1024u) {
        speaker_beep();
        return Handled;
    }
    if (hex_side) {
        uint8_t& byte = bytes[column / 2];
        // An even column is the high nibble, an odd one the low: typing F on 3Ah gives FAh at an
        // even column and 3Fh at an odd one.
        byte = static_cast<uint8_t>(column % 2 ? (byte & 0xF0) | value : (byte & 0x0F) | value << 4);
    } else {
        bytes[column] = static_cast<uint8_t>(ascii);
    }
    // The bit is set before the row is painted, since mark_bytes reads it to choose the edited
    // colour.
    view_edited.set(static_cast<size_t>(view->top + view->row) * 16 +
                    static_cast<size_t>(hex_side ? column / 2 : column));
    // Both blocks are marked dirty, whichever of them holds the byte.
    dirty_low = dirty_high = 1;
    memory_modified = 1;
    view->paint_item(view, 1, view->row, static_cast<int16_t>(view->top + view->row));
    list_box_draw(view);
    // Stepping on comes last because it can move the pages, after which the row's record number
    // stands for other memory.
    key_right(view);
    return Handled;
}

}  // namespace

MarkedRange view_mark;

Differences& view_differences() {
    static Differences differences;
    return differences;
}

// Seven address digits are written: bits 24 to 27 as one digit, then three bytes of two digits. A
// dash after byte 7 splits the line into halves, and the NUL lands at index 72, the last of
// VIEW_LINE.
void view_format_line(char* out, uint32_t address, const uint8_t* bytes, int show_all) {
    out[0] = hex_table[(address >> 24) & 0x0F][1];
    put_hex(out + 1, static_cast<uint8_t>(address >> 16));
    put_hex(out + 3, static_cast<uint8_t>(address >> 8));
    put_hex(out + 5, static_cast<uint8_t>(address));
    out[7] = ':';
    for (int k = 0; k < CHARS; ++k) {
        char* group = out + HEX_COLUMN + 3 * k;
        put_hex(group, bytes[k]);
        group[2] = k == 7 ? '-' : ' ';
        out[CHAR_COLUMN + k] = shown_char(bytes[k], show_all);
    }
    out[CHAR_COLUMN + CHARS] = 0;
}

void view_paint_item(ListBox* view, int16_t column, int16_t row, int16_t index) {
    char line[VIEW_LINE];
    uint32_t address = static_cast<uint32_t>(view_block) * BLOCK_BYTES + static_cast<uint32_t>(index) * 16;
    view_format_line(line, address, record_bytes(view, index), view_show_all_chars(view));
    canvas_text(view->canvas, column, row, line, 0);
    mark_bytes(view, row, index, row == view->row, true);
}

void view_paint_rows(ListBox* view, RowPaint paint, bool on) {
    Canvas& canvas = view->canvas;
    int width = canvas.width;
    if (paint == PAINT_CLEAR) {
        // The whole area first gets the hex colour, then the 16 character cells of each row get
        // their own.
        canvas_fill_cells(canvas, 0, 0, width * canvas.height, ' ', list_box_palette[AREA]);
        for (int row = 0; row < canvas.height; ++row)
            canvas_set_attr(canvas, LIST_CHAR_COLUMN, row, CHARS, list_box_palette[CHARS_AREA], ATTR_WHOLE);
        return;
    }
    if (view->row < 0) return;
    uint8_t hex_attr = list_box_palette[AREA];
    uint8_t char_attr = list_box_palette[CHARS_AREA];
    if (on) {
        hex_attr = list_box_palette[view->focused ? CURSOR : CURSOR_IDLE];
        char_attr = list_box_palette[view->focused ? CHARS_CURSOR : CHARS_CURSOR_IDLE];
    }
    canvas_set_attr(canvas, 0, view->row, width - CHAR_CELLS, hex_attr, ATTR_WHOLE);
    canvas_set_attr(canvas, width - CHAR_CELLS, view->row, CHAR_CELLS, char_attr, ATTR_WHOLE);
    // The two fills above covered the colours of edited, differing and marked bytes in this row,
    // so these are put back.
    mark_bytes(view, view->row, view->top + view->row, on, false);
}

void view_place_cursor(ListBox* view) {
    // Done before the focus test, so the position and inspector stay right even when no hardware
    // cursor is set.
    show_position(view);
    if (!view->focused || !view->owner || view->row < 0) return;
    int column = edit_column(view);
    // Each byte before the cursor adds one blank: nibble 5, the low one of byte 2, lies at 5 + 2 +
    // 9 = 16.
    int list_column = edit_side(view) ? column + LIST_CHAR_COLUMN : column + column / 2 + HEX_COLUMN + 1;
    video_cursor_set(view->owner->x + view->x + list_column - 1, view->owner->y + view->y + view->row - 1);
}

int16_t view_key(ListBox* view, int16_t ascii, int16_t scan) {
    // Control characters (Enter, Esc, Tab) stay the dialog's. Any other
    // character is the view's even when it is no data here: passed on, a
    // letter would act as its Alt form and drive a target line or open a menu
    // in the middle of typing.
    if (ascii > 0 && ascii < 0x20) return NotHandled;
    if (ascii != 0) {
        // The result is dropped on purpose: a character edit_key turns down still counts as
        // handled.
        edit_key(view, ascii);
        return Handled;
    }
    switch (scan) {
    case PASTE: view_paste(view, paste_text(), paste_cut()); break;
    case F2:
        if (edit_side(view) == 0) {
            // Nibble 5 becomes byte 2, and switching back gives nibble 4, so the cursor always
            // returns to a high nibble.
            edit_column(view) = static_cast<int16_t>(edit_column(view) / 2);
            edit_side(view) = 1;
        } else {
            edit_column(view) = static_cast<int16_t>(edit_column(view) * 2);
            edit_side(view) = 0;
        }
        view_place_cursor(view);
        break;
    case HOME:
        edit_column(view) = 0;
        view_place_cursor(view);
        break;
    case END:
        edit_column(view) = last_column(view);
        view_place_cursor(view);
        break;
    case LEFT: key_left(view); break;
    case RIGHT: key_right(view); break;
    case UP:
        list_box_line_up(view);
        follow_back(view);
        break;
    case DOWN:
        list_box_line_down(view);
        follow_on(view);
        break;
    case PGUP: key_page_up(view); break;
    case PGDN: key_page_down(view); break;
    case SHIFT_F2:
        show_all_chars = static_cast<int16_t>(1 - show_all_chars);
        // The global and the view's copy change together; painting reads the copy, and a view
        // created later starts from the global.
        view_show_all_chars(view) = show_all_chars;
        show_from(view, view->top);
        break;
    case CTRL_HOME:
        edit_column(view) = 0;
        if (view->count > 0) move_to_row(view, 0);
        break;
    case CTRL_END:
        edit_column(view) = 0;
        if (view->count > 0) move_to_row(view, view->max_row);
        break;
    case CTRL_PGUP: key_first_block(view); break;
    case CTRL_PGDN: key_last_block(view); break;
    default: return NotHandled;
    }
    return Handled;
}

int16_t view_mouse(ListBox* view, const MouseEvent& event) {
    using Action = MouseEvent::Action;
    if (event.action == Action::WheelUp || event.action == Action::WheelDown) {
        wheel(view, event.action == Action::WheelDown);
        return Handled;
    }
    int x = 0, y = 0;
    // A release that falls here returns before the cursor or the mark is touched.
    if (!control_cell(*view, event, x, y) || y > view->max_row) return Handled;
    // A drag ends here: the press before it put the cursor where it began.
    const bool drag_end = event.action == Action::Release;
    // Has to be read before the side, column and row change below, as it is worked out from them.
    const uint32_t drag_start = view_cursor_address(view);
    // Line text starts at list column 1: byte k's hex group at 9 + 3k (high
    // nibble, low nibble, a blank), its character at 57 + k.
    constexpr int HEX_LIST_COLUMN = HEX_COLUMN + 1;
    if (x >= LIST_CHAR_COLUMN) {
        edit_side(view) = 1;
        edit_column(view) = static_cast<int16_t>(std::min(x - LIST_CHAR_COLUMN, CHARS - 1));
    } else {
        edit_side(view) = 0;
        const int cell = std::max(x - HEX_LIST_COLUMN, 0);
        // List column 16 is cell 7: byte 2 with remainder 1, which gives nibble 5. The blank after
        // a group, remainder 2, counts as the low nibble, and cells left of the hex part were
        // raised to 0.
        edit_column(view) = static_cast<int16_t>(std::min(2 * (cell / 3) + (cell % 3 ? 1 : 0), 2 * CHARS - 1));
    }
    move_to_row(view, y);
    if (drag_end) {
        const uint32_t at = view_cursor_address(view);
        // Both ends belong to the mark, and taking the smaller first lets a drag run upwards or to
        // the left.
        view_mark = {true, std::min(drag_start, at), std::max(drag_start, at)};
        list_box_show_from(view, view->top);
        view_place_cursor(view);
    }
    return Handled;
}

// A row of -1 counts as row 0. The largest result, record 2047 and byte 15, is 32767 and fits in
// 16 bits.
uint16_t view_cursor_offset(ListBox* view) {
    int record = view->top + std::max<int>(view->row, 0);
    int byte = edit_side(view) ? edit_column(view) : edit_column(view) / 2;
    return static_cast<uint16_t>(record * 16 + byte);
}

ListBox* view_edit_create(Window* window) {
    ListBoxParams params;
    params.x = VIEW_X;
    params.y = VIEW_Y;
    params.width = VIEW_WIDTH;
    params.height = VIEW_ROWS;
    params.count = scope_bytes / 16;
    params.record_size = 16;
    params.records = view_pages;
    params.label = "View/Edit";
    params.paint_item = view_paint_item;
    params.key = view_key;
    params.moved = view_place_cursor;
    params.paint_rows = view_paint_rows;
    params.mouse = view_mouse;
    ListBox* view = list_box_create(params, window);
    // The old mark and comparison are cleared only after this test, so a failed creation leaves
    // them as they were.
    if (!view) return nullptr;
    // A new View/Edit starts without a mark or a comparison.
    view_mark = {};
    view_differences().clear();
    view_show_all_chars(view) = show_all_chars;
    show_position(view);
    return view;
}

void view_edit_rebuild(ListBox* view) {
    // Addresses of another memory layout mean nothing in this one.
    view_mark = {};
    view_differences().clear();
    // Must run before the list gets its items, since scope_bytes and the view pages follow from
    // it.
    scope_set(memory_kb);
    view_show_all_chars(view) = show_all_chars;
    list_box_set_items(view, scope_bytes / 16, 16, 0, view_pages);
    show_from(view, 0);
}

void view_edit_refresh(ListBox* view) {
    // Cleared before the reload, so the dropped edits no longer count as waiting to be written.
    dirty_low = dirty_high = 0;
    pages_load(view_block);
    show_from(view, view->top);
}

uint32_t view_cursor_address(ListBox* view) {
    return static_cast<uint32_t>(view_block) * BLOCK_BYTES + view_cursor_offset(view);
}

namespace {
// The first call marks one byte. Later calls replace one end: with 100h to 200h marked, a start
// set at 300h crosses the end, and the swap leaves 200h to 300h.
void mark_at(ListBox* view, bool start) {
    const uint32_t at = view_cursor_address(view);
    if (!view_mark.set) {
        view_mark = {true, at, at};
    } else if (start) {
        view_mark.first = at;
    } else {
        view_mark.last = at;
    }
    if (view_mark.first > view_mark.last) std::swap(view_mark.first, view_mark.last);
    list_box_show_from(view, view->top);
    view_place_cursor(view);
}
}  // namespace

void view_mark_start(ListBox* view) { mark_at(view, true); }
void view_mark_end(ListBox* view) { mark_at(view, false); }

void view_go_to(ListBox* view, uint32_t address) {
    // On the hex side the cursor goes to the byte's high nibble.
    edit_column(view) = static_cast<int16_t>(edit_side(view) ? address & 0x0F : 2 * (address & 0x0F));
    const int b = static_cast<int>(address >> BLOCK_SHIFT);
    const int line = static_cast<int>((address >> 4) & 0x3FF);
    int f = line < FOLLOW_BACK_BELOW && b > 0 ? b - 1 : b;
    // Capped so that a second block follows the first in the pages; with last_block below 2 they
    // can only start at block 0.
    f = last_block >= 2 ? std::min<int>(f, last_block - 1) : 0;
    if (f != view_block) pages_move(static_cast<uint16_t>(f));
    if (list_box_select(view, static_cast<int>(address >> 4) - BLOCK_RECORDS * f) == 0)
        list_box_show_from(view, view->top);
    view_place_cursor(view);
}

void view_paste(ListBox* view, const std::string& text, bool cut) {
    if (view->row < 0) return;
    const bool hex_side = edit_side(view) == 0;
    // Nibble values on the hex side, bytes on the character side.
    std::string units;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (hex_side) {
            const int v = hex_value(static_cast<int16_t>(c));
            if (v >= 0) units += static_cast<char>(v);
        } else if (c >= 0x20 && c <= 0x7E) {
            units += ch;
        }
    }
    const uint32_t at = view_cursor_address(view);
    const uint32_t memory = memory_kb * 1024u;
    if (units.empty()) return;
    if (at >= memory) {
        speaker_beep();
        return;
    }
    const uint32_t low_nibble = hex_side ? static_cast<uint32_t>(edit_column(view) & 1) : 0;
    // Half-filled bytes count as whole: three digits from a low nibble need (1 + 3 + 1) / 2 = 2
    // bytes, and so do three from a high nibble.
    const uint64_t wanted = hex_side ? (low_nibble + units.size() + 1) / 2 : units.size();
    const uint32_t room = memory - at;
    const auto bytes = static_cast<uint32_t>(std::min<uint64_t>(wanted, room));
    // Cut to what fits: four bytes of room from a low nibble take 2 * 4 - 1 = 7 digits.
    if (wanted > room) units.resize(hex_side ? 2 * size_t{room} - low_nibble : room);

    // It must also come before the loop, which reads memory and not view_pages, and before the
    // reload at the end, which would overwrite edits held only there.
    pages_flush();  // the view's own edits are a step of their own
    {
        JournalStep step("Paste");
        PageSteps steps(at, bytes);
        PageStep piece;
        size_t next = 0;
        bool high = low_nibble == 0;
        while (steps.next(piece)) {
            // The page is read first because a byte that gets just one digit keeps its other
            // nibble.
            block_read(transfer_buffer, piece.page, 0);
            uint8_t* data = transfer_buffer + piece.offset;
            for (uint32_t i = 0; i < piece.length; ++i) {
                uint8_t& byte = data[i];
                if (!hex_side) {
                    byte = static_cast<uint8_t>(units[next++]);
                    continue;
                }
                // Only the first byte can skip its high nibble. The byte count came from the
                // number of digits, so one is left here; for the low nibble below there may be
                // none. Digits A, B, C from the low nibble of 5Ch give 5Ah and BCh.
                if (high) byte = static_cast<uint8_t>((byte & 0x0F) | units[next++] << 4);
                if (next < units.size()) byte = static_cast<uint8_t>((byte & 0xF0) | units[next++]);
                high = true;
            }
            page_put(piece.page, piece.offset, data, piece.length, false);
        }
    }
    memory_modified = 1;
    // The paste went to memory past view_pages, so they are loaded again before the cursor moves.
    pages_load(view_block);
    // A paste that reaches the end of memory leaves the cursor on the last byte, as there is none
    // after it.
    view_go_to(view, std::min(at + bytes, memory - 1));
    if (wanted > room) {
        const std::string line = std::to_string(wanted - room) + " bytes past the end of memory were not pasted.";
        message_box(line.c_str(), nullptr, BUTTONS_OK);
    }
    if (cut) {
        const std::string line = "The paste was cut to its first " + std::to_string(KEY_PASTE_MAX) + " characters.";
        message_box(line.c_str(), nullptr, BUTTONS_OK);
    }
}
