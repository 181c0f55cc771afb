/*
 * Draws a fixed table of key descriptions into a modal box with one button, and runs that box over
 * the calling window when F1 arrives.
 */
#include "shell/help.h"

#include "ui/control.h"

namespace {

constexpr int16_t SCAN_F1 = 0x3B;

struct HelpLine {
    // Start of the text, chosen per key name: 7 + 3 for "F1 -" and 3 + 7 for "Sht+F2 -" both put
    // the dash at 10.
    int column;
    int row;
    const char* text;
};

// The dashes line up in one column.
constexpr HelpLine HELP_LINES[] = {
    {7, 2, "F1 - Help"},
    {7, 3, "F2 - Toggle Hex/Ascii"},
    {7, 4, "F3 - Search Again"},
    {3, 5, "Sht+F2 - Toggle Display Mode"},
    {3, 6, "Alt+F4 - Quit"},
    {7, 7, "F9 - Ins/Rmv Card"},
    {6, 8, "F10 - Refresh View/Edit"},
};

}  // namespace

void help_window() {
    WindowPtr box = window_create({0, 0, 40, 14}, popup_style(FRAME_DOUBLE, SCHEME_MESSAGE), " Help ");
    if (!box) return;
    for (const HelpLine& line : HELP_LINES) canvas_text(box->canvas, line.column, line.row, line.text, 0);
    if (!button_create(24, 11, "   OK   ", 3, BUTTON_SHADOW, box.get())) return;
    box->focus_index = 0;
    window_open(box.get());
    window_activate(box.get());
    dialog_run(box.get());
    window_destroy(box);
}

void help_hook(Window* window, int16_t ascii, int16_t scan) {
    if (ascii != 0 || scan != SCAN_F1) return;
    // The caller is reactivated below even when help_window returns early because its box could
    // not be created.
    window_deactivate(window);
    help_window();
    window_activate(window);
}
