#include "ui/message_box.h"

#include <algorithm>
#include <cstring>

int16_t message_box(const char* text, const char* second_text, int buttons) {
    if (!text) text = "";
    buttons = std::clamp(buttons, 1, 3);
    if (ui_console) {
        console_line(text);
        if (second_text) console_line(second_text);
        // Nobody can answer in a batch run: a question is declined (0 is
        // Cancel with two or three buttons, OK with one), so no caller goes on,
        // overwrites or retries on an answer never given.
        return 0;
    }

    int n = static_cast<int>(std::strlen(text));
    if (second_text) n = std::max(n, static_cast<int>(std::strlen(second_text)));
    // A box wider than the screen would never be shown; canvas_text cuts the
    // lines of a screen-wide box with "...".
    const int width = std::min(std::max(n + 6, 40), static_cast<int>(screen_columns));
    WindowPtr box = window_create(0, 0, width, 8, 3, 2, " Message ", true, true, nullptr);
    if (!box) return -1;
    canvas_text(box->canvas, 3, 2, text, 0);
    if (second_text) canvas_text(box->canvas, 4, 3, second_text, 0);

    if (buttons >= 2) button_create(width - 14, 5, "  Cancel  ", 2, true, box.get());
    if (buttons == 3) {
        button_focus(button_create(width - 32, 5, "  OK  ", 2, true, box.get()));
        button_create(width - 23, 5, "  No  ", 2, true, box.get());
    } else {
        button_focus(button_create(buttons == 1 ? width - 14 : width - 23, 5, "  OK  ", 2, true, box.get()));
    }
    window_open(box.get());
    window_activate(box.get());
    const DialogResult result = dialog_run(box.get());
    window_destroy(box);
    return result.control;
}
