/*
 * Asks for a hexadecimal number and keeps asking until the entry fits or the user gives up.
 * accepted reduces the dialog loop's results to yes or no; hex_entry_dialog then strips leading
 * zeros, checks the length, converts and compares with max. The caller's value is written only on
 * success.
 */
#include "dialogs/hex_entry.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "state/hex.h"
#include "ui/edit_field.h"
#include "ui/message_box.h"
#include "ui/window.h"

namespace {

// More than the eight digits a 32-bit value needs, which leaves room for leading zeros.
constexpr int FIELD = 24;

// The dialog's result: OK (the field or its button) true, Cancel or Esc false.
bool accepted(Window* window) {
    for (;;) {
        const DialogResult r = dialog_run(window);
        if (r.control < 0 || r.code < 0) return false;
        if (r.control == 0 || r.control == 1) return true;
        if (r.control == 2) return false;
    }
}

}  // namespace

bool hex_entry_dialog(const char* title, const char* label, int digits, uint32_t max, uint32_t& value) {
    WindowPtr window = window_create({0, 0, 30, 8}, popup_style(FRAME_DOUBLE, SCHEME_DIALOG), title);
    if (!window) return false;
    window->focus_index = 0;
    EditField* field = edit_field_create(
        {.x = 3, .y = 3, .width = 24, .label = label, .max_length = FIELD + 1, .filter = hex_digit_filter},
        window.get());
    button_create(6, 5, "  OK  ", -1, BUTTON_SHADOW, window.get());
    button_create(15, 5, "  Cancel  ", -1, BUTTON_SHADOW, window.get());
    if (!field) return false;
    // Eight hex digits and the NUL.
    char start[9];
    u32_to_hex(value, start, 0);
    edit_field_set_text(field, start);
    for (;;) {
        window_open(window.get());
        window_activate(window.get());
        if (!accepted(window.get())) return false;
        char text[FIELD + 2] = {};
        edit_field_get_text(field, text);
        const std::string typed(text);
        if (typed.empty()) return false;
        // "001F" becomes "1F", which counts as two digits. For "000" nothing is found, and min
        // turns npos into the text's size, giving an empty string instead of an exception from
        // substr.
        const std::string significant = typed.substr(std::min(typed.find_first_not_of('0'), typed.size()));
        if (static_cast<int>(significant.size()) <= digits) {
            const uint32_t number = hex_to_u32(significant.c_str());
            if (number <= max) {
                value = number;
                return true;
            }
        }
        window_close(window.get());
        message_box("Out of range.", nullptr, BUTTONS_OK);
    }
}
