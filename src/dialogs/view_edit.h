#pragma once
// View/Edit: the hex and character view and editor of emulation memory. It is
// a ListBox over the 32 KB view pages (blocks view_block and view_block + 1),
// one 16-byte record per line, that moves the pages block by block as the
// cursor nears either end of them.
#include <cstdint>
#include <string>

#include "transfer/differences.h"
#include "ui/list_box.h"
#include "ui/window.h"

// Where the main window holds the view, and its size.
constexpr int VIEW_X = 3;
constexpr int VIEW_Y = 4;
constexpr int VIEW_WIDTH = 74;
constexpr int VIEW_ROWS = 16;
// A formatted line's buffer: 72 characters (address, ":", 16 hex groups, 16
// characters) and a NUL.
constexpr int VIEW_LINE = 73;

// View state, kept in the list's user words. list_box_set_items clears the
// edit column (the first word).
// edit_column: hex side nibble 0..31 of the line (2k high nibble of byte k,
// 2k + 1 its low nibble); character side byte 0..15.
inline int16_t& edit_column(ListBox* view) { return view->user[0]; }
// edit_side: 0 the hex part is edited, 1 the character part.
inline int16_t& edit_side(ListBox* view) { return view->user[1]; }
// The list's copy of the global show_all_chars, read by the line formatter:
// 0 shows 20h..7Eh as themselves and every other byte as "."; 1 shows every
// byte as its character except 00h and FFh.
inline int16_t& view_show_all_chars(ListBox* view) { return view->user[2]; }

// Creates the "View/Edit" list at VIEW_X, VIEW_Y of window with the four
// callbacks below, scope_bytes / 16 records over view_pages and the global
// show_all_chars. The caller shows it (list_box_show_from(view, 0)). Null when
// memory runs out.
ListBox* view_edit_create(Window* window);

// After a change of the memory configuration: scope_set(memory_kb) (edits not
// yet written back are dropped, blocks 0 and 1 loaded), the global
// show_all_chars, a fresh record count, and the list shown from record 0. The
// caller disables Search Again (scope_set has cleared search_found).
void view_edit_rebuild(ListBox* view);

// Refresh: drops the edits not yet written back, reloads the view pages from
// the emulator and redraws from the current top.
void view_edit_refresh(ListBox* view);

// Formats the line of address `address` holding `bytes` (16) into out
// (VIEW_LINE bytes) by the show_all_chars rule given.
void view_format_line(char* out, uint32_t address, const uint8_t* bytes, int show_all);

// The ListBox callbacks.
// Line formatter: record `index` formatted and written at `column` of `row`.
void view_paint_item(ListBox* view, int16_t column, int16_t row, int16_t index);
// Key handler: Handled (6) for the keys of the view and every character that
// is not a control character (one that is no data on the edited side changes
// nothing), NotHandled (0) for the rest (Enter and Esc end the dialog loop;
// Enter with code 1, after which the caller writes the edits back with
// pages_flush).
int16_t view_key(ListBox* view, int16_t ascii, int16_t scan);
// Cursor placer: the hardware cursor on the nibble or character edited.
void view_place_cursor(ListBox* view);
// Row painter: mode 1 clears the list area; mode 0 paints (on = 1) or removes
// (on = 0) the cursor row's highlight.
void view_paint_rows(ListBox* view, RowPaint paint, bool on);
// Mouse: a press puts the cursor on the nibble or character clicked (the
// address and the margins count as the line's first nibble); a wheel step
// scrolls the lines, the cursor keeping its row, and at either end moves the
// cursor on instead.
int16_t view_mouse(ListBox* view, const MouseEvent& event);

// The byte under the cursor as an offset into view_pages.
uint16_t view_cursor_offset(ListBox* view);

// The marked range (addresses, inclusive), shown in its own colours; set is
// false while there is none.
struct MarkedRange {
    bool set = false;
    uint32_t first = 0;
    uint32_t last = 0;
};
extern MarkedRange view_mark;
// The bytes that differed from a file when it was compared, shown in their own
// colours. Made at the first call (the View/Edit's creation), not at start-up.
Differences& view_differences();

// The address of the byte under the cursor.
uint32_t view_cursor_address(ListBox* view);
// Sets the mark's start (or end) at the cursor; a mark without its other end
// is that one byte, and ends given the wrong way round are swapped.
void view_mark_start(ListBox* view);
void view_mark_end(ListBox* view);
// Puts the cursor on address, on the side edited now, moving the view pages as needed.
void view_go_to(ListBox* view, uint32_t address);
// A paste at the cursor: the hex digits of text on the hex side (nibble by
// nibble, as typed), its printable ASCII characters on the character side;
// other characters are skipped. The view's edits are written back first, then
// the paste as one step of its own; the cursor goes to the byte after it.
// What passes the end of memory, or was cut from the paste, is told.
void view_paste(ListBox* view, const std::string& text, bool cut);
