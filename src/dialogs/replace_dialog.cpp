/*
 * Replaces one byte pattern by another of the same length in card memory, asking at each match or
 * doing all at once. The dialog turns its two fields into search_pattern and a replacement, sets
 * the shared search pages and position to the chosen origin, and hands over to replace_run. When
 * asking, replace_run calls back into ask_at, which moves the view to the match. Both the view
 * pages and the search state are therefore put in order again after the run.
 */
#include "dialogs/replace_dialog.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "dialogs/search_dialogs.h"
#include "dialogs/view_edit.h"
#include "hardware/memory.h"
#include "state/hex.h"
#include "state/settings.h"
#include "state/work_block.h"
#include "transfer/transfer_files.h"
#include "ui/edit_field.h"
#include "ui/message_box.h"
#include "ui/options.h"
#include "ui/window.h"
#include "view/replace.h"
#include "view/search.h"

namespace {

// As long as the Find histories' room: 32 bytes as hex digits or characters.
constexpr int HEX_CHARS = 2 * SEARCH_PATTERN_MAX;
constexpr int TEXT_CHARS = SEARCH_PATTERN_MAX;
// Control numbers in order of creation. The origin group is number 2 and needs no name, as ending
// on it only runs the dialog again. The case box is made last, and only for text, so the other
// numbers hold for both kinds.
constexpr int16_t CONTROL_FIND = 0;
constexpr int16_t CONTROL_WITH = 1;
constexpr int16_t CONTROL_ASK = 3;
constexpr int16_t CONTROL_ALL = 4;
constexpr int16_t CONTROL_CANCEL = 5;
constexpr int16_t CONTROL_CASE = 6;

// The longest field here takes 64 hex digits, well within the 257 bytes.
std::string text_of(const EditField* field) {
    char text[257] = {};
    edit_field_get_text(field, text);
    return text;
}

// The bytes a field gives: hex digit pairs, or the characters themselves.
int16_t bytes_of(const std::string& text, int16_t kind, uint8_t* out) {
    if (kind == SEARCH_KIND_HEX) return hex_pattern(text.c_str(), out);
    // Longer text is cut to SEARCH_PATTERN_MAX, so out must have room for that many bytes.
    const auto n = static_cast<int16_t>(std::min<size_t>(text.size(), SEARCH_PATTERN_MAX));
    std::memcpy(out, text.data(), static_cast<size_t>(n));
    return n;
}

// Shows the match in the view and asks about it.
int ask_at(ListBox* view, uint32_t address) {
    // This may move the view pages to another block, and the row it returns counts from the start
    // of the pages then loaded. It has to come before the row is selected.
    const int32_t record = search_view_place(view, static_cast<int32_t>(address));
    list_box_select(view, record);
    list_box_show_from(view, view->top);
    view_place_cursor(view);
    char digits[9];
    u32_to_hex(address, digits, 8);
    const std::string where = std::string("Replace the match at ") + digits + "h?";
    const Answer answer = message_box(where.c_str(), nullptr, BUTTONS_OK_NO_CANCEL);
    // OK gives 1 and No gives 0; any other answer, Cancel included, gives -1.
    if (answer == ANSWER_OK) return 1;
    if (answer == ANSWER_NO) return 0;
    return -1;
}

}  // namespace

