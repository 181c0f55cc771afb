/*
 * Runs the commands of the Search menu and moves the view to what they find. search_command starts
 * a dialog or repeats the last search, and gets back an absolute address or a negative number;
 * search_view_place then loads the right pages and returns the row. The Find dialogs leave the
 * pattern, its length, the search pages and the position in shared state, which Search Again
 * continues from while search_found is set. The origin, case and direction choices also last from
 * one dialog to the next.
 */
#include "dialogs/search_dialogs.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "dialogs/view_edit.h"
#include "hardware/memory.h"
#include "state/hex.h"
#include "state/settings.h"
#include "state/work_block.h"
#include "ui/edit_field.h"
#include "ui/message_box.h"
#include "ui/options.h"
#include "ui/window.h"
#include "view/search.h"

namespace {

constexpr int HISTORY_HEX = 64;
constexpr int HISTORY_TEXT = 32;
constexpr int GOTO_FIELD = 24;
constexpr int ADDRESS_DIGITS = 8;

// The order in which origin_group adds its two entries.
constexpr int ORIGIN_CURSOR = 0;
constexpr int ORIGIN_SCOPE = 1;

// The Backwards box keeps its state from one Find to the next.
int16_t backwards_checked = 0;

// When there is only block 0, its size is scope_bytes; otherwise each block up to last_block
// counts as full. With blocks of 16 KB and last_block 3, the result is 3 * 16384 + 16383, or
// FFFFh.
uint32_t scope_last_address() {
    return last_block == 0 ? scope_bytes - 1u : static_cast<uint32_t>(last_block) * BLOCK_BYTES + BLOCK_BYTES - 1;
}

// The field, created first, has the focus when the dialog opens.
WindowPtr dialog_window(int width, int height, const char* title) {
    WindowPtr window = window_create({0, 0, width, height}, popup_style(FRAME_DOUBLE, SCHEME_DIALOG), title);
    if (window) window->focus_index = 0;
    return window;
}

void dialog_show(Window* window) {
    window_open(window);
    window_activate(window);
}

OptionGroup* origin_group(int x, int y, Window* window) {
    OptionGroup* group = option_group_create(
        {.x = x, .y = y, .width = 18, .height = 2, .capacity = 2, .exclusive = 1, .title = "Origin:"}, window);
    if (!group) return nullptr;
    option_group_add({.x = 1, .y = 0, .label = "From Cursor", .style = RADIO_STYLE}, group);
    option_group_add({.x = 1, .y = 1, .label = "Entire Scope", .style = RADIO_STYLE}, group);
    int current = search_entire_scope ? ORIGIN_SCOPE : ORIGIN_CURSOR;
    option_group_set(group, current, 1);
    option_group_focus_item(group, current);
    return group;
}

// Below the other controls, made last so that they keep their places and
// their Tab order.
CheckBox* backwards_box(int x, int y, Window* window) {
    CheckBox* box = check_box_create({.x = x, .y = y, .label = "Backwards", .hot_index = 0}, window);
    if (box) check_box_set(box, backwards_checked);
    return box;
}

// Runs the dialog until Enter in the field or on `ok`: true; Cancel (the
// button after ok) or Esc: false. Space, Enter or its letter on the box
// toggles it; Enter anywhere else (a group) runs it again.
bool dialog_accepted(Window* window, int field, int ok, CheckBox* box = nullptr, int box_index = -1) {
    for (;;) {
        DialogResult r = dialog_run(window);
        if (r.control < 0 || r.code < 0) return false;
        if (r.control == field || r.control == ok) return true;
        // Relies on Cancel being created straight after OK in each dialog that uses this.
        if (r.control == ok + 1) return false;
        if (box && r.control == box_index) check_box_set(box, static_cast<int16_t>(1 - check_box_get(box)));
    }
}

// Copied into out's own buffer: a history keeps the room it was given.
void field_text(const EditField* field, std::string& out) {
    char text[257] = {};
    edit_field_get_text(field, text);
    out.assign(text);
}

// The search pages and position for the origin chosen, then the search itself.
int32_t search_from(Window* window, uint16_t cursor_offset, CheckBox* box) {
    // Kept only now, once the dialog was accepted, so a cancelled Find leaves the direction as it
    // was.
    backwards_checked = check_box_get(box);
    if (search_entire_scope) {
        if (backwards_checked) {
            search_pages_end();
            search_offset = scope_bytes;  // past the last byte: a match may start there
        } else {
            search_pages_start();
        }
    } else {
        // The search works on its own copy of the two pages, so it can move on through memory
        // while the view keeps its place.
        std::memcpy(search_pages, view_pages, 2 * BLOCK_BYTES);
        search_block = view_block;
        search_offset = cursor_offset;
    }
    window_close(window);
    return backwards_checked ? search_run_back(ignore_case != 0) : search_run(ignore_case != 0);
}

}  // namespace

