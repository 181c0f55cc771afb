/*
 * Asks which range of card memory to save, and how, then picks the file and writes it. The range,
 * byte swap and format go into shared settings once the range is valid, and
 * save_request_from_settings builds the request from them. swap_bytes and file_format are the same
 * settings the load dialog uses, so a choice made here shows up there too.
 */
#include "dialogs/save_setup.h"

#include <string>

#include "dialogs/file_dialog.h"
#include "dialogs/setup_dialog.h"
#include "state/settings.h"
#include "state/transfer_request.h"
#include "transfer/save.h"
#include "transfer/transfer_files.h"

namespace {

// Numbered in the order the controls are created, which is how dialog_run reports them.
enum SaveControl : int16_t {
    CONTROL_OK = 0,
    CONTROL_CANCEL = 1,
    CONTROL_FROM = 2,
    CONTROL_TO = 3,
    CONTROL_SWAP = 4,
    CONTROL_FORMAT = 5,
};

// Where the focus goes after a refused range, unless Enter came from there.
void refocus(Window* window, int16_t ended_by, int16_t field) {
    if (ended_by != field) dialog_focus(window, field);
}

}  // namespace

CommandResult save_setup_dialog() {
    WindowPtr window = setup_window_create(31, 15, " Save Setup ");
    if (!window) return CommandResult::Nothing;
    Window* w = window.get();
    setup_buttons_create(w, 19, 9, 19, 11);
    EditField* from = address_field_create(w, 9, 2, "From:", 0);
    EditField* to = address_field_create(w, 9, 4, "To:", 0);
    CheckBox* swap = check_box_create({.x = 3, .y = 6, .label = "Swap Adjacent Bytes  ", .hot_index = 1}, w);
    OptionGroup* format = format_group_create(w, ext_save_ready);
    if (!from || !to || !swap || !format) return CommandResult::Nothing;
    hex_mark(w, 19, 2);
    hex_mark(w, 19, 4);

    // The address of the last byte, not the size: 512 KB gives 7FFFFh.
    const uint32_t last = memory_kb * 1024u - 1;
    // A range kept from earlier may reach past the present memory. It is then replaced by the
    // whole memory, before the fields are filled.
    if (!(save_from < save_to && save_to <= last)) {
        save_from = 0;
        save_to = last;
    }
    field_set_hex(from, save_from, HEX_EIGHT_DIGITS);
    field_set_hex(to, save_to, HEX_EIGHT_DIGITS);
    check_box_set(swap, swap_bytes);
    edit_field_focus(from);
    window_open(w);
    window_activate(w);

    for (;;) {
        const DialogResult r = dialog_run(w);
        if (r.control < 0 || r.control == CONTROL_CANCEL) return CommandResult::Nothing;
        if (r.control == CONTROL_SWAP) {
            check_box_flip(swap);
            continue;
        }
        if (r.control != CONTROL_OK && r.control != CONTROL_FROM && r.control != CONTROL_TO) continue;

        const uint32_t first = field_hex(from);
        const uint32_t end = field_hex(to);
        // Tells which field to send the user back to. When both addresses are outside, From comes
        // first.
        const bool from_outside = first / 1024 >= memory_kb;
        if (from_outside || end / 1024 >= memory_kb) {
            dialog_message(w, address_text("Valid range: 0h - ", last).c_str());
            refocus(w, r.control, from_outside ? CONTROL_FROM : CONTROL_TO);
            continue;
        }
        // Checked after the limits, so both addresses are known to lie within memory here.
        if (first > end) {
            dialog_message(w, "\"From:\" must be less than \"To:\".");
            refocus(w, r.control, CONTROL_FROM);
            continue;
        }
        // From here the settings hold, even if no file is chosen or the save fails.
        save_from = first;
        save_to = end;
        swap_bytes = check_box_get(swap);
        file_format = format->selected;
        window_close(w);

        std::string path = last_path();
        if (file_dialog(path, FILE_SAVE, display_name) != FILE_CHOSEN) return CommandResult::Nothing;
        last_path_set(path);
        // A failed or aborted save gives the same result as a cancelled one; only Saved counts as
        // done.
        return save_range(save_request_from_settings(path)) == SaveResult::Saved ? CommandResult::Done : CommandResult::Nothing;
    }
}
