/*
 * Feeds prepared keys to reminder() and checks what it leaves behind: the flag reminder_off, the
 * screen cells and the number of keys it asked for. The keys have to be recorded before the call,
 * because reminder() returns only after its dialog has been answered. The flag is shared state
 * that decides whether the dialog appears at all.
 */
#include "shell/reminder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/screen.h"
#include "platform/terminal/keys.h"
#include "shell/shell_fixture.h"
#include "state/settings.h"

namespace {

class Reminder : public TaloxTest {};

struct ReminderCase {
    const char* name;
    std::vector<KeyCode> keys;
    int16_t off_after;
};

TEST_F(Reminder, OnlyOkStoresTheCheckBox) {
    // Alt+D and the space bar both toggle the box, so using one after the other clears it again.
    const ReminderCase cases[] = {
        {"OK", {KEY_ENTER}, 0},
        {"Escape", {KEY_ESC}, 0},
        {"checked, then Escape", {key_alt('D'), KEY_ESC}, 0},
        {"checked, then OK", {key_alt('D'), key_alt('O')}, 1},
        {"checked twice, then OK", {key_alt('D'), KEY_SPACE, key_alt('O')}, 0},
        {"checked by Enter on the box, then OK", {KEY_TAB, KEY_ENTER, key_alt('O')}, 1},
    };
    for (const ReminderCase& c : cases) {
        SCOPED_TRACE(c.name);
        reminder_off = 0;
        RecordingKeys* keys = record_keys(c.keys);
        reminder();
        // A key left over would mean the dialog closed early.
        EXPECT_EQ(keys->left(), 0u);
        EXPECT_EQ(reminder_off, c.off_after);
    }
}

TEST_F(Reminder, ShowsTheTextsAndClosesAgain) {
    std::vector<Cell> before(80 * 25), after(80 * 25);
    ASSERT_TRUE(video_read(1, 1, 80, 25, before.data()));
    RecordingKeys* keys = record_keys({KEY_ENTER});
    reminder();
    ASSERT_EQ(keys->asked(), 1u);
    // 43 x 10 centred on 80 x 25: the corner at column 19, row 8.
    EXPECT_NE(keys->row(0, 8).find(" Reminder "), std::string::npos);
    // Columns count from 1 but the row text from 0, so the corner at column 19 is index 18.
    EXPECT_EQ(keys->row(0, 10).substr(18 + 3, 35), "Power-down the TARGET System BEFORE");
    EXPECT_EQ(keys->row(0, 11).substr(18 + 3, 26), "shutting down the HOST PC.");
    EXPECT_EQ(keys->row(0, 13).substr(18 + 3, 37), "[ ] Don't display this message again.");
    EXPECT_EQ(keys->row(0, 15).substr(18 + 31, 8), "   OK   ");
    ASSERT_TRUE(video_read(1, 1, 80, 25, after.data()));
    EXPECT_EQ(after, before) << "the screen under it comes back";
}

TEST_F(Reminder, SwitchedOffShowsNothing) {
    reminder_off = 1;
    RecordingKeys* keys = record_keys({});
    reminder();
    EXPECT_EQ(keys->asked(), 0u);
    EXPECT_EQ(reminder_off, 1);
}

}  // namespace