int32_t find_hex_dialog(uint16_t cursor_offset) {
    WindowPtr window = dialog_window(38, 10, " Find ");
    if (!window) return -1;
    EditField* field = edit_field_create({.x = 3,
                                          .y = 3,
                                          .width = 32,
                                          .label = "Hexadecimal:",
                                          .max_length = HISTORY_HEX + 1,
                                          .filter = hex_digit_filter},
                                         window.get());
    button_create(24, 5, "    OK    ", -1, BUTTON_SHADOW, window.get());
    button_create(24, 7, "  Cancel  ", -1, BUTTON_SHADOW, window.get());
    OptionGroup* origin = origin_group(3, 5, window.get());
    CheckBox* backwards = backwards_box(3, 8, window.get());
    if (!field || !origin || !backwards) return -1;
    if (!hex_history.empty()) edit_field_set_text(field, hex_history.c_str());
    dialog_show(window.get());
    // Numbers by creation: field 0, OK 1, Cancel 2, origin 3, backwards box 4.
    if (!dialog_accepted(window.get(), 0, 1, backwards, 4)) return -1;

    search_entire_scope = option_group_get(origin, ORIGIN_SCOPE) ? 1 : 0;
    field_text(field, hex_history);
    // The history has already been overwritten, so confirming an empty field clears it as well as
    // ending the command.
    if (hex_history.empty()) return -1;
    search_length = hex_pattern(hex_history.c_str(), search_pattern);
    return search_from(window.get(), cursor_offset, backwards);
}

// Gives each history room for its longest entry: 64 hex digits or 32 characters. Later assignments
// of text that fits then reuse the buffer.
void search_histories_reserve() {
    hex_history.reserve(HISTORY_HEX);
    ascii_history.reserve(HISTORY_TEXT);
}

int32_t find_ascii_dialog(uint16_t cursor_offset) {
    WindowPtr window = dialog_window(44, 12, " Find ");
    if (!window) return -1;
    EditField* field = edit_field_create(
        {.x = 3, .y = 3, .width = 38, .label = "Ascii:", .max_length = HISTORY_TEXT + 1}, window.get());
    OptionGroup* option = option_group_create(
        {.x = 3, .y = 5, .width = 18, .height = 1, .capacity = 1, .title = "Option:"}, window.get());
    if (option) option_group_add({.x = 1, .y = 0, .label = "Ignore case"}, option);
    OptionGroup* origin = origin_group(23, 5, window.get());
    button_create(17, 9, "    OK    ", -1, BUTTON_SHADOW, window.get());
    button_create(30, 9, "  Cancel  ", -1, BUTTON_SHADOW, window.get());
    CheckBox* backwards = backwards_box(3, 7, window.get());
    if (!field || !option || !origin || !backwards) return -1;
    if (!ascii_history.empty()) edit_field_set_text(field, ascii_history.c_str());
    option_group_set(option, 0, ignore_case ? 1 : 0);
    dialog_show(window.get());
    // Here the option and origin groups come before the buttons, so OK is 3, Cancel 4 and the
    // backwards box 5.
    if (!dialog_accepted(window.get(), 0, 3, backwards, 5)) return -1;

    field_text(field, ascii_history);
    ignore_case = option_group_get(option, 0) ? 1 : 0;
    search_entire_scope = option_group_get(origin, ORIGIN_SCOPE) ? 1 : 0;
    search_length = static_cast<int16_t>(std::min<size_t>(ascii_history.size(), SEARCH_PATTERN_MAX));
    if (search_length == 0) return -1;
    for (int i = 0; i < search_length; ++i) {
        auto ch = static_cast<uint8_t>(ascii_history[static_cast<size_t>(i)]);
        // Only the pattern is folded. ascii_history keeps the text as typed, so the next dialog
        // shows it unchanged.
        search_pattern[i] = ignore_case ? search_upper(ch) : ch;
    }
    return search_from(window.get(), cursor_offset, backwards);
}

