// Whole interactive runs: the greeting of a first run, without a
// configuration file, and leaving with memory not saved.
#include <gtest/gtest.h>

#include "platform/terminal/keys.h"
#include "shell/cmdline.h"
#include "shell/commands.h"
#include "shell/main_screen.h"
#include "shell/shell_fixture.h"
#include "shell/startup.h"
#include "shell/status.h"
#include "state/settings.h"

namespace {

class InteractiveRun : public TaloxTest {
protected:
    void SetUp() override {
        TaloxTest::SetUp();
        warm_bench();
        saved_dialogs_ = command_dialogs;
    }
    void TearDown() override {
        command_dialogs = saved_dialogs_;
        TaloxTest::TearDown();
    }
    CommandDialogs saved_dialogs_;
};

int greetings = 0;
int16_t shown_during_greeting = 0;

// Waits in its own dialog long enough for several ticks.
void greeting() {
    ++greetings;
    KeyCode key = 0;
    do key = key_read();
    while (key != KEY_ESC);
    shown_during_greeting = in_gbit_shown;
}

TEST_F(InteractiveRun, GreetsOnceBeforeTheInPanelIsKeptCurrent) {
    command_dialogs.about_box = greeting;
    greetings = 0;
    const char* argv[] = {"talox"};
    const CommandLine line = cmdline_parse(1, argv);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        pause(300);
        keys({KEY_ESC});
        pause(300);
        keys({key_alt_f(4), KEY_ENTER});
        EXPECT_EQ(talox_run(line, RunHooks{}), 0);
        EXPECT_EQ(keys_left(), 0u);
    }
    EXPECT_EQ(greetings, 1);
    EXPECT_EQ(shown_during_greeting, 0xFF) << "the In: panel was drawn over the greeting";
}

// Edited memory and Quit: OK opens the Save Setup dialog; cancelling it keeps
// the program running, and only No then leaves.
TEST_F(InteractiveRun, QuitStaysWhenTheSaveBeforeQuittingIsCancelled) {
    ASSERT_EQ(settings_write(config_file()), 1);
    const char* argv[] = {"talox"};
    const CommandLine line = cmdline_parse(1, argv);
    RecordingKeys* keys =
        record_keys({KEY_TAB, key_char('1'), key_alt_f(4), KEY_ENTER, KEY_ESC, key_alt_f(4), key_alt('N'), KEY_ENTER});
    EXPECT_EQ(talox_run(line, RunHooks{}), 0);
    ASSERT_EQ(keys->asked(), 8u);
    EXPECT_TRUE(keys->contains(3, "Save before quitting?"));
    EXPECT_TRUE(keys->contains(4, " Save Setup "));
    EXPECT_TRUE(keys->contains(5, " Talox ")) << "still running after the cancelled save";
    EXPECT_TRUE(keys->contains(6, "Save before quitting?"));
    EXPECT_TRUE(keys->contains(7, " Reminder "));
}

}  // namespace
