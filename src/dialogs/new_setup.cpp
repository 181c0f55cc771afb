/*
 * Asks for the blank value and whether to fill memory with it, keeps both as shared settings, and
 * runs the fill if it was wanted. The controls start from blank_fill and blank_value, which change
 * only on OK or on Enter in the value field. fill_request_from_settings takes its values from the
 * settings, so the fill has to come after they are stored.
 */
#include "dialogs/new_setup.h"

#include "dialogs/setup_dialog.h"
#include "state/settings.h"
#include "state/transfer_request.h"
#include "transfer/fill.h"

namespace {

enum NewControl : int16_t { CONTROL_OK = 0, CONTROL_CANCEL = 1, CONTROL_FILL = 2, CONTROL_VALUE = 3 };

}  // namespace

CommandResult new_setup_dialog() {
    WindowPtr window = setup_window_create(29, 7, " New Setup ");
    if (!window) return CommandResult::Nothing;
    Window* w = window.get();
    setup_buttons_create(w, 5, 4, 16, 4);
    CheckBox* fill = check_box_create({.x = 3, .y = 2, .label = "Blank Fill:", .hot_index = 0}, w);
    EditField* value = value_field_create(w, 19, 2, 3);
    // The loop tells controls apart by number, so exactly four must exist. A button that could not
    // be made would shift the numbers of those after it.
    if (!fill || !value || w->control_count() != CONTROL_VALUE + 1) return CommandResult::Nothing;
    hex_mark(w, 23, 2);
    check_box_set(fill, blank_fill);
    field_set_hex(value, blank_value, HEX_SHORTEST);
    window_focus_control(w, CONTROL_OK);
    window_open(w);
    window_activate(w);

    for (;;) {
        const DialogResult r = dialog_run(w);
        if (r.control < 0 || r.control == CONTROL_CANCEL) return CommandResult::Nothing;
        if (r.control == CONTROL_FILL) {
            check_box_flip(fill);
            continue;
        }
        if (r.control != CONTROL_OK && r.control != CONTROL_VALUE) continue;
        blank_fill = check_box_get(fill);
        blank_value = static_cast<uint8_t>(field_hex(value) & 0xFF);
        // Without the fill the new blank value is still kept, and confirming it counts as done.
        if (!blank_fill) return CommandResult::Done;
        window_close(w);
        return fill_memory(fill_request_from_settings()) == FillResult::Filled ? CommandResult::Done : CommandResult::Aborted;
    }
}