int32_t goto_dialog() {
    WindowPtr window = dialog_window(30, 8, " Go To ");
    if (!window) return -1;
    EditField* field = edit_field_create({.x = 3,
                                          .y = 3,
                                          .width = 24,
                                          .label = "Address (Hex):",
                                          .max_length = GOTO_FIELD + 1,
                                          .filter = hex_digit_filter},
                                         window.get());
    button_create(6, 5, "  OK  ", -1, BUTTON_SHADOW, window.get());
    button_create(15, 5, "  Cancel  ", -1, BUTTON_SHADOW, window.get());
    if (!field) return -1;
    dialog_show(window.get());
    for (;;) {
        if (!dialog_accepted(window.get(), 0, 1)) return -1;
        std::string text;
        field_text(field, text);
        // An empty field is taken as Cancel, without a message.
        if (text.empty()) return -1;
        // Leading zeros are not significant; anything longer than 32 bits is out of range, not cut.
        size_t first = std::min(text.find_first_not_of('0'), text.size());
        // 0000012345 becomes 12345, which fits, although ten digits were typed. A text of zeros
        // alone leaves nothing here and passes the length test.
        std::string digits = text.substr(first);
        if (digits.size() <= ADDRESS_DIGITS) {
            uint32_t value = hex_to_u32(digits.c_str());
            if (value <= scope_last_address()) return static_cast<int32_t>(value);
        }
        // The window is taken down while the message is up and shown again afterwards, so the user
        // can try another address.
        window_close(window.get());
        message_box("Out of range.", nullptr, BUTTONS_OK);
        dialog_show(window.get());
    }
}

int32_t search_command(ListBox* view, int16_t item) {
    // Read before a dialog opens, as the starting point for a search from the cursor.
    const uint16_t cursor = view_cursor_offset(view);
    int32_t r = -1;
    switch (item) {
    case SEARCH_FIND_HEX:
        search_kind = SEARCH_KIND_HEX;
        r = find_hex_dialog(cursor);
        break;
    case SEARCH_FIND_ASCII:
        search_kind = SEARCH_KIND_TEXT;
        r = find_ascii_dialog(cursor);
        break;
    case SEARCH_AGAIN:
        // Nothing to continue from: the pattern and position are stale or cleared.
        if (!search_found) return -1;
        // Steps one byte past the start of the last match, or the same match would be found again.
        // Stepping by one and not by the pattern's length also finds matches that overlap.
        ++search_offset;
        r = search_run(ignore_case != 0);
        break;
    case SEARCH_AGAIN_BACK:
        if (!search_found) return -1;
        // No step is needed here: the backward search looks below search_offset, as its start at
        // scope_bytes for the entire scope shows.
        r = search_run_back(ignore_case != 0);
        break;
    // search_kind is left alone, so the cursor lands on the side of the last search.
    case SEARCH_GO_TO: r = goto_dialog(); break;
    default: return -1;
    }
    if (r < 0) return -1;
    return search_view_place(view, r);
}

// Puts the view on address r, which must not be negative: sets the edit side and column, loads the
// two pages that hold r if needed, and returns its row within them. The row is counted from
// view_block, so it is valid only until the pages move again.
int32_t search_view_place(ListBox* view, int32_t r) {
    if (search_kind == SEARCH_KIND_HEX) edit_side(view) = 0;
    if (search_kind == SEARCH_KIND_TEXT) edit_side(view) = 1;
    // The text side has one column per byte and the hex side two. For an address ending in 3, that
    // is column 3 or column 6.
    edit_column(view) = static_cast<int16_t>(edit_side(view) ? r & 0x0F : 2 * (r & 0x0F));
    const int b = r >> BLOCK_SHIFT;
    const int line = (r >> 4) & 0x3FF;
    // An address in the first 32 lines of a block is shown with the block before it as the first
    // page, so there are lines above it to see. For 8050h, b is 2 and line is 5, so f becomes 1.
    int f = line < 32 && b > 0 ? b - 1 : b;
    if (last_block >= 2) {
        // Two blocks are loaded at a time, so the first may be at most the one before the last.
        // With last_block 3, FFF0h lies in block 3 but f is 2.
        f = std::min<int>(f, last_block - 1);
    } else {
        // Blocks 0 and 1 are all there is, and both fit in the view at once.
        f = 0;
    }
    if (f != view_block) pages_move(static_cast<uint16_t>(f));
    return (r >> 4) - 1024 * f;
}
