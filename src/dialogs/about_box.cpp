/*
 * Builds a message window, writes its centred lines straight onto the canvas, adds one button and
 * blocks in the dialog loop; the window is released on return.
 */
#include "dialogs/about_box.h"

#include "ui/control.h"
#include "ui/window.h"

void about_box() {
    WindowPtr window = window_create({0, 0, 40, 12}, popup_style(FRAME_DOUBLE, SCHEME_MESSAGE), " About ");
    // Without a window the command just does nothing.
    if (!window) return;
    Canvas& canvas = window->canvas;
    canvas_text_at(canvas, 0, 2, TEXT_CENTRED, " Talox (TM) ");
    canvas_text_at(canvas, 0, 4, TEXT_CENTRED, "Version " TALOX_VERSION);
    canvas_text_at(canvas, 0, 6, TEXT_CENTRED, "ROM emulator control for Linux,");
    canvas_text_at(canvas, 0, 7, TEXT_CENTRED, "real boards or the simulated bench.");
    PushButton* ok = button_create(16, 9, "   OK   ", 3, BUTTON_SHADOW, window.get());
    if (ok) button_focus(ok);
    window_open(window.get());
    window_activate(window.get());
    // OK is the only control: whatever ends the loop closes the box.
    dialog_run(window.get());
}
