#pragma once
// Message boxes, progress bars, static texts, progress and wait windows.
#include <cstdint>
#include <memory>

#include "ui/canvas.h"
#include "ui/control.h"
#include "ui/window.h"

// buttons 1: "  OK  " (0 OK); 2: adds "  Cancel  " (1 OK, 0 Cancel); 3: adds
// "  No  " (1 OK, 2 No, 0 Cancel). -1 after Esc. second_text may be null. Texts
// too wide for the screen are cut with "..." so the box always fits.
// Without the screen the lines go to standard error and 0 comes back at once:
// OK of a single button, Cancel of a question.
int16_t message_box(const char* text, const char* second_text, int buttons);

// Control kind 2. Never takes the focus.
struct ProgressBar : ControlHeader {
    Canvas canvas;
    int16_t x = 0, y = 0;
    int16_t minimum = 0, maximum = 0;
    Window* owner = nullptr;
    int16_t value = 0;   // the value last set
    int16_t filled = 0;  // cells of the canvas filled so far
    // The bar of a progress window: it is shown through the reporter, which
    // keeps its own mark of what it last showed here.
    bool reports = false;
    int16_t reported = -1;
};

extern uint8_t progress_bar_attr;  // the bar's palette byte (colour or monochrome)

// The bar belongs to the window's control table; minimum..maximum are the steps.
ProgressBar* progress_bar_create(int x, int y, int width, int height, int minimum, int maximum, Window* window);
// Paints the bar for value into its canvas (cells past the new value stay filled). Null is ignored.
void progress_bar_set(ProgressBar* bar, int value);
// Transfers the bar to the screen when its window is shown; a progress
// window's bar goes through the reporter instead.
void progress_bar_draw(ProgressBar* bar);
// Transfers the bar to the screen when its window is shown, whatever the reporter.
void progress_bar_paint(const ProgressBar& bar);
// How far the bar is, 0 to 100.
int progress_percent(const ProgressBar& bar);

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

// The progress window of a long operation: 40 x 6 (40 x 5 without the
// "Press ESC Key To Abort" row), frame style 0, scheme 1, centred, with a
// 32-cell bar over steps 0..steps-1 set to 0. Opened and active; bar points
// to its bar. Per step: progress_bar_set, progress_bar_draw, the work, then
// progress_escape. window_destroy closes it. Without the screen the window is
// not shown: the bar reports in plain lines.
WindowPtr progress_window_open(const char* title, int steps, ProgressBar*& bar, bool esc_row = true);
// Reads a waiting key without waiting: true for Esc; other keys are dropped.
// Always false without the screen, where it only lets a quit signal end the run.
bool progress_escape();

// A progress window that fills in seconds x 2 half-second steps, then closes.
// Without the screen it prints the title once and waits all the same.
void wait_window(int seconds, const char* title);

// A progress window for the life of the object, over steps 0..steps-1.
class ProgressWindow {
public:
    explicit ProgressWindow(const char* title, int steps, bool esc_row = true);
    ~ProgressWindow() { window_destroy(window_); }
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    // Shows the bar at step; a step already shown is not shown again.
    void set(int step) {
        // Long operations set a step per record: most change nothing that shows.
        if (step > shown_ && step < next_change_) {
            shown_ = step;
            return;
        }
        show(step);
    }
    // Out of the way of an error message.
    void hide();

private:
    void show(int step);

    WindowPtr window_;
    ProgressBar* bar_ = nullptr;
    int shown_ = 0;        // the window opens with the bar at 0
    int next_change_ = 0;  // the first step after shown_ that fills a cell or a percent
};

// How message boxes, progress windows, the Esc poll and the wait window reach
// the user: screen windows, plain lines on standard error, or a test's
// recorder. One is installed at a time; the screen until another is set.
class Reporter {
public:
    virtual ~Reporter() = default;
    // buttons 1 to 3; returns the answer as message_box does.
    virtual int16_t message(const char* text, const char* second_text, int buttons) = 0;
    // Runs a dialog the caller built and closes it again; line stands for it
    // where there is no screen. The control that ended it, -1 when declined.
    virtual int16_t ask(Window& box, const char* line) = 0;
    // A progress window was made with its bar at 0.
    virtual void progress_open(Window& window, ProgressBar& bar) = 0;
    // The bar of a progress window has a new value.
    virtual void progress_show(ProgressBar& bar) = 0;
    virtual bool escape() = 0;
    virtual void wait(int seconds, const char* title) = 0;
    // The run ends at once (a quit signal): no box can be answered now, but
    // plain lines can still say why.
    virtual void ending(const char* line) = 0;
};

std::unique_ptr<Reporter> screen_reporter();
std::unique_ptr<Reporter> stderr_reporter();
// Null installs the screen.
void reporter_set(std::unique_ptr<Reporter> reporter);
Reporter& reporter();
