/*
 * Runs the modal Environment box, which edits the display, byte-swap and reset-line settings held
 * in globals. The controls are built first, then loaded from the globals, and the globals are
 * written back only when the box ends by something other than Cancel or closing. The returned
 * result tells the caller which kind of change was made.
 */
#include "shell/environment.h"

#include <cstdlib>
#include <string>

#include "dialogs/bench_settings.h"
#include "shell/commands.h"
#include "state/settings.h"
#include "ui/control.h"
#include "ui/edit_field.h"
#include "ui/options.h"
#include "ui/window.h"

namespace {

// These values are compared with the control number dialog_run returns, so they must follow the
// order in which build() creates the controls.
enum Control : int16_t { OK = 0, CANCEL = 1, DISPLAY = 2, BEFORE = 3, RESET_LINE = 4, HOLD = 5, EXTERNAL = 6 };
enum DisplayItem : int { ROM_RANGE = 0, PRINTING_ONLY = 1 };
// LOW and HIGH double as the values kept in reset_mode; None is row 2 here but is stored as -1.
enum ResetItem : int { RESET_LOW = 0, RESET_HIGH = 1, RESET_NONE = 2 };

// Four digits give at most 9999, which fits the int16_t that holds the time.
constexpr int HOLD_DIGITS = 4;

// Borrowed pointers into the window's controls, usable only until the window is destroyed.
struct Controls {
    OptionGroup* display = nullptr;
    OptionGroup* before = nullptr;
    OptionGroup* reset_line = nullptr;
    EditField* hold = nullptr;
};

// A check box of style at (x, y) of a group's box, its first letter the hot key.
bool add_item(int x, int y, const char* label, int style, OptionGroup* group) {
    return option_group_add({.x = x, .y = y, .label = label, .hot_index = 0, .style = style}, group);
}

// False when memory ran out for any control.
bool build(Window* w, Controls& c) {
    PushButton* ok = button_create(16, 16, "   OK   ", 3, BUTTON_SHADOW, w);
    PushButton* cancel = button_create(27, 16, " Cancel ", 1, BUTTON_SHADOW, w);
    c.display = option_group_create(
        {.x = 3, .y = 2, .width = 33, .height = 2, .capacity = 2, .title = "Display", .hot_index = 0}, w);
    if (!ok || !cancel || !c.display) return false;
    if (!add_item(1, 0, "ROM Addressable Range Only", CHECK_BOX_STYLE, c.display) ||
        !add_item(1, 1, "Printing Characters Only", CHECK_BOX_STYLE, c.display))
        return false;
    c.before = option_group_create(
        {.x = 3, .y = 6, .width = 33, .height = 1, .capacity = 1, .title = "Before Displaying", .hot_index = 0}, w);
    if (!c.before || !add_item(1, 0, "Swap Adjacent Bytes", CHECK_BOX_STYLE, c.before)) return false;
    c.reset_line = option_group_create({.x = 3,
                                        .y = 9,
                                        .width = 33,
                                        .height = 3,
                                        .capacity = 3,
                                        .exclusive = 1,
                                        .title = "Set Reset Line",
                                        .hot_index = 2},
                                       w);
    if (!c.reset_line || !add_item(1, 0, "LOW on Host Access", RADIO_STYLE, c.reset_line) ||
        !add_item(1, 1, "HIGH on Host Access", RADIO_STYLE, c.reset_line) ||
        !add_item(1, 2, "None", RADIO_STYLE, c.reset_line))
        return false;
    // Hot index 18 counts from 0 through the label and lands on the A of "Access".
    c.hold = edit_field_create({.x = 29,
                                .y = 14,
                                .width = HOLD_DIGITS,
                                .label = "Hold Reset Before Access:",
                                .hot_index = 18,
                                .label_mode = LABEL_LEFT,
                                .max_length = HOLD_DIGITS + 1,
                                .filter = decimal_digit_filter},
                               w);
    if (!c.hold || !button_create(3, 16, " External ", 2, BUTTON_SHADOW, w)) return false;
    canvas_text_attr_at(w->canvas, 34, 14, scheme_table[SCHEME_MENU][2], TEXT_AT_X, "ms");
    return true;
}

// The character setting is inverted between global and box: showing all characters means "Printing
// Characters Only" is unchecked.
void set_states(Controls& c, int16_t view_all_chars) {
    option_group_set(c.display, ROM_RANGE, rom_range_only ? 1 : 0);
    option_group_set(c.display, PRINTING_ONLY, view_all_chars ? 0 : 1);
    option_group_set(c.before, 0, display_swap ? 1 : 0);
    c.display->current = c.before->current = 0;
    // Anything outside 0 to 1 selects None, so a stored -1 becomes row 2, and apply() turns row 2
    // back into -1.
    const int mode = reset_mode < 0 || reset_mode > RESET_HIGH ? int{RESET_NONE} : int{reset_mode};
    option_group_set(c.reset_line, mode, 1);
    c.reset_line->current = static_cast<int16_t>(mode);
    edit_field_set_text(c.hold, std::to_string(reset_hold_ms).c_str());
}

// Reads the controls, so the window must still exist, though it may already be closed.
EnvironmentResult apply(const Controls& c) {
    char digits[HOLD_DIGITS + 1] = {};
    edit_field_get_text(c.hold, digits);
    // An empty field gives 0.
    reset_hold_ms = static_cast<int16_t>(std::atoi(digits));
    const int16_t line = c.reset_line->selected;
    reset_mode = static_cast<int8_t>(line == RESET_LOW || line == RESET_HIGH ? line : -1);
    EnvironmentResult result = ENV_APPLIED;
    show_all_chars = option_group_get(c.display, PRINTING_ONLY) ? 0 : 1;
    const int16_t swap = option_group_get(c.before, 0);
    if (swap != display_swap) {
        display_swap = swap;
        result = ENV_SWAP_CHANGED;
    }
    // Tested after the swap so that it wins: if both changed, the caller gets ENV_SCOPE_CHANGED,
    // with the new swap already stored. A change to the character or reset settings alone stays
    // ENV_APPLIED.
    const int16_t range = option_group_get(c.display, ROM_RANGE);
    if (range != rom_range_only) {
        rom_range_only = range;
        result = ENV_SCOPE_CHANGED;
    }
    // Called last, once all the settings above hold their new values.
    bench_follow_settings();
    return result;
}

}  // namespace

EnvironmentResult environment_dialog(int16_t view_all_chars) {
    WindowPtr w = window_create({0, 0, 39, 19}, popup_style(FRAME_DOUBLE, SCHEME_DIALOG), " Environment ");
    if (!w) return ENV_NOTHING;
    Controls c;
    if (!build(w.get(), c)) return ENV_NOTHING;
    set_states(c, view_all_chars);
    w->focus_index = OK;
    window_open(w.get());
    window_activate(w.get());
    EnvironmentResult result = ENV_NOTHING;
    for (;;) {
        const DialogResult r = dialog_run(w.get());
        if (r.control == -1 || r.control == CANCEL) break;
        // Ending the dialog from the hold field counts as OK.
        if (r.control == OK || r.control == HOLD) {
            result = apply(c);
            break;
        }
        // External also accepts this box: it is closed, the other dialog runs, and then the values
        // entered here are applied from the controls, which outlive the closing.
        if (r.control == EXTERNAL) {
            window_close(w.get());
            command_dialogs.external_setup_dialog();
            result = apply(c);
            break;
        }
    }
    // Must come after apply(), because c points at controls belonging to this window.
    window_destroy(w);
    return result;
}
