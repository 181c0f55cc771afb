/*
 * Checks where messages and progress go as the installed reporter changes: to a default form, to a
 * recorder, or as lines on standard error. The fixture uninstalls the reporter after each test.
 * The console tests capture standard error around the calls and compare it whole, and some also
 * compare screen dumps from before and after to show that the screen is left alone. Where the
 * moment of output matters, the clock is stepped by hand.
 */
#include "report/report.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/system/clock.h"
#include "platform/terminal/keys.h"
#include "support/harness.h"
#include "support/recorder.h"

namespace {

// The form that stands in while none is installed, keeping what reached it.
class CountingForm : public Reporter {
public:
    // The count goes up before it is returned, so the first message answers 1 and the second 2;
    // the number tells a test whether this form took the call.
    Answer message(const char*, const char*, Buttons) override { return static_cast<Answer>(++messages); }
    int16_t ask(ScreenQuestion&, const char*) override { return -1; }
    void progress_open(ProgressState&) override {}
    void progress_show(ProgressState&) override {}
    void progress_hide(ProgressState&) override {}
    bool escape() override { return false; }
    void wait(int, const char*) override {}
    void ending(const char*) override {}
    int16_t messages = 0;
};

class ReportTest : public TaloxTest {
protected:
    void TearDown() override {
        reporter_set(nullptr);
        TaloxTest::TearDown();
    }
};

TEST_F(ReportTest, TheDefaultFormReportsUntilAnotherIsInstalledAndAgainAfterIt) {
    CountingForm form;
    reporter_default_set(form);
    EXPECT_EQ(message_box("One.", nullptr, BUTTONS_OK), 1);
    Recorder& recorder = recorder_install();
    EXPECT_EQ(message_box("Two.", nullptr, BUTTONS_OK), 0);
    EXPECT_EQ(recorder.messages.size(), 1u);
    reporter_set(nullptr);
    // The answer is 2 and not 3 because the second message went to the recorder, while this form's
    // count stood still at 1.
    EXPECT_EQ(message_box("Three.", nullptr, BUTTONS_OK), 2);
    EXPECT_EQ(&reporter(), &form);
}

TEST_F(ReportTest, ProgressStateFillsCellsAndPercentsOverItsSteps) {
    // Steps are held to the range 0 to maximum, and a full bar is 32 cells: step 10 of 20 gives 10
    // * 32 / 20 = 16 cells and 50 percent, step 99 counts as 20 and step -3 as 0. A maximum of 0
    // has nothing to divide by and counts as complete.
    struct Case {
        int maximum;
        int step;
        int value;
        int filled;
        int percent;
    } cases[] = {
        {20, 0, 0, 0, 0},      {20, 10, 10, 16, 50}, {20, 20, 20, 32, 100},
        {20, 99, 20, 32, 100}, {20, -3, 0, 0, 0},    {0, 0, 0, 32, 100},
    };
    for (const Case& c : cases) {
        ProgressState state;
        state.maximum = c.maximum;
        state.set(c.step);
        EXPECT_EQ(state.value, c.value) << c.maximum << " / " << c.step;
        EXPECT_EQ(state.filled, c.filled) << c.maximum << " / " << c.step;
        EXPECT_EQ(state.percent(), c.percent) << c.maximum << " / " << c.step;
    }
    ProgressState back;
    back.maximum = 10;
    back.set(10);
    // The percentage follows the value back down from 100 to 50, while the cell count keeps its
    // peak.
    back.set(5);
    EXPECT_EQ(back.filled, 32) << "cells once filled stay filled";
    EXPECT_EQ(back.percent(), 50);
}

TEST_F(ReportTest, ConsoleModePrintsLinesAndDeclinesQuestions) {
    // OK for a single button; Cancel for a question nobody can answer.
    struct Case {
        Buttons buttons;
        int16_t want;
    } cases[] = {{BUTTONS_OK, 0}, {BUTTONS_OK_CANCEL, 0}, {BUTTONS_OK_NO_CANCEL, 0}};
    const std::string before = screen_dump();
    reporter_set(stderr_reporter());
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        const int16_t got = message_box("File not found.", "/tmp/x.hex", c.buttons);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, c.want);
        // Each text gets a line and a prefix of its own; a null second text, as in the "Done."
        // call below, adds no line at all.
        EXPECT_EQ(err, "talox: File not found.\ntalox: /tmp/x.hex\n");
    }
    testing::internal::CaptureStderr();
    message_box("Done.", nullptr, BUTTONS_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "talox: Done.\n");
    EXPECT_EQ(screen_dump(), before);
}

