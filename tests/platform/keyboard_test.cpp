/*
 * These tests run the keyboard calls against a script instead of a real terminal. keys, type,
 * click, wheel, mouse and pause queue input, and key_read then works through it in order, moving a
 * virtual clock over the pauses. The results are exact times, tick counts and events, so what is
 * queued first and what is read first matters in each test. Details of a mouse event are read from
 * mouse_event() after key_read has returned its marker key.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/display/screen.h"
#include "platform/keys/keys.h"
#include "platform/system/clock.h"
#include "support/harness.h"

namespace {

// The tests count on a fresh start for each: the clock at 0 and no input queued.
class KeyboardTest : public TaloxTest {};

TEST_F(KeyboardTest, PauseAdvancesTheVirtualClockWithTicks) {
    std::vector<uint64_t> ticks;
    tick_handler_set([&] { ticks.push_back(clock_ms()); });
    pause(500);
    keys({KEY_ENTER});
    // pause only queues the wait, so the time is taken just before key_read, which spends it.
    const uint64_t start = clock_ms();
    EXPECT_EQ(key_read(), KEY_ENTER);
    EXPECT_EQ(clock_ms() - start, 500u);
    // One tick per 55 ms of waiting.
    ASSERT_EQ(ticks.size(), 500u / 55u);
    // 500 / 55 gives 9 ticks, at 55, 110 and so on up to 495 ms; the last 5 ms bring none. The
    // handler must see the clock already moved to its own tick, not to the end of the pause.
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_EQ(ticks[i] - start, 55u * (i + 1));
}

TEST_F(KeyboardTest, KeysComeInOrderWithoutTimePassing) {
    int ticks = 0;
    tick_handler_set([&] { ++ticks; });
    keys({KEY_TAB, key_alt('C')});
    type("aZ!");
    EXPECT_EQ(key_read(), KEY_TAB);
    EXPECT_EQ(key_read(), key_alt('C'));
    EXPECT_EQ(key_read(), key_pair('a', 0x1E));
    // Capitals and signs carry the scan code of the physical key, so '!' has 02h, that of the 1
    // key.
    EXPECT_EQ(key_read(), key_pair('Z', 0x2C));
    EXPECT_EQ(key_read(), key_pair('!', 0x02));
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(clock_ms(), 0u);
}

TEST_F(KeyboardTest, KeyPressedLeavesTheKeyForKeyRead) {
    EXPECT_FALSE(key_pressed());
    keys({KEY_ESC, key_f(1)});
    EXPECT_TRUE(key_pressed());
    EXPECT_TRUE(key_pressed());
    EXPECT_EQ(key_read(), KEY_ESC);
    EXPECT_EQ(key_read(), key_f(1));
    EXPECT_EQ(keys_left(), 0u);
}

// A queued pause hides the key behind it from key_pressed, which neither waits nor uses up the
// pause. key_read then passes through it to the key.
TEST_F(KeyboardTest, KeyPressedDoesNotWaitThroughAPause) {
    pause(100);
    keys({KEY_ESC});
    EXPECT_FALSE(key_pressed());
    EXPECT_EQ(key_read(), KEY_ESC);
}

TEST_F(KeyboardTest, KeyWaitAndPollFlushTheScreen) {
    const Cell cell = 0x1F41;
    ASSERT_TRUE(video_write(1, 1, 1, 1, &cell));
    // Called for its side effect: polling has to bring the written cell to the display even when
    // no key is there.
    key_pressed();
    EXPECT_EQ(display().cells().at(0), cell);
    // A different value, so the second check cannot pass on what the first flush left behind.
    const Cell other = 0x1F42;
    ASSERT_TRUE(video_write(1, 1, 1, 1, &other));
    keys({KEY_ENTER});
    key_read();
    EXPECT_EQ(display().cells().at(0), other);
}

TEST_F(KeyboardTest, RunningOutOfKeysFailsInsteadOfHanging) {
    // key_read both records a test failure and throws. The inner check catches the exception, and
    // the outer one expects the failure and keeps it from failing this test.
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(key_read(), ScriptExhausted), "script does not have");
}

TEST_F(KeyboardTest, DelayMovesTheVirtualClock) {
    clock_delay_ms(1234);
    EXPECT_EQ(clock_ms(), 1234u);
    clock_advance_ms(6);
    EXPECT_EQ(clock_ms(), 1240u);
}

// Left presses and the wheel reach the program; releases and the other
// buttons do not, and key_pressed does not stop at them either.
TEST_F(KeyboardTest, OnlyLeftPressesAndTheWheelAreHandedOut) {
    MouseEvent right;
    right.button = MouseEvent::RIGHT;
    mouse(right);
    click(5, 3);
    wheel(7, 9, true);
    mouse(right);
    keys({KEY_ENTER});
    // The first queued report is a right press, so key_pressed must look past it to the click to
    // answer true.
    EXPECT_TRUE(key_pressed());
    EXPECT_EQ(key_read(), KEY_MOUSE_EVENT);
    EXPECT_EQ(mouse_event().action, MouseEvent::Action::Press);
    // click and wheel count cells from 1 and events from 0, so click(5, 3) arrives as column 4,
    // row 2.
    EXPECT_EQ(mouse_event().column, 4);
    EXPECT_EQ(mouse_event().row, 2);
    EXPECT_EQ(key_read(), KEY_MOUSE_EVENT);
    EXPECT_EQ(mouse_event().action, MouseEvent::Action::WheelDown);
    EXPECT_EQ(mouse_event().column, 6);
    EXPECT_TRUE(key_pressed());
    EXPECT_EQ(key_read(), KEY_ENTER);
    EXPECT_EQ(keys_left(), 0u);
}

// A left release on another cell than its press ends a drag and is handed
// out; on the press's own cell it is a click's end and is not.
TEST_F(KeyboardTest, TheReleaseThatEndsADragIsHandedOut) {
    // The click leaves no event for its own release, so the three events are its press, the drag's
    // press and the drag's release at column 20.
    click(5, 3);
    MouseEvent press;
    press.column = 4;
    press.row = 2;
    mouse(press);
    MouseEvent release = press;
    release.action = MouseEvent::Action::Release;
    release.column = 20;
    release.row = 7;
    mouse(release);
    mouse(release);  // no button is down any more
    keys({KEY_ENTER});
    EXPECT_EQ(key_read(), KEY_MOUSE_EVENT);
    EXPECT_EQ(mouse_event().action, MouseEvent::Action::Press);
    EXPECT_EQ(key_read(), KEY_MOUSE_EVENT);
    EXPECT_EQ(mouse_event().action, MouseEvent::Action::Press);
    EXPECT_EQ(key_read(), KEY_MOUSE_EVENT);
    EXPECT_EQ(mouse_event().action, MouseEvent::Action::Release);
    EXPECT_EQ(mouse_event().button, MouseEvent::LEFT);
    EXPECT_EQ(mouse_event().column, 20);
    EXPECT_EQ(key_read(), KEY_ENTER);
}

TEST_F(KeyboardTest, ASecondPressOnTheCellSoonAfterIsADoubleClick) {
    const struct {
        const char* what;
        unsigned gap_ms;
        int second_col;
        int clicks;
    } cases[] = {
        {"at once", 0, 10, 2},
        {"at the limit", DOUBLE_CLICK_MS, 10, 2},
        {"too late", DOUBLE_CLICK_MS + 1, 10, 1},
        {"another cell", 0, 11, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pause(DOUBLE_CLICK_MS + 1);  // the case before is forgotten
        click(10, 4);
        pause(c.gap_ms);
        click(c.second_col, 4);
        // Second and third click share a cell with no pause between. Within the limit the counts
        // run 1, 2, 1; otherwise the second click starts a new series and they run 1, 1, 2.
        click(c.second_col, 4);
        ASSERT_EQ(key_read(), KEY_MOUSE_EVENT);
        EXPECT_EQ(mouse_event().clicks, 1);
        ASSERT_EQ(key_read(), KEY_MOUSE_EVENT);
        EXPECT_EQ(mouse_event().clicks, c.clicks);
        // A third press starts over after a double click.
        ASSERT_EQ(key_read(), KEY_MOUSE_EVENT);
        EXPECT_EQ(mouse_event().clicks, c.clicks == 2 ? 1 : 2);
    }
}

TEST_F(KeyboardTest, ARepeatedReportComesAgain) {
    click(3, 4);
    keys({KEY_ESC});
    ASSERT_EQ(key_read(), KEY_MOUSE_EVENT);
    // The report goes back in front of the waiting input, so it comes again before Esc.
    mouse_event_repeat();
    EXPECT_EQ(key_read(), KEY_MOUSE_EVENT);
    EXPECT_EQ(mouse_event().column, 2);
    EXPECT_EQ(key_read(), KEY_ESC);
}

}  // namespace
