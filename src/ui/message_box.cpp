/*
 * Puts the reporting calls on the screen as message boxes, questions, progress windows and timed
 * waits. Messages and questions open a window, hand control to dialog_run and return the number of
 * the control that ended it. Progress is kept in a view attached to the caller's ProgressState, so
 * showing and hiding do nothing when no view could be made. The reporter itself holds no data,
 * which makes the shared instance and separately created ones interchangeable.
 */
#include "ui/message_box.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/terminal/locale_text.h"
#include "platform/terminal/keyboard.h"
#include "platform/system/clock.h"

namespace {

// The wait loop counts two steps per second, so this value and the factor 2 there must change
// together.
constexpr int WAIT_STEP_MS = 500;

Answer box_run(const char* text, const char* second_text, Buttons buttons) {
    // The lines often name files and paths: they are shown as the user's
    // locale has them, by the cells they take.
    int n = text_width(text);
    if (second_text) n = std::max(n, text_width(second_text));
    // A box wider than the screen would never be shown; the lines of a
    // screen-wide box are cut with "...".
    const int width = std::min(std::max(n + 6, 40), static_cast<int>(screen_columns));
    WindowPtr box = window_create({0, 0, width, 8}, popup_style(FRAME_DOUBLE, SCHEME_MESSAGE), " Message ");
    if (!box) return ANSWER_ESC;
    canvas_name(box->canvas, 3, 2, text, width - 4, NameCut::Dots);
    if (second_text) canvas_name(box->canvas, 4, 3, second_text, width - 5, NameCut::Dots);

    // Positions count back from the right edge. In a 40-cell box, three buttons stand at 8, 17 and
    // 26, OK with Cancel at 17 and 26, and OK alone at 26.
    if (buttons >= BUTTONS_OK_CANCEL) button_create(width - 14, 5, "  Cancel  ", 2, BUTTON_SHADOW, box.get());
    if (buttons == BUTTONS_OK_NO_CANCEL) {
        button_focus(button_create(width - 32, 5, "  OK  ", 2, BUTTON_SHADOW, box.get()));
        button_create(width - 23, 5, "  No  ", 2, BUTTON_SHADOW, box.get());
    } else {
        button_focus(
            button_create(buttons == BUTTONS_OK ? width - 14 : width - 23, 5, "  OK  ", 2, BUTTON_SHADOW, box.get()));
    }
    window_open(box.get());
    window_activate(box.get());
    const DialogResult result = dialog_run(box.get());
    window_destroy(box);
    // The control number becomes the answer by a plain cast, so the Answer values must agree with
    // the numbers dialog_run reports.
    return static_cast<Answer>(result.control);
}

// A progress window on the screen, for as long as its display lasts.
class ScreenProgress : public ProgressView {
public:
    // Takes over the window but only borrows the bar, which belongs to that window and must not be
    // used after it is destroyed.
    ScreenProgress(WindowPtr window, ProgressBar* bar) : window_(std::move(window)), bar_(bar) {}
    ~ScreenProgress() override { window_destroy(window_); }
    ScreenProgress(const ScreenProgress&) = delete;
    ScreenProgress& operator=(const ScreenProgress&) = delete;

    void show(int value) override {
        progress_bar_set(bar_, value);
        progress_bar_draw(bar_);
    }
    void hide() override { window_close(window_.get()); }

private:
    WindowPtr window_;
    ProgressBar* bar_;
};

class ScreenReporter : public Reporter {
public:
    Answer message(const char* text, const char* second_text, Buttons buttons) override {
        return box_run(text, second_text, buttons);
    }
    int16_t ask(ScreenQuestion& box, const char* /*line*/) override { return box.run(); }
    void progress_open(ProgressState& progress) override {
        ProgressBar* bar = nullptr;
        // The bar runs from 0 to steps - 1, so maximum + 1 steps let the value maximum fill it:
        // 100 needs 101 steps.
        WindowPtr window = progress_window_open(progress.title.c_str(), progress.maximum + 1, bar, progress.esc_row);
        if (!window || !bar) return;
        progress.view = std::make_unique<ScreenProgress>(std::move(window), bar);
    }
    void progress_show(ProgressState& progress) override {
        if (progress.view) progress.view->show(progress.value);
    }
    void progress_hide(ProgressState& progress) override {
        if (progress.view) progress.view->hide();
    }
    bool escape() override {
        // Returns at once when no key is waiting. Otherwise the key is read whatever it is, so one
        // other than Esc is used up by this check.
        if (!key_pressed()) return false;
        return key_ascii(key_read()) == 27;
    }
    void wait(int seconds, const char* title) override {
        // Five seconds make 10 steps, and the bar runs from 0 to 9.
        const int steps = 2 * seconds;
        WindowPtr window = window_create({0, 0, 38, 5}, popup_style(FRAME_DOUBLE_TOP, SCHEME_PROGRESS), title);
        ProgressBar* bar = window ? progress_bar_create(4, 2, 30, 1, 0, steps - 1, window.get()) : nullptr;
        window_open(window.get());
        window_activate(window.get());
        for (int i = 0; i < steps; ++i) {
            progress_bar_set(bar, i);
            progress_bar_draw(bar);
            video_flush();
            clock_delay_ms(WAIT_STEP_MS);
        }
        key_drop_typed();
    }
    void ending(const char* /*line*/) override {}
};

ScreenReporter& screen() {
    // Built on the first call and kept until the program ends, so a reference to it can be handed
    // out as the default reporter.
    static ScreenReporter on_screen;
    return on_screen;
}

}  // namespace

// Closes the window without destroying it, since it belongs to the caller and must outlive this
// object.
int16_t WindowQuestion::run() {
    window_open(&box_);
    window_activate(&box_);
    const DialogResult result = dialog_run(&box_);
    window_close(&box_);
    return result.control;
}

std::unique_ptr<Reporter> screen_reporter() { return std::make_unique<ScreenReporter>(); }

void screen_reporter_register() { reporter_default_set(screen()); }

WindowPtr progress_window_open(const char* title, int steps, ProgressBar*& bar, EscRow esc_row) {
    WindowPtr window = window_create({0, 0, 40, esc_row == WITH_ESC_ROW ? 6 : 5},
                                     popup_style(FRAME_DOUBLE_TOP, SCHEME_PROGRESS), title);
    // Cleared first so the caller can tell the outcomes apart: no window, a window that was not
    // opened because it has no bar, or both ready.
    bar = nullptr;
    if (!window) return window;
    if (esc_row == WITH_ESC_ROW) {
        canvas_set_attr(window->canvas, 2, 4, 36, scheme_table[SCHEME_PROGRESS][4], ATTR_WHOLE);
        canvas_text_at(window->canvas, 0, 4, TEXT_CENTRED, "Press ESC Key To Abort");
    }
    // A steps value of 0 or less is treated as 1, giving the range 0 to 0 instead of a negative
    // maximum.
    bar = progress_bar_create(4, 2, PROGRESS_CELLS, 1, 0, std::max(steps, 1) - 1, window.get());
    if (!bar) return window;
    progress_bar_set(bar, 0);
    window_open(window.get());
    window_activate(window.get());
    video_flush();
    return window;
}