// The bytes 1B, 07, 7F and the tab each become one question mark, so a file name cannot send
// escape sequences to the terminal. The printable rest of a sequence, such as "]0;owned", stays.
TEST_F(ReportTest, ConsoleLinesShowControlCharactersOfFileNamesAsQuestionMarks) {
    reporter_set(stderr_reporter());
    testing::internal::CaptureStderr();
    message_box("Unable to open:", "/tmp/\x1b]0;owned\x07\x1b[2Jx\x7f\tz.hex", BUTTONS_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "talox: Unable to open:\ntalox: /tmp/?]0;owned??[2Jx??z.hex\n");
}

TEST_F(ReportTest, ProgressWindowInConsoleModeReportsTenths) {
    const std::string before = screen_dump();
    reporter_set(stderr_reporter());
    testing::internal::CaptureStderr();
    {
        // Of 21 steps, numbered 0 to 20, each is worth 5 percent, and a line appears only when a
        // new tenth is reached: step 1 adds nothing, step 2 prints 10%. The blanks around the
        // title are dropped in the lines.
        ProgressWindow progress(" Loading ", 21);
        for (int step = 0; step < 21; ++step) progress.set(step);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "talox: Loading 0%\ntalox: Loading 10%\ntalox: Loading 20%\ntalox: Loading 30%\ntalox: Loading 40%\n"
              "talox: Loading 50%\ntalox: Loading 60%\ntalox: Loading 70%\ntalox: Loading 80%\ntalox: Loading 90%\n"
              "talox: Loading 100%\n");
    // The Esc is queued first, so a false answer shows that the key is ignored and not merely that
    // none was pressed.
    keys({KEY_ESC});
    EXPECT_FALSE(progress_escape()) << "no keyboard in console mode";
    EXPECT_EQ(screen_dump(), before);
}

// A display's lines of its first tenth of a second go out with the next line
// after it, or at its end; later ones at once.
TEST_F(ReportTest, ConsoleProgressLinesOfAQuickDisplayGoOutTogether) {
    reporter_set(stderr_reporter());
    testing::internal::CaptureStderr();
    {
        ProgressWindow progress(" Loading ", 11);
        for (int step = 0; step <= 3; ++step) progress.set(step);
        // At 99 ms the first tenth of a second is not over, so step 4 is held as well and the
        // capture stays empty until the window closes.
        clock_advance_ms(99);
        progress.set(4);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        testing::internal::CaptureStderr();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "talox: Loading 0%\ntalox: Loading 10%\ntalox: Loading 20%\ntalox: Loading 30%\n"
              "talox: Loading 40%\n")
        << "the display's end writes them";
    testing::internal::CaptureStderr();
    {
        ProgressWindow progress(" Saving ", 11);
        // No step 0 is ever set here, yet "Saving 0%" is expected: opening the window already
        // reports it.
        progress.set(1);
        // A message pushes out the held progress lines ahead of itself, which keeps the output in
        // the order things happened.
        message_box("Disk full.", nullptr, BUTTONS_OK);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "talox: Saving 0%\ntalox: Saving 10%\ntalox: Disk full.\n");
        testing::internal::CaptureStderr();
        progress.set(2);
        // This brings the display to 100 ms, so the line for step 3 goes out and takes the held
        // one for step 2 with it.
        clock_advance_ms(100);
        progress.set(3);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "talox: Saving 20%\ntalox: Saving 30%\n");
        testing::internal::CaptureStderr();
        progress.set(4);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "talox: Saving 40%\n") << "a slow display's lines at once";
        // This last capture covers only the closing of the window, which must add nothing when no
        // line is held.
        testing::internal::CaptureStderr();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
