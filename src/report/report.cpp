#include "report/report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/system/clock.h"
#include "platform/system/signals.h"

namespace {

constexpr int WAIT_STEP_MS = 500;

std::string& line_prefix() {
    static std::string prefix;
    return prefix;
}

bool quiet_lines = false;

// One line as written, ending in a newline.
std::string console_text(const char* text) {
    std::string line = "talox: " + line_prefix() + (text ? text : "");
    // File names are outside input: their control characters must not reach
    // a terminal as commands.
    for (char& c : line) {
        const auto ch = static_cast<unsigned char>(c);
        if (ch < 0x20 || ch == 0x7F) c = '?';
    }
    line += '\n';
    return line;
}

// A display's lines of its first tenth of a second wait for the next line
// after it or for the display's end and go out with it in one write: a quick
// transfer makes one system call where it made a dozen, and a slow one shows
// its later lines at once.
constexpr uint64_t HOLD_MS = 100;
// A fixed block, so that holding takes no heap; under a pipe's atomic write,
// so whole lines from several processes still never interleave.
char held[2048];
size_t held_length = 0;

void held_write() {
    if (held_length == 0) return;
    // Standard error is unbuffered: one call is one write, so lines from
    // several processes on one stream do not interleave.
    std::fwrite(held, 1, held_length, stderr);
    held_length = 0;
}

// A line that does not fit sends the held ones first.
void held_add(const std::string& line) {
    if (held_length + line.size() > sizeof held) held_write();
    if (line.size() > sizeof held) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        return;
    }
    std::memcpy(held + held_length, line.data(), line.size());
    held_length += line.size();
}

// A title such as " Loading " without its padding.
std::string trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

class StderrReporter : public Reporter {
public:
    // Nobody can answer in a batch run: a question is declined, so no caller
    // goes on, overwrites or retries on an answer never given.
    Answer message(const char* text, const char* second_text, Buttons /*buttons*/) override {
        console_line(text);
        if (second_text) console_line(second_text);
        return ANSWER_CANCEL;
    }
    Answer message_at(const std::string& file, uint64_t line, const char* reason, const char* /*text*/,
                      const char* /*second_text*/, Buttons /*buttons*/) override {
        console_line((file + ":" + std::to_string(line) + ": " + (reason ? reason : "")).c_str());
        return ANSWER_CANCEL;
    }
    int16_t ask(ScreenQuestion& /*box*/, const char* line) override {
        console_line(line);
        return -1;
    }
    void progress_open(ProgressState& progress) override {
        progress.opened_ms = clock_ms();
        progress_show(progress);
    }
    // "<title> <percent>%" at each new tenth.
    void progress_show(ProgressState& progress) override {
        const int percent = progress.percent();
        const int tenth = percent / 10;
        if (quiet_lines || tenth <= progress.reported) return;
        progress.reported = tenth;
        const std::string line = trimmed(progress.title) + " " + std::to_string(percent) + "%";
        held_add(console_text(line.c_str()));
        if (clock_ms() - progress.opened_ms >= HOLD_MS) held_write();
    }
    void progress_hide(ProgressState& /*progress*/) override { held_write(); }
    // No keys without a terminal, but a quit signal still ends the run.
    bool escape() override {
        signals_check();
        return false;
    }
    void wait(int seconds, const char* title) override {
        if (!quiet_lines) console_line(trimmed(title ? title : "").c_str());
        for (int i = 0; i < 2 * seconds; ++i) clock_delay_ms(WAIT_STEP_MS);
    }
    void ending(const char* line) override { console_line(line); }
};

// Empty while the default form reports: the screen's takes no heap, so the
// first box or progress window of a run is no memory left behind by a command.
std::unique_ptr<Reporter>& installed() {
    static std::unique_ptr<Reporter> current;
    return current;
}

Reporter*& default_form() {
    static StderrReporter lines;
    static Reporter* form = &lines;
    return form;
}

}  // namespace

void console_line(const char* text) {
    held_add(console_text(text));
    held_write();
}

void console_prefix_set(const std::string& prefix) { line_prefix() = prefix; }

void console_quiet_set(bool quiet) { quiet_lines = quiet; }

std::unique_ptr<Reporter> stderr_reporter() { return std::make_unique<StderrReporter>(); }

void reporter_default_set(Reporter& form) { default_form() = &form; }

void reporter_set(std::unique_ptr<Reporter> reporter) { installed() = std::move(reporter); }

Reporter& reporter() { return installed() ? *installed() : *default_form(); }

Answer message_box(const char* text, const char* second_text, Buttons buttons) {
    return reporter().message(text ? text : "", second_text,
                              static_cast<Buttons>(std::clamp<int>(buttons, BUTTONS_OK, BUTTONS_OK_NO_CANCEL)));
}

Answer message_at(const std::string& file, uint64_t line, const char* reason, const char* text,
                  const char* second_text, Buttons buttons) {
    return reporter().message_at(file, line, reason, text ? text : "", second_text,
                                 static_cast<Buttons>(std::clamp<int>(buttons, BUTTONS_OK, BUTTONS_OK_NO_CANCEL)));
}

bool progress_escape() { return reporter().escape(); }

void wait_window(int seconds, const char* title) {
    if (seconds > 0) reporter().wait(seconds, title);
}

void ProgressState::set(int step) {
    value = std::clamp(step, 0, std::max(maximum, 0));
    const int n =
        maximum > 0 ? static_cast<int>(static_cast<int64_t>(value) * PROGRESS_CELLS / maximum) : PROGRESS_CELLS;
    filled = std::max(filled, n);
}

int ProgressState::percent() const {
    return maximum > 0 ? static_cast<int>(static_cast<int64_t>(value) * 100 / maximum) : 100;
}

ProgressWindow::ProgressWindow(const char* title, int steps, EscRow esc_row) {
    state_.title = title ? title : "";
    state_.esc_row = esc_row;
    state_.maximum = std::max(steps, 1) - 1;
    state_.set(0);
    reporter().progress_open(state_);
}

// The form's view goes with the state; the display's held lines go out.
ProgressWindow::~ProgressWindow() { held_write(); }

void ProgressWindow::show(int step) {
    if (step == shown_) return;
    shown_ = step;
    const int filled = state_.filled;
    const int percent = state_.percent();
    state_.set(step);
    const int64_t span = state_.maximum;
    const int64_t done = state_.value;
    if (span <= 0 || done >= span) {
        next_change_ = std::numeric_limits<int>::max();
    } else {
        // The smallest values that fill the next cell and reach the next percent.
        const int64_t next_cell = ((state_.filled + 1) * span + PROGRESS_CELLS - 1) / PROGRESS_CELLS;
        const int64_t next_percent = ((done * 100 / span + 1) * span + 99) / 100;
        next_change_ = static_cast<int>(std::min(next_cell, next_percent));
    }
    if (state_.filled == filled && state_.percent() == percent) return;
    reporter().progress_show(state_);
}

void ProgressWindow::hide() { reporter().progress_hide(state_); }
