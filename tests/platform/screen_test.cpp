/*
 * Checks the screen's cell buffer and what of it reaches the headless display. Cells go in through
 * video_write, come back through video_read and the screen_ helpers, and are sent on by
 * video_flush. Columns and rows count from 1 and both corners of a rectangle belong to it; a cell
 * has its attribute in the high byte and its character in the low one. The later tests resize the
 * headless terminal and compare the screen's size with it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/display_headless.h"
#include "platform/terminal/screen.h"
#include "support/harness.h"

namespace {

class ScreenTest : public TaloxTest {};

TEST_F(ScreenTest, RefusesRectanglesNotWhollyOnTheScreen) {
    struct Case {
        int left, top, right, bottom;
    };
    // These leave columns 1-80 or rows 1-25, or end before they start. {80, 25, 81, 26} begins on
    // the last cell, so clipping instead of refusing would show.
    const Case refused[] = {
        {0, 1, 10, 1}, {1, 0, 10, 1}, {1, 1, 81, 1},  {1, 1, 10, 26}, {80, 25, 81, 26},
        {10, 1, 9, 1}, {1, 5, 1, 4},  {-3, -3, 2, 2}, {81, 1, 81, 1},
    };
    // Larger than the biggest rectangle below (10 x 26 cells), so a call that wrongly accepted one
    // would still stay inside the buffers.
    std::vector<Cell> marker(81 * 26, 0x4141);
    std::vector<Cell> out(81 * 26, 0x1234);
    for (const Case& c : refused) {
        EXPECT_FALSE(video_write(c.left, c.top, c.right, c.bottom, marker.data()))
            << c.left << "," << c.top << " - " << c.right << "," << c.bottom;
        EXPECT_FALSE(video_read(c.left, c.top, c.right, c.bottom, out.data()));
    }
    EXPECT_EQ(out[0], 0x1234) << "a refused read copied cells";
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(screen_text(row), std::string(80, ' ')) << "row " << row;
}

TEST_F(ScreenTest, RectangleRoundTripsAndLandsWhereAsked) {
    std::vector<Cell> in(4 * 3);
    // Twelve cells 'a' to 'l' with attribute 1Eh, four to a row: row 23 gets "abcd" and row 25,
    // from index 8, "ijkl".
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<Cell>(0x1E00 | ('a' + i));
    ASSERT_TRUE(video_write(77, 23, 80, 25, in.data()));
    EXPECT_EQ(screen_text(77, 23, 4), "abcd");
    EXPECT_EQ(screen_text(77, 25, 4), "ijkl");
    EXPECT_EQ(screen_char(76, 23), ' ');
    EXPECT_EQ(screen_attr(80, 25), 0x1E);
    EXPECT_EQ(screen_attr(76, 25), 0x07);
    std::vector<Cell> out(in.size());
    ASSERT_TRUE(video_read(77, 23, 80, 25, out.data()));
    EXPECT_EQ(out, in);
}

TEST_F(ScreenTest, FlushShowsScreenAndCursorOnTheDisplay) {
    const Cell cell = 0x4F58;
    ASSERT_TRUE(video_write(3, 2, 3, 2, &cell));
    video_cursor_set(5, 7);
    video_cursor_shape(CursorShape::Solid);
    EXPECT_EQ(display().presents(), 0);
    video_flush();
    ASSERT_EQ(display().cells().size(), 80u * 25u);
    // The display's cells count from 0, row after row: column 3 of row 2 is index 1 * 80 + 2 = 82.
    EXPECT_EQ(display().cells()[1 * 80 + 2], cell);
    EXPECT_EQ(display().cursor_column(), 5);
    EXPECT_EQ(display().cursor_row(), 7);
    EXPECT_EQ(display().cursor_shape(), CursorShape::Solid);
    speaker_beep();
    EXPECT_EQ(display().beeps(), 1);

    video_flush();
    EXPECT_EQ(display().presents(), 1) << "nothing new, nothing sent";
    // Setting the cursor where it already is counts as no change, so the next flush sends nothing.
    video_cursor_set(5, 7);
    video_flush();
    EXPECT_EQ(display().presents(), 1);
    video_cursor_set(6, 7);
    video_flush();
    EXPECT_EQ(display().presents(), 2);
}

TEST_F(ScreenTest, ModeFollowsTheDisplay) {
    EXPECT_EQ(video_info().mode, 3);
    EXPECT_EQ(video_info().columns, 80);
    EXPECT_EQ(video_info().rows, 25);
    set_monochrome(true);
    EXPECT_EQ(video_info().mode, 7);
    EXPECT_FALSE(video_set_mode(3));
    EXPECT_TRUE(video_set_mode(7));
    // A colour display refuses mode 1 but takes mode 7, whereas the monochrome one above refused
    // mode 3.
    set_monochrome(false);
    EXPECT_FALSE(video_set_mode(1));
    EXPECT_TRUE(video_set_mode(7));
    EXPECT_EQ(video_info().mode, 7);
}

int hook_calls = 0;
void count_hook() {
    ++hook_calls;
    const Cell cell = 0x1F41;
    // Painting the last row of the size reported now shows that the hook runs with the new height
    // already in force.
    video_write(1, video_info().rows, 1, video_info().rows, &cell);
}

// Once asked to, the screen takes the terminal's height within its bounds
// (80 columns always); a change blanks it, runs the hook and reaches the
// display at once; a terminal that changes only within the same rows runs no hook.
TEST_F(ScreenTest, FollowsTheTerminalsHeightWithinItsBounds) {
    // The counter is a global because the hook is a plain function, so it has to be cleared here.
    hook_calls = 0;
    video_resize_hook_set(count_hook);
    int columns = 0, rows = 0;
    video_follow_terminal(24, 60);
    video_minimum(columns, rows);
    EXPECT_EQ(columns, 80);
    EXPECT_EQ(rows, 24);
    EXPECT_EQ(video_info().rows, 25) << "the terminal is 80 x 25";
    video_cursor_set(3, 4);
    struct Case {
        int columns, rows, want_rows, want_hooks;
    };
    // The order matters, as each case starts from the size the last one left: 90 rows are cut to
    // 60, which the screen already has, so the hook count stays at 2; 20 rows are raised to 24, a
    // change from 60, so it becomes 3.
    const Case cases[] = {{132, 43, 43, 1}, {200, 60, 60, 2}, {200, 90, 60, 2}, {70, 20, 24, 3},
                          {30, 10, 24, 3},  {80, 24, 24, 3},  {120, 25, 25, 4}};
    for (const Case& c : cases) {
        const int presents = display().presents();
        display().resize(c.columns, c.rows);
        EXPECT_EQ(video_info().columns, 80);
        EXPECT_EQ(video_info().rows, c.want_rows) << c.columns << " x " << c.rows;
        EXPECT_EQ(hook_calls, c.want_hooks) << c.columns << " x " << c.rows;
        EXPECT_EQ(display().presents(), presents + 1) << "sent to the display at once";
        EXPECT_EQ(display().cells().size(), 80u * c.want_rows);
        EXPECT_EQ(screen_char(1, c.want_rows), 'A') << "the hook painted the new screen";
    }
    // The hook had painted 'A' here while the screen had 24 rows; the change to 25 must have wiped
    // it.
    EXPECT_EQ(screen_char(1, 24), ' ') << "a new size starts blank";
    int column = 0, row = 0;
    video_cursor_get(column, row);
    EXPECT_EQ(column, 3);
    EXPECT_EQ(row, 4) << "the cursor is the hook's business";
    display_reset();
    EXPECT_EQ(video_info().rows, 25);
    video_minimum(columns, rows);
    EXPECT_EQ(rows, 25) << "a new display follows nothing";
}

// The screen keeps its 80 columns and follows the terminal's height from 24
// rows on; whether the terminal can show it is what changes.
TEST_F(ScreenTest, HeadlessTerminalSizeDecidesWhetherTheScreenFits) {
    struct Case {
        int columns, rows;
        bool too_small;
        int screen_rows;
    };
    const Case cases[] = {
        {80, 25, false, 25}, {79, 25, true, 25}, {80, 24, false, 24}, {200, 60, false, 60}, {1, 1, true, 24}};
    video_flush();
    EXPECT_EQ(display().terminal_columns(), 80);
    EXPECT_EQ(display().terminal_rows(), 25);
    EXPECT_FALSE(display().too_small());
    int resizes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        display().resize(c.columns, c.rows);
        // The first case asks for the size the terminal already has and is still counted as a
        // resize.
        EXPECT_EQ(++resizes, display().resizes());
        EXPECT_EQ(display().terminal_columns(), c.columns);
        EXPECT_EQ(display().terminal_rows(), c.rows);
        EXPECT_EQ(display().too_small(), c.too_small);
        EXPECT_EQ(video_info().columns, 80);
        EXPECT_EQ(video_info().rows, c.screen_rows);
    }
}

}  // namespace
