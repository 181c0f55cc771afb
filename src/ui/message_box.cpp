#include "ui/message_box.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "platform/display/locale_text.h"
#include "platform/keys/keyboard.h"
#include "platform/system/clock.h"
#include "platform/system/signals.h"

namespace {

constexpr int WAIT_STEP_MS = 500;

// A title such as " Loading " without its padding.
std::string trimmed(const char* title) {
    std::string s = title ? title : "";
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

int16_t box_run(const char* text, const char* second_text, int buttons) {
    // The lines often name files and paths: they are shown as the user's
    // locale has them, by the cells they take.
    int n = text_width(text);
    if (second_text) n = std::max(n, text_width(second_text));
    // A box wider than the screen would never be shown; the lines of a
    // screen-wide box are cut with "...".
    const int width = std::min(std::max(n + 6, 40), static_cast<int>(screen_columns));
    WindowPtr box = window_create(0, 0, width, 8, 3, 2, " Message ", true, true, nullptr);
    if (!box) return -1;
    canvas_name(box->canvas, 3, 2, text, width - 4, NameCut::Dots);
    if (second_text) canvas_name(box->canvas, 4, 3, second_text, width - 5, NameCut::Dots);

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

class ScreenReporter : public Reporter {
public:
    int16_t message(const char* text, const char* second_text, int buttons) override {
        return box_run(text, second_text, buttons);
    }
    int16_t ask(Window& box, const char* /*line*/) override {
        window_open(&box);
        window_activate(&box);
        const DialogResult result = dialog_run(&box);
        window_close(&box);
        return result.control;
    }
    void progress_open(Window& window, ProgressBar& /*bar*/) override {
        window_open(&window);
        window_activate(&window);
        video_flush();
    }
    void progress_show(ProgressBar& bar) override { progress_bar_paint(bar); }
    bool escape() override {
        if (!key_pressed()) return false;
        return key_ascii(key_read()) == 27;
    }
    void wait(int seconds, const char* title) override {
        const int steps = 2 * seconds;
        WindowPtr window = window_create(0, 0, 38, 5, 0, 1, title, true, true, nullptr);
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

class StderrReporter : public Reporter {
public:
    // Nobody can answer in a batch run: a question is declined (0 is Cancel
    // with two or three buttons, OK with one), so no caller goes on,
    // overwrites or retries on an answer never given.
    int16_t message(const char* text, const char* second_text, int /*buttons*/) override {
        console_line(text);
        if (second_text) console_line(second_text);
        return 0;
    }
    int16_t ask(Window& /*box*/, const char* line) override {
        console_line(line);
        return -1;
    }
    void progress_open(Window& /*window*/, ProgressBar& bar) override { progress_show(bar); }
    // "<title> <percent>%" at each new tenth.
    void progress_show(ProgressBar& bar) override {
        const int percent = progress_percent(bar);
        const int tenth = percent / 10;
        if (tenth <= bar.reported) return;
        bar.reported = static_cast<int16_t>(tenth);
        const std::string line = trimmed(bar.owner->title) + " " + std::to_string(percent) + "%";
        console_line(line.c_str());
    }
    // No keys without a terminal, but a quit signal still ends the run.
    bool escape() override {
        signals_check();
        return false;
    }
    void wait(int seconds, const char* title) override {
        console_line(trimmed(title).c_str());
        for (int i = 0; i < 2 * seconds; ++i) clock_delay_ms(WAIT_STEP_MS);
    }
    void ending(const char* line) override { console_line(line); }
};

// Empty while the screen reports: the screen's reporter takes no heap, so the
// first box or progress window of a run is no memory left behind by a command.
std::unique_ptr<Reporter>& installed() {
    static std::unique_ptr<Reporter> current;
    return current;
}

ScreenReporter& screen() {
    static ScreenReporter on_screen;
    return on_screen;
}

}  // namespace

std::unique_ptr<Reporter> screen_reporter() { return std::make_unique<ScreenReporter>(); }
std::unique_ptr<Reporter> stderr_reporter() { return std::make_unique<StderrReporter>(); }

void reporter_set(std::unique_ptr<Reporter> reporter) { installed() = std::move(reporter); }

Reporter& reporter() { return installed() ? *installed() : screen(); }

int16_t message_box(const char* text, const char* second_text, int buttons) {
    return reporter().message(text ? text : "", second_text, std::clamp(buttons, 1, 3));
}

WindowPtr progress_window_open(const char* title, int steps, ProgressBar*& bar, bool esc_row) {
    WindowPtr window = window_create(0, 0, 40, esc_row ? 6 : 5, 0, 1, title, true, true, nullptr);
    bar = nullptr;
    if (!window) return window;
    if (esc_row) {
        canvas_set_attr(window->canvas, 2, 4, 36, scheme_table[1][4], 0);
        canvas_text_at(window->canvas, 0, 4, 1, "Press ESC Key To Abort");
    }
    bar = progress_bar_create(4, 2, 32, 1, 0, std::max(steps, 1) - 1, window.get());
    if (!bar) return window;
    bar->reports = true;
    progress_bar_set(bar, 0);
    reporter().progress_open(*window, *bar);
    return window;
}

bool progress_escape() { return reporter().escape(); }

void wait_window(int seconds, const char* title) {
    if (seconds > 0) reporter().wait(seconds, title);
}

ProgressWindow::ProgressWindow(const char* title, int steps, bool esc_row) {
    window_ = progress_window_open(title, steps, bar_, esc_row);
}

void ProgressWindow::show(int step) {
    if (step == shown_ || !bar_) return;
    shown_ = step;
    const int filled = bar_->filled;
    const int percent = progress_percent(*bar_);
    progress_bar_set(bar_, step);
    const int64_t span = bar_->maximum - bar_->minimum;
    const int64_t done = bar_->value - bar_->minimum;
    const int width = bar_->canvas.width;
    if (span <= 0 || done >= span) {
        next_change_ = std::numeric_limits<int>::max();
    } else {
        // The smallest values that fill the next cell and reach the next percent.
        const int64_t next_cell = ((bar_->filled + 1) * span + width - 1) / width;
        const int64_t next_percent = ((done * 100 / span + 1) * span + 99) / 100;
        next_change_ = static_cast<int>(bar_->minimum + std::min(next_cell, next_percent));
    }
    if (bar_->filled == filled && progress_percent(*bar_) == percent) return;
    progress_bar_draw(bar_);
}

void ProgressWindow::hide() {
    if (window_) window_close(window_.get());
}
