#pragma once
// Message boxes, progress bars, static texts, progress and wait windows: the
// screen's form of the reporting calls of report/report.h.
#include <cstdint>
#include <memory>

#include "report/report.h"
#include "ui/canvas.h"
#include "ui/control.h"
#include "ui/window.h"

// Control kind 2. Never takes the focus.
struct ProgressBar : ControlHeader {
    Canvas canvas;
    int16_t x = 0, y = 0;
    int16_t minimum = 0, maximum = 0;
    Window* owner = nullptr;
    int16_t value = 0;   // the value last set
    int16_t filled = 0;  // cells of the canvas filled so far
};

extern uint8_t progress_bar_attr;  // the bar's palette byte (colour or monochrome)

// The bar belongs to the window's control table; minimum..maximum are the steps.
ProgressBar* progress_bar_create(int x, int y, int width, int height, int minimum, int maximum, Window* window);
// Paints the bar for value into its canvas (cells past the new value stay filled). Null is ignored.
void progress_bar_set(ProgressBar* bar, int value);
// Transfers the bar to the screen when its window is shown. Null is ignored.
void progress_bar_draw(ProgressBar* bar);

// Control kind 3. Never takes the focus.
struct StaticText : ControlHeader {
    Canvas canvas;
    int16_t x = 0, y = 0;
    uint8_t attribute = 0;
    Window* owner = nullptr;
};

// attribute below 0 (as a signed byte) takes slot 4 of the window's scheme.
StaticText* static_text_create(int x, int y, int width, int height, int attribute, Window* window);
// Rewrites the first row with text from column (cut with "..."), then draws. Safe
// from the tick handler; null is ignored.
void static_text_set(StaticText* text_area, int column, const char* text);
// Text from outside the program (a path) in the user's locale; too wide a
// text is shown by its end after "...".
void static_text_set_name(StaticText* text_area, int column, const char* text);
void static_text_draw(StaticText* text_area);

// The screen's progress window: 40 x 6 (40 x 5 without the "Press ESC Key
// To Abort" row), FRAME_DOUBLE_TOP, SCHEME_PROGRESS, centred, with a PROGRESS_CELLS bar
// over steps 0..steps-1 set to 0. Opened and active; bar points to its bar.
// window_destroy closes it. Engines use ProgressWindow, which shows this
// window through the screen's form.
WindowPtr progress_window_open(const char* title, int steps, ProgressBar*& bar, EscRow esc_row = WITH_ESC_ROW);

// A dialog window run as a question of the reporter.
class WindowQuestion final : public ScreenQuestion {
public:
    explicit WindowQuestion(Window& box) : box_(box) {}
    int16_t run() override;

private:
    Window& box_;
};

// The screen's form: windows, the keyboard's Esc.
std::unique_ptr<Reporter> screen_reporter();
// Makes the screen's form the one used while no other is installed.
void screen_reporter_register();
