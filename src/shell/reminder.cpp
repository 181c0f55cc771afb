/*
 * Tells the user in a popup to power down the target system before the host PC, and lets them turn
 * the message off for later.
 */
#include "shell/reminder.h"

#include "state/settings.h"
#include "ui/control.h"
#include "ui/options.h"
#include "ui/window.h"

namespace {

// These follow the order of creation below, button first and check box second; swapping the two
// calls would swap their meaning.
constexpr int16_t OK_BUTTON = 0;
constexpr int16_t CHECK = 1;

}  // namespace

void reminder() {
    if (reminder_off) return;
    WindowPtr box = window_create({0, 0, 43, 10}, popup_style(FRAME_DOUBLE, SCHEME_MESSAGE), " Reminder ");
    if (!box) return;
    PushButton* ok = button_create(31, 7, "   OK   ", 3, BUTTON_SHADOW, box.get());
    canvas_text(box->canvas, 3, 2, "Power-down the TARGET System BEFORE", 0);
    canvas_text(box->canvas, 3, 3, "shutting down the HOST PC.", 0);
    CheckBox* again =
        check_box_create({.x = 3, .y = 5, .label = "Don't display this message again.", .hot_index = 0}, box.get());
    if (!ok || !again) return;
    check_box_set(again, reminder_off);
    box->focus_index = OK_BUTTON;
    window_open(box.get());
    window_activate(box.get());
    for (;;) {
        const DialogResult r = dialog_run(box.get());
        if (r.control == OK_BUTTON) {
            reminder_off = check_box_get(again);
            break;
        }
        // The tick is flipped here and reaches reminder_off only through OK.
        if (r.control == CHECK) {
            check_box_set(again, static_cast<int16_t>(1 - check_box_get(again)));
            continue;
        }
        // Leaving this way stores nothing, so a changed tick is dropped.
        if (r.control == -1) break;
    }
    window_destroy(box);
}
