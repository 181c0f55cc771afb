#pragma once
// How messages, progress, the Esc poll and waits reach the user, whoever
// shows them: the screen's windows (talox_ui registers them), plain lines on
// standard error, or a test's recorder. The engines report through these
// calls only, so they need no toolkit.
#include <cstdint>
#include <memory>
#include <string>

// BUTTONS_OK: "  OK  "; BUTTONS_OK_CANCEL adds "  Cancel  "; BUTTONS_OK_NO_CANCEL also "  No  ".
enum Buttons : int16_t { BUTTONS_OK = 1, BUTTONS_OK_CANCEL = 2, BUTTONS_OK_NO_CANCEL = 3 };
// The control that ended the box. The only button of BUTTONS_OK is control 0,
// so it answers ANSWER_CANCEL: nothing was agreed to.
enum Answer : int16_t { ANSWER_ESC = -1, ANSWER_CANCEL = 0, ANSWER_OK = 1, ANSWER_NO = 2 };

// second_text may be null. Texts too wide for the screen are cut with "..." so
// the box always fits. Without the screen the lines go to standard error and
// ANSWER_CANCEL comes back at once.
Answer message_box(const char* text, const char* second_text, Buttons buttons);
// The same box for a fault at a line of a file the user gave; without the
// screen one line "file:line: reason", as compilers write, for editors.
Answer message_at(const std::string& file, uint64_t line, const char* reason, const char* text,
                  const char* second_text, Buttons buttons);

// Reads a waiting key without waiting: true for Esc; other keys are dropped.
// Always false without the screen, where it only lets a quit signal end the run.
bool progress_escape();

// A progress window that fills in seconds x 2 half-second steps, then closes.
// Without the screen it prints the title once and waits all the same.
void wait_window(int seconds, const char* title);

// Writes one line to standard error in a single write, after "talox: " and
// the prefix set; control characters are shown as '?'.
void console_line(const char* text);
// What the next lines carry after "talox: " (a watch's time and file name).
void console_prefix_set(const std::string& prefix);
// Quiet: the progress lines and the waits' titles are not written.
void console_quiet_set(bool quiet);

// Whether a progress display has the "Press ESC Key To Abort" row.
enum EscRow : int16_t { WITHOUT_ESC_ROW = 0, WITH_ESC_ROW = 1 };

// The cells of a progress bar.
constexpr int PROGRESS_CELLS = 32;

// What a form keeps of a progress display it shows (the screen: its window).
class ProgressView {
public:
    virtual ~ProgressView() = default;
    virtual void show(int value) = 0;
    virtual void hide() = 0;
};

// One progress display as the forms see it: a bar of PROGRESS_CELLS cells
// over steps 0..maximum.
struct ProgressState {
    std::string title;  // as given, padding included
    EscRow esc_row = WITH_ESC_ROW;
    int maximum = 0;
    int value = 0;
    int filled = 0;     // cells filled so far: cells once filled stay filled
    int reported = -1;  // the tenth last written as a line
    uint64_t opened_ms = 0;  // the clock when the display was made
    std::unique_ptr<ProgressView> view;

    // Clamps value to the steps and fills the cells up to it.
    void set(int step);
    // How far the bar is, 0 to 100.
    int percent() const;
};

// A progress window for the life of the object, over steps 0..steps-1, with
// the bar at 0. Per step: set, the work, then progress_escape.
class ProgressWindow {
public:
    explicit ProgressWindow(const char* title, int steps, EscRow esc_row = WITH_ESC_ROW);
    ~ProgressWindow();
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

    ProgressState state_;
    int shown_ = 0;        // the window opens with the bar at 0
    int next_change_ = 0;  // the first step after shown_ that fills a cell or a percent
};

// A dialog the caller built, which only a screen can run.
class ScreenQuestion {
public:
    // The control that ended it, -1 when declined.
    virtual int16_t run() = 0;

protected:
    ~ScreenQuestion() = default;
};

// One way of reaching the user. One is installed at a time.
class Reporter {
public:
    virtual ~Reporter() = default;
    // Answers as message_box does.
    virtual Answer message(const char* text, const char* second_text, Buttons buttons) = 0;
    // As message_at; the box of message unless the form says it otherwise.
    virtual Answer message_at(const std::string& /*file*/, uint64_t /*line*/, const char* /*reason*/,
                              const char* text, const char* second_text, Buttons buttons) {
        return message(text, second_text, buttons);
    }
    // Runs the question and closes it again; line stands for it where there
    // is no screen. The control that ended it, -1 when declined.
    virtual int16_t ask(ScreenQuestion& box, const char* line) = 0;
    // A progress display was made with its bar at 0.
    virtual void progress_open(ProgressState& progress) = 0;
    // Its bar has a new value.
    virtual void progress_show(ProgressState& progress) = 0;
    // Out of the way of an error message.
    virtual void progress_hide(ProgressState& progress) = 0;
    virtual bool escape() = 0;
    virtual void wait(int seconds, const char* title) = 0;
    // The run ends at once (a quit signal): no box can be answered now, but
    // plain lines can still say why.
    virtual void ending(const char* line) = 0;
};

std::unique_ptr<Reporter> stderr_reporter();
// The form used while none is installed: standard error until another is
// registered (the screen's, by talox_ui). It must outlive its use.
void reporter_default_set(Reporter& form);
// Null installs the default form.
void reporter_set(std::unique_ptr<Reporter> reporter);
Reporter& reporter();
