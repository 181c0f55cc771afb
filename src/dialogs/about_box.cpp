#include "dialogs/about_box.h"

#include "ui/control.h"
#include "ui/window.h"

void about_box() {
    WindowPtr window = window_create(0, 0, 40, 12, 3, 2, " About ", true, true, nullptr);
    if (!window) return;
    Canvas& canvas = window->canvas;
    canvas_text_at(canvas, 0, 2, 1, " Talox (TM) ");
    canvas_text_at(canvas, 0, 4, 1, "Version " TALOX_VERSION);
    canvas_text_at(canvas, 0, 6, 1, "ROM emulator control for Linux,");
    canvas_text_at(canvas, 0, 7, 1, "real boards or the simulated bench.");
    PushButton* ok = button_create(16, 9, "   OK   ", 3, true, window.get());
    if (ok) button_focus(ok);
    window_open(window.get());
    window_activate(window.get());
    // OK is the only control: whatever ends the loop closes the box.
    dialog_run(window.get());
}