int32_t replace_dialog(ListBox* view, int16_t kind) {
    const bool hex = kind == SEARCH_KIND_HEX;
    WindowPtr window = window_create({0, 0, 50, 13}, popup_style(FRAME_DOUBLE, SCHEME_DIALOG),
                                     hex ? " Replace Hex " : " Replace Ascii ");
    if (!window) return -1;
    window->focus_index = 0;
    const CharFilter filter = hex ? hex_digit_filter : nullptr;
    const int chars = hex ? HEX_CHARS : TEXT_CHARS;
    EditField* find = edit_field_create(
        {.x = 3, .y = 3, .width = 44, .label = "Find:", .max_length = chars + 1, .filter = filter}, window.get());
    EditField* with = edit_field_create(
        {.x = 3, .y = 6, .width = 44, .label = "Replace with:", .max_length = chars + 1, .filter = filter},
        window.get());
    OptionGroup* origin = option_group_create(
        {.x = 3, .y = 8, .width = 18, .height = 2, .capacity = 2, .exclusive = 1, .title = "Origin:"}, window.get());
    if (origin) {
        option_group_add({.x = 1, .y = 0, .label = "From Cursor", .style = RADIO_STYLE}, origin);
        option_group_add({.x = 1, .y = 1, .label = "Entire Scope", .style = RADIO_STYLE}, origin);
        option_group_set(origin, search_entire_scope ? 1 : 0, 1);
        option_group_focus_item(origin, search_entire_scope ? 1 : 0);
    }
    button_create(24, 8, " Replace ", 1, BUTTON_SHADOW, window.get());
    button_create(36, 8, " All ", 1, BUTTON_SHADOW, window.get());
    button_create(24, 10, "  Cancel  ", -1, BUTTON_SHADOW, window.get());
    CheckBox* fold = nullptr;
    if (!hex) {
        fold = check_box_create({.x = 36, .y = 10, .label = "Ignore case", .hot_index = 0}, window.get());
        if (fold) check_box_set(fold, ignore_case);
    }
    // The case box is missing on purpose in the hex form, so its absence is a failure only for
    // text.
    if (!find || !with || !origin || (!hex && !fold)) return -1;
    const std::string& last = hex ? hex_history : ascii_history;
    if (!last.empty()) edit_field_set_text(find, last.c_str());
    window_open(window.get());
    window_activate(window.get());

    bool all = false;
    for (;;) {
        const DialogResult r = dialog_run(window.get());
        if (r.control < 0 || r.code < 0 || r.control == CONTROL_CANCEL) return -1;
        if (r.control == CONTROL_CASE && fold) {
            check_box_set(fold, static_cast<int16_t>(1 - check_box_get(fold)));
            continue;
        }
        if (r.control == CONTROL_ALL) {
            all = true;
            break;
        }
        // Enter in either field works like the Replace button, with a question at each match;
        // replacing everything unasked takes the All button.
        if (r.control == CONTROL_FIND || r.control == CONTROL_WITH || r.control == CONTROL_ASK) break;
    }

    const std::string find_text = text_of(find);
    const std::string with_text = text_of(with);
    search_entire_scope = option_group_get(origin, 1) ? 1 : 0;
    if (fold) ignore_case = check_box_get(fold);
    uint8_t replacement[SEARCH_PATTERN_MAX];
    search_kind = kind;
    search_length = bytes_of(find_text, kind, search_pattern);
    const int16_t replacement_length = bytes_of(with_text, kind, replacement);
    window_close(window.get());
    if (search_length == 0) return -1;
    // The bytes are overwritten in place, so nothing may shift. Lengths are compared in bytes:
    // finding AB12 is two bytes, and FF as its replacement is one, so that pair is refused.
    if (replacement_length != search_length) {
        message_box("The replacement must be as long", "as what it replaces.", BUTTONS_OK);
        return -1;
    }
    (hex ? hex_history : ascii_history).assign(find_text);
    // Done after the history took the text, so the history keeps the letters as they were typed.
    if (!hex && ignore_case)
        for (int i = 0; i < search_length; ++i) search_pattern[i] = search_upper(search_pattern[i]);

    // Taken before the run, since ask_at moves the cursor and possibly the pages.
    const uint16_t cursor = view_cursor_offset(view);
    if (search_entire_scope) {
        search_pages_start();
    } else {
        // The search gets its own copy of the two pages in view, with the same block number, so
        // the cursor's offset is valid in it as it stands.
        std::memcpy(search_pages, view_pages, 2 * BLOCK_BYTES);
        search_block = view_block;
        search_offset = cursor;
    }
    const ReplaceQuestion ask = [view](uint32_t address) { return ask_at(view, address); };
    const ReplaceResult result =
        replace_run(replacement, !hex && ignore_case, verify_load != 0, all ? ReplaceQuestion{} : ask);
    // Search Again refuses to run while this is 0, so it cannot continue from the position the
    // replace run left behind.
    search_found = 0;
    // Memory may have changed under the view. view_block is read now, because the questions may
    // have moved it.
    pages_load(view_block);
    // A verify error is told before anything else. Answering No at every match gives "0 replaced."
    // and not "Not found.", since matches were found.
    if (result.verify_failed) {
        message_box(address_text(" Replace error at ", result.failed_address).c_str(), nullptr, BUTTONS_OK);
    } else if (result.found == 0 && !result.stopped) {
        message_box("Not found.", nullptr, BUTTONS_OK);
    } else {
        const std::string count = std::to_string(result.replaced) + " replaced.";
        message_box(count.c_str(), nullptr, BUTTONS_OK);
    }
    return static_cast<int32_t>(result.replaced);
}
