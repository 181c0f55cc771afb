#pragma once
// Message boxes, progress bars, static texts, progress and wait windows.
#include <cstdint>

#include "ui/canvas.h"
#include "ui/control.h"
#include "ui/window.h"

// buttons 1: "  OK  " (0 OK); 2: adds "  Cancel  " (1 OK, 0 Cancel); 3: adds
// "  No  " (1 OK, 2 No, 0 Cancel). -1 after Esc. second_text may be null. Texts
// too wide for the screen are cut with "..." so the box always fits.
// In console mode the lines go to standard error and 0 comes back at once:
// OK of a single button, Cancel of a question.
int16_t message_box(const char* text, const char* second_text, int buttons);

// Control kind 2. Never takes the focus.
struct ProgressBar : ControlHeader {
    Canvas canvas;
    int16_t x = 0, y = 0;
    int16_t minimum = 0, maximum = 0;
    Window* owner = nullptr;
    int16_t value = 0;  // the value last set
    // Console mode: the bar of a progress window reports each tenth it reaches.
    bool console_report = false;
    int16_t console_tenth = -1;
};

extern uint8_t progress_bar_attr;  // the bar's palette byte (colour or monochrome)

// The bar belongs to the window's control table; minimum..maximum are the steps.
ProgressBar* progress_bar_create(int x, int y, int width, int height, int minimum, int maximum, Window* window);
// Paints the bar for value into its canvas (cells past the new value stay filled). Null is ignored.
void progress_bar_set(ProgressBar* bar, int value);
// Transfers the bar to the screen when its window is shown; in console mode a
// progress window's bar prints "<title> <percent>%" at each new tenth instead.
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
void static_text_draw(StaticText* text_area);

// The progress window of a long operation: 40 x 6 (40 x 5 without the
// "Press ESC Key To Abort" row), frame style 0, scheme 1, centred, with a
// 32-cell bar over steps 0..steps-1 set to 0. Opened and active; bar points
// to its bar. Per step: progress_bar_set, progress_bar_draw, the work, then
// progress_escape. window_destroy closes it. In console mode the window is
// not shown: the bar reports in plain lines.
WindowPtr progress_window_open(const char* title, int steps, ProgressBar*& bar, bool esc_row = true);
// Reads a waiting key without waiting: true for Esc; other keys are dropped.
// Always false in console mode.
bool progress_escape();

// A progress window that fills in seconds x 2 half-second steps, then closes.
// In console mode it prints the title once and waits all the same.
void wait_window(int seconds, const char* title);
