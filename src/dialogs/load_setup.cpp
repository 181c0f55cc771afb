/*
 * Lets the user set how a file is loaded into the cards, then picks the file and loads it.
 * load_setup_dialog fills its controls from shared settings such as load_start, blank_fill and
 * split_mode, and writes them back only once the start address is in range.
 * load_request_from_settings reads those settings, so they must be stored before the load.
 * split_set and file_format_set change one setting each without a window and leave it alone when
 * they refuse.
 */
#include "dialogs/load_setup.h"

#include <algorithm>
#include <string>

#include "dialogs/bench_settings.h"
#include "dialogs/file_dialog.h"
#include "dialogs/setup_dialog.h"
#include "hardware/registers.h"
#include "state/settings.h"
#include "state/transfer_request.h"
#include "transfer/load.h"
#include "transfer/transfer_files.h"
#include "ui/list_box.h"
#include "ui/message_box.h"

namespace {

// These are the control numbers dialog_run reports. They follow the order in which the dialog
// creates its controls, so one inserted in the middle shifts all those after it; that is why Merge
// comes last although it sits above the buttons.
enum LoadControl : int16_t {
    CONTROL_OK = 0,
    CONTROL_CANCEL = 1,
    CONTROL_START = 2,
    CONTROL_FILL = 3,
    CONTROL_VALUE = 4,
    CONTROL_SWAP = 5,
    CONTROL_FORMAT = 6,
    CONTROL_SPLIT = 7,
    CONTROL_MERGE = 8,
};

// Ten characters and the terminator per row, since the list box steps through the rows by
// record_size. The row number is the value of split_mode: 0 for none, 1 for Auto-Split.
constexpr char SPLIT_RECORDS[2][11] = {"None      ", "Auto-Split"};

// Only two or four units can share the data between them.
bool can_split() { return unit_count == 2 || unit_count == 4; }

}  // namespace

bool load_setup_cards() {
    uint8_t codes[2] = {};
    if (cards_detect(0, codes) != 0) return true;
    message_box("Memory card not found.", nullptr, BUTTONS_OK);
    return false;
}

bool split_set(bool auto_split) {
    if (!load_setup_cards()) return false;
    // Only turning the split on depends on the unit count; with three units, split_set(false)
    // still succeeds.
    if (auto_split && !can_split()) {
        message_box("Auto-Split needs two or four units.", nullptr, BUTTONS_OK);
        return false;
    }
    split_mode = auto_split ? 1 : 0;
    return true;
}

bool file_format_set(int16_t format) {
    // Refused before file_format is touched, so the earlier format stays in force. Formats other
    // than External are stored without a check.
    if (format == FORMAT_EXTERNAL && !ext_load_ready) {
        message_box("External needs a load program that can be run.", nullptr, BUTTONS_OK);
        return false;
    }
    file_format = format;
    return true;
}

CommandResult load_setup_dialog() {
    if (!load_setup_cards()) return CommandResult::Nothing;
    WindowPtr window = setup_window_create(34, 17, " Load Setup ");
    if (!window) return CommandResult::Nothing;
    Window* w = window.get();
    setup_buttons_create(w, 11, 14, 22, 14);
    EditField* start = address_field_create(w, 15, 2, "Start Load:", 6);
    CheckBox* fill = check_box_create({.x = 3, .y = 4, .label = "Blank Fill:", .hot_index = 0}, w);
    EditField* value = value_field_create(w, 19, 4, 5);
    CheckBox* swap = check_box_create({.x = 3, .y = 6, .label = "Swap Adjacent Bytes     ", .hot_index = 1}, w);
    OptionGroup* format = format_group_create(w, ext_load_ready);
    // A split chosen earlier with two or four units may no longer fit. It is dropped before the
    // list is built, because the list then has a single row and split_mode 1 would select a row
    // that is not there. The reset stays even if the dialog is cancelled.
    if (!can_split()) {
        split_mode = 0;
        bench_follow_settings();
    }
    ListBox* split = list_box_create({.x = 19,
                                      .y = 9,
                                      .width = 12,
                                      .height = 4,
                                      .count = can_split() ? 2 : 1,
                                      .record_size = sizeof SPLIT_RECORDS[0],
                                      .records = SPLIT_RECORDS,
                                      .label = "Split",
                                      .hot_index = 0},
                                     w);
    // In the free row above the buttons, after the others in the tab order.
    CheckBox* merge = check_box_create({.x = 3, .y = 13, .label = "Merge Into Memory", .hot_index = 3}, w);
    if (!start || !fill || !value || !swap || !format || !split || !merge) return CommandResult::Nothing;
    hex_mark(w, 25, 2);
    hex_mark(w, 25, 4);

    field_set_hex(start, load_start, HEX_EIGHT_DIGITS);
    check_box_set(fill, blank_fill);
    field_set_hex(value, blank_value, HEX_SHORTEST);
    check_box_set(swap, swap_bytes);
    check_box_set(merge, merge_load);
    list_box_show_from(split, 0);
    list_box_select(split, split_mode);
    edit_field_focus(start);
    window_open(w);
    window_activate(w);

    for (;;) {
        const DialogResult r = dialog_run(w);
        if (r.control < 0 || r.control == CONTROL_CANCEL) return CommandResult::Nothing;
        // Only the box on the screen changes here. The settings behind it wait for OK, so Cancel
        // drops the toggles.
        if (r.control == CONTROL_FILL || r.control == CONTROL_SWAP || r.control == CONTROL_MERGE) {
            check_box_flip(r.control == CONTROL_FILL ? fill : r.control == CONTROL_SWAP ? swap : merge);
            continue;
        }
        // Enter in the start field counts as OK. Ending on the value field, the format or the
        // split just runs the dialog again.
        if (r.control != CONTROL_OK && r.control != CONTROL_START) continue;

        const uint32_t address = field_hex(start);
        // Compared in whole kilobytes, so no byte total is needed. With memory_kb at 512, 7FFFFh
        // gives 511 and passes, while 80000h gives 512 and is refused.
        if (address / 1024 >= memory_kb) {
            dialog_message(w, "\"Start Load:\" out of range.",
                           address_text(" Valid range: 0h - ", memory_kb * 1024u - 1).c_str());
            // When Enter was pressed in the start field the focus is already there; only the OK
            // button has to give it up.
            if (r.control == CONTROL_OK) dialog_focus(w, CONTROL_START);
            continue;
        }
        load_start = address;
        blank_fill = check_box_get(fill);
        swap_bytes = check_box_get(swap);
        merge_load = check_box_get(merge);
        blank_value = static_cast<uint8_t>(field_hex(value) & 0xFF);
        // A negative answer from list_current becomes 0, no split.
        split_mode = static_cast<int16_t>(std::max(list_current(split), 0));
        bench_follow_settings();
        window_close(w);
        file_format = format->selected;

        std::string path = last_path();
        if (file_dialog(path, FILE_LOAD, display_name) != FILE_CHOSEN) return CommandResult::Nothing;
        // Remembered only after a file was chosen, so a cancelled file dialog keeps the earlier
        // path.
        last_path_set(path);
        switch (load_file(load_request_from_settings(path))) {
        case LoadResult::Loaded: return CommandResult::Done;
        case LoadResult::Nothing: return CommandResult::Nothing;
        case LoadResult::Aborted: return CommandResult::Aborted;
        }
        return CommandResult::Nothing;
    }
}
