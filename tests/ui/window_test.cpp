/*
 * Checks windows and the canvas routines under them cell by cell, as the CP437 code and attribute
 * each cell holds. A window is drawn into its own canvas first; opening it keeps what the screen
 * shows beneath and copies the canvas over, later canvas changes wait for a redraw, and closing
 * puts the kept cells back. Most window tests therefore snapshot the screen, open, look, close and
 * compare with the snapshot. Canvas positions count from 0 and screen positions from 1, so canvas
 * cell (2, 1) of a window at (1, 1) is screen cell (3, 2). The last tests need no window and draw
 * text and names straight into a small canvas.
 */
#include <cstring>
#include <string>
#include <vector>

#include "platform/terminal/cp437.h"
#include "platform/terminal/locale_text.h"
#include "platform/terminal/screen.h"
#include "support/harness.h"
#include "ui/message_box.h"
#include "ui/window.h"

namespace {

class WindowTest : public TaloxTest {
protected:
    void SetUp() override {
        TaloxTest::SetUp();
        // Colour is set again before each test, because some tests switch to monochrome and the
        // shadow and attribute checks depend on the mode.
        set_monochrome(false);
    }

    // Fills the screen with distinct cells so that any change shows.
    std::vector<Cell> paint_screen() {
        std::vector<Cell> cells(80 * 25);
        // Attributes run through 16 values from 0x01 to 0x6A and letters through 26, so a pair
        // comes back only after 208 cells. As 80 is a multiple of 16, a column has one attribute
        // in all rows, while its letter moves on by two per row. One painted value, 0x08, equals
        // the shadow's attribute, so a check that a cell is not shadowed must pick a column
        // painted otherwise.
        for (size_t i = 0; i < cells.size(); ++i)
            cells[i] = static_cast<Cell>(((i * 7) % 0x70 + 1) << 8 | ('A' + i % 26));
        video_write(1, 1, 80, 25, cells.data());
        return cells;
    }
    // Reads a fixed 25 rows, the size paint_screen fills; a test that resizes the display compares
    // with screen_cells instead.
    std::vector<Cell> read_screen() {
        std::vector<Cell> cells(80 * 25);
        video_read(1, 1, 80, 25, cells.data());
        return cells;
    }
};

// Cells lie row after row with the character in the low byte and the attribute in the high byte.
// Neither this nor attr checks bounds, so x and y must lie inside the canvas.
uint8_t ch(const Canvas& c, int x, int y) {
    return static_cast<uint8_t>(c.cells[static_cast<size_t>(y * c.width + x)]);
}
uint8_t attr(const Canvas& c, int x, int y) {
    return static_cast<uint8_t>(c.cells[static_cast<size_t>(y * c.width + x)] >> 8);
}
std::string row_text(const Canvas& c, int x, int y, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(ch(c, x + i, y));
    return s;
}

Canvas make_canvas(int width, int height, char fill) {
    Canvas c;
    c.width = static_cast<int16_t>(width);
    c.height = static_cast<int16_t>(height);
    // The cast to uint8_t comes before the OR: where char is signed, a fill of 0x80 or above would
    // otherwise extend its sign over the 0x07 attribute.
    c.cells.assign(static_cast<size_t>(width * height), static_cast<Cell>(0x0700 | static_cast<uint8_t>(fill)));
    return c;
}

// One coordinate below 1 centres the window both ways and drops the other: {3, 0} at 40x25 gives x
// = (80 - 40) / 2 + 1 = 21, not 3. An odd remainder rounds towards the top left, so width 41 gives
// 39 / 2 + 1 = 20. With both at least 1, as in {7, 4}, the position is kept.
TEST_F(WindowTest, CentresWhenXOrYBelowOne) {
    struct Case {
        int x, y, width, height, want_x, want_y;
    } cases[] = {
        {0, 5, 41, 5, 20, 11},  {0, 5, 40, 5, 21, 11}, {3, 0, 40, 25, 21, 1},
        {10, 0, 40, 5, 21, 11}, {7, 4, 40, 5, 7, 4},
    };
    for (const Case& c : cases) {
        WindowPtr w =
            window_create({c.x, c.y, c.width, c.height}, {.frame = FRAME_DOUBLE, .scheme = SCHEME_DIALOG}, "");
        ASSERT_TRUE(w);
        EXPECT_EQ(w->x, c.want_x) << c.width << "x" << c.height;
        EXPECT_EQ(w->y, c.want_y) << c.width << "x" << c.height;
    }
}

// The frame stands one column in from each side, at columns 1 and 38 of 40. Columns 0 and 39 stay
// blank on every row but still carry the frame's attribute, not the body's, which is checked at
// (5, 3).
TEST_F(WindowTest, FrameStyleZeroLeavesBlankOuterColumns) {
    WindowPtr w = window_create({0, 0, 40, 6}, {.frame = FRAME_DOUBLE_TOP, .scheme = SCHEME_PROGRESS}, "");
    const Canvas& c = w->canvas;
    const uint8_t frame = scheme_table[1][1];
    for (int y = 0; y < 6; ++y) {
        for (int x : {0, 39}) {
            EXPECT_EQ(ch(c, x, y), ' ') << x << "," << y;
            EXPECT_EQ(attr(c, x, y), frame) << x << "," << y;
        }
    }
    EXPECT_EQ(ch(c, 1, 0), 0xD5);
    EXPECT_EQ(ch(c, 2, 0), 0xCD);
    EXPECT_EQ(ch(c, 38, 0), 0xB8);
    EXPECT_EQ(ch(c, 1, 3), 0xB3);
    EXPECT_EQ(ch(c, 38, 3), 0xB3);
    EXPECT_EQ(ch(c, 1, 5), 0xC0);
    EXPECT_EQ(ch(c, 37, 5), 0xC4);
    EXPECT_EQ(ch(c, 38, 5), 0xD9);
    EXPECT_EQ(ch(c, 5, 3), ' ');
    EXPECT_EQ(attr(c, 5, 3), scheme_table[1][0]);
}

TEST_F(WindowTest, FrameStyleThreeOnTheEdges) {
    WindowPtr w = window_create({0, 0, 10, 3}, {.frame = FRAME_DOUBLE, .scheme = SCHEME_MESSAGE}, "");
    EXPECT_EQ(row_text(w->canvas, 0, 0, 10), "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
    EXPECT_EQ(row_text(w->canvas, 0, 1, 10), "\xBA        \xBA");
    EXPECT_EQ(row_text(w->canvas, 0, 2, 10), "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC");
}

// A title gets at most the width less four: 30 - 4 = 26 characters, in columns 2 to 27. That
// leaves a corner and one line character on each side, and w->title holds the cut text, not the
// text passed in.
TEST_F(WindowTest, LongTitleIsCutAndCentred) {
    const char* title = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";  // 40 characters
    WindowPtr w = window_create({0, 0, 30, 5}, {.frame = FRAME_DOUBLE, .scheme = SCHEME_DIALOG}, title);
    EXPECT_STREQ(w->title, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(row_text(w->canvas, 2, 0, 26), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(attr(w->canvas, 2, 0), scheme_table[3][2]);
    EXPECT_EQ(ch(w->canvas, 1, 0), 0xCD);
    EXPECT_EQ(ch(w->canvas, 28, 0), 0xCD);
}

// The old title covers columns 6 to 22 and the new one only 13 to 16, so the whole top line has to
// be drawn again or the ends of the old text would remain. An empty title clears w->title but
// leaves the drawn row alone.
TEST_F(WindowTest, NewTitleErasesOldAndEmptyTitleKeepsIt) {
    WindowPtr w = window_create({0, 0, 30, 5}, {.frame = FRAME_DOUBLE, .scheme = SCHEME_DIALOG}, " Long Title Here ");
    window_set_title(w.get(), " Hi ");
    EXPECT_EQ(
        row_text(w->canvas, 0, 0, 30),
        "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD Hi \xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
    const std::string before = row_text(w->canvas, 0, 0, 30);
    window_set_title(w.get(), "");
    EXPECT_STREQ(w->title, "");
    EXPECT_EQ(row_text(w->canvas, 0, 0, 30), before);
}

// Setting a title changes only the canvas; window_put_title_row brings the row to the screen, and
// does nothing once the window is closed. The ten characters are centred at canvas column (30 -
// 10) / 2 = 10, which is screen column 11.
TEST_F(WindowTest, TitleRowReachesScreenOnlyWhenShown) {
    WindowPtr w = window_create({1, 1, 30, 5}, {.frame = FRAME_DOUBLE, .scheme = SCHEME_MAIN}, " A ");
    window_open(w.get());
    window_set_title(w.get(), " File.bin ");
    EXPECT_FALSE(screen_contains(" File.bin "));
    window_put_title_row(w.get());
    EXPECT_EQ(screen_text(11, 1, 10), " File.bin ");
    window_close(w.get());
    window_set_title(w.get(), " Other ");
    window_put_title_row(w.get());
    EXPECT_FALSE(screen_contains(" Other "));
}

TEST_F(WindowTest, MonochromeHasNoShadowAndMonoColours) {
    set_monochrome(true);
    EXPECT_EQ(video_mode, 7);
    WindowPtr w = window_create({0, 0, 40, 6}, popup_style(FRAME_DOUBLE, SCHEME_MESSAGE), " T ");
    EXPECT_TRUE(w->shadow.cells.empty());
    EXPECT_TRUE(w->shadow_saved.empty());
    EXPECT_EQ(attr(w->canvas, 5, 3), 0x0F);
    EXPECT_EQ(attr(w->canvas, 0, 0), 0x07);
    EXPECT_EQ(attr(w->canvas, 20, 0), 0x70);
    const auto before = paint_screen();
    window_open(w.get());
    // The window is centred at (21, 10) and ends at column 60, so column 61 is where a right-hand
    // shadow would begin. The painted attribute there is 0x55, which a shadow would have turned
    // into 0x08.
    EXPECT_EQ(screen_attr(21 + 40, 10 + 3), before[(12) * 80 + 60] >> 8) << "no darkened strip";
    window_close(w.get());
    EXPECT_EQ(read_screen(), before);
}

// screen_init runs after each change of force_mono and has to bring the mode and the whole scheme
// table into line with it. The checks are EXPECTs, so a failure in the first half does not end the
// test before force_mono is back at 0.
TEST_F(WindowTest, ForcedMonochromeOnColourDisplayAndBackToColour) {
    force_mono = 1;
    screen_init();
    EXPECT_EQ(video_mode, 7);
    EXPECT_EQ(std::memcmp(scheme_table, scheme_mono, sizeof scheme_table), 0);
    force_mono = 0;
    screen_init();
    EXPECT_EQ(video_mode, 3);
    EXPECT_EQ(std::memcmp(scheme_table, scheme_colour, sizeof scheme_table), 0);
    EXPECT_EQ(screen_columns, 80);
    EXPECT_EQ(screen_rows, 25);
}

// The window covers columns 10 to 29 and rows 5 to 10; its shadow lies two columns to the right
// and one row down. Shadowed cells change attribute but keep the character beneath.
TEST_F(WindowTest, ShadowDarkensStripsAndCloseRestoresScreen) {
    const auto before = paint_screen();
    WindowPtr w = window_create({10, 5, 20, 6}, popup_style(FRAME_DOUBLE, SCHEME_MESSAGE), " T ");
    window_open(w.get());
    // The window itself.
    EXPECT_EQ(screen_char(10, 5), 0xC9);
    // Right strip: two columns, rows 6..11; bottom strip: row 11 from column 12.
    for (int row = 6; row <= 11; ++row) {
        for (int col : {30, 31}) {
            EXPECT_EQ(screen_attr(col, row), 0x08) << col << "," << row;
            EXPECT_EQ(screen_char(col, row), before[static_cast<size_t>((row - 1) * 80 + col - 1)] & 0xFF);
        }
    }
    EXPECT_EQ(screen_attr(12, 11), 0x08);
    // The shadow starts two columns in and one row down, so the cell left of the bottom strip and
    // the one beside the top row are untouched. They were painted 0x47 and 0x5C, so neither is
    // 0x08 by chance.
    EXPECT_NE(screen_attr(11, 11), 0x08);
    EXPECT_NE(screen_attr(30, 5), 0x08);
    window_close(w.get());
    EXPECT_EQ(read_screen(), before);
}

// The two share columns 20 to 34 of rows 8 to 12, so what b keeps includes part of a, and b has to
// go first. Destroying a while it is still open also restores the screen, and leaves the pointer
// null.
TEST_F(WindowTest, StackedOverlappingWindowsRestoreInReverseOrder) {
    const auto before = paint_screen();
    WindowPtr a = window_create({5, 3, 30, 10}, popup_style(FRAME_DOUBLE, SCHEME_MESSAGE), " A ");
    WindowPtr b = window_create({20, 8, 30, 10}, popup_style(FRAME_DOUBLE, SCHEME_DIALOG), " B ");
    window_open(a.get());
    const auto with_a = read_screen();
    window_open(b.get());
    window_close(b.get());
    EXPECT_EQ(read_screen(), with_a);
    window_destroy(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(read_screen(), before);
}

// A window as tall as the screen, laid out again at each size.
void full_height(Window* w) {
    // The resize comes before the text, which is placed by the new height. Canvas row screen_rows
    // - 2 is the last row above the frame's bottom line, screen row screen_rows - 1.
    window_resize(w, 80, screen_rows);
    canvas_text_at(w->canvas, 2, screen_rows - 2, TEXT_AT_X, "BOTTOM");
}

// Sized by the rows the display has now, so two snapshots are comparable only when taken at the
// same height.
std::vector<Cell> screen_cells() {
    std::vector<Cell> cells(80u * video_info().rows);
    video_read(1, 1, 80, video_info().rows, cells.data());
    return cells;
}

// After a resize every shown window is painted again, bottom first: a
// centred one is centred on the new screen, with its shadow, and closing it
// shows what lies under it now; the cursor moves with the window on top.
TEST_F(WindowTest, AResizeLaysTheShownWindowsOutAgain) {
    WindowPtr back =
        window_create({0, 0, 80, 25}, {.frame = FRAME_DOUBLE, .scheme = SCHEME_MAIN, .save_under = true}, " Back ");
    back->layout = full_height;
    // Called by hand once, so that the first opening already shows the text a resize will draw
    // again through layout.
    full_height(back.get());
    window_open(back.get());
    const auto back_only = screen_cells();
    WindowPtr dialog = window_create({0, 0, 40, 10}, popup_style(FRAME_DOUBLE, SCHEME_MESSAGE), " Dialog ");
    window_open(dialog.get());
    EXPECT_EQ(dialog->y, 8);
    EXPECT_EQ(window_top(), dialog.get());
    video_cursor_set(dialog->x + 4, dialog->y + 2);  // 0-based: column 5, row 3 of the dialog

    struct Case {
        int rows, dialog_y;
    };
    // The dialog's row is (rows - 10) / 2 + 1: 43 rows give 33 / 2 + 1 = 17 and 60 give 26. The
    // sizes both grow and shrink, and the last must be 25 again, because back_only was taken at
    // that height and is compared after the loop.
    for (const Case c : {Case{43, 17}, Case{24, 8}, Case{60, 26}, Case{25, 8}}) {
        SCOPED_TRACE(c.rows);
        display().resize(80, c.rows);
        ASSERT_EQ(screen_rows, c.rows);
        EXPECT_EQ(dialog->x, 21);
        EXPECT_EQ(dialog->y, c.dialog_y);
        EXPECT_EQ(screen_text(21, c.dialog_y, 4), "\xC9\xCD\xCD\xCD") << "the dialog's frame";
        EXPECT_EQ(screen_attr(61, c.dialog_y + 1), 0x08) << "its shadow";
        EXPECT_EQ(screen_text(3, c.rows - 1, 6), "BOTTOM") << "the back window at the new height";
        EXPECT_EQ(screen_char(1, c.rows), 0xC8);
        int column = 0, row = 0;
        video_cursor_get(column, row);
        EXPECT_EQ(column, dialog->x + 4);
        EXPECT_EQ(row, dialog->y + 2);
    }
    window_close(dialog.get());
    EXPECT_EQ(screen_cells(), back_only) << "under the dialog: the back window as it is now";
    EXPECT_EQ(window_top(), back.get());

    // Hiding parks the cursor below the last row, so a row under 40 after this resize would mean
    // it had been brought back into view.
    cursor_hide();
    display().resize(80, 40);
    int column = 0, row = 0;
    video_cursor_get(column, row);
    EXPECT_GE(row, 40) << "a hidden cursor stays hidden";

    // Made at one size and opened at another: centred for the screen it opens on.
    WindowPtr later = window_create({0, 0, 40, 10}, popup_style(FRAME_DOUBLE, SCHEME_MESSAGE), "");
    // At 40 rows the window was centred on row 30 / 2 + 1 = 16; opening it at 60 rows has to work
    // the position out afresh, 50 / 2 + 1 = 26.
    display().resize(80, 60);
    window_open(later.get());
    EXPECT_EQ(later->y, 26);
    window_destroy(later);
    window_destroy(back);
    EXPECT_EQ(window_top(), nullptr);
}

// A window that was never opened has kept no screen cells, so closing it must write nothing; the
// painted screen would show any stray cell.
TEST_F(WindowTest, CloseOfClosedWindowAndDestroyOfNullDoNothing) {
    const auto before = paint_screen();
    WindowPtr w = window_create({0, 0, 20, 5}, popup_style(FRAME_DOUBLE, SCHEME_MESSAGE), "");
    window_close(w.get());
    EXPECT_EQ(read_screen(), before);
    WindowPtr none;
    window_destroy(none);
    window_destroy(none);
    EXPECT_FALSE(none);
}

// The window ends exactly at column 80 and row 25, so its shadow would fall on columns 81 and 82
// and row 26, all outside the screen. Closing must still restore every cell the window covered.
TEST_F(WindowTest, ShadowPastScreenEdgeIsNotDrawnButWindowIs) {
    const auto before = paint_screen();
    WindowPtr w = window_create({70, 20, 11, 6}, popup_style(FRAME_DOUBLE, SCHEME_MESSAGE), "");
    window_open(w.get());
    EXPECT_EQ(screen_char(70, 20), 0xC9);
    window_close(w.get());
    EXPECT_EQ(read_screen(), before);
}

TEST_F(WindowTest, RedrawOnlyWhileShown) {
    WindowPtr w = window_create({1, 1, 20, 4}, {.frame = FRAME_DOUBLE, .scheme = SCHEME_MESSAGE}, "");
    canvas_text_at(w->canvas, 2, 1, TEXT_AT_X, "HELLO");
    window_redraw(w.get());
    EXPECT_FALSE(screen_contains("HELLO"));
    window_open(w.get());
    EXPECT_EQ(screen_text(3, 2, 5), "HELLO");
    canvas_text_at(w->canvas, 2, 1, TEXT_AT_X, "WORLD");
    EXPECT_EQ(screen_text(3, 2, 5), "HELLO");
    window_redraw(w.get());
    EXPECT_EQ(screen_text(3, 2, 5), "WORLD");
}

// Width 0 means up to the canvas edge, and the last cell of the field is left free. From x = 1 on
// 6 cells the field is 5 wide and holds 4: "ABCD" fits, while "ABCDE" becomes "A...". Where fewer
// than three cells remain for dots the text is simply cut, as "ABC" at x = 3 becomes "AB".
TEST_F(WindowTest, CanvasTextTruncation) {
    struct Case {
        int canvas_width, x, width;
        const char* text;
        const char* want;  // the whole row afterwards; '_' marks untouched cells
    } cases[] = {
        {6, 1, 0, "ABCDEF", "_A..._"},
        {6, 1, 0, "ABC", "_ABC__"},
        {6, 1, 0, "ABCD", "_ABCD_"},
        {6, 1, 0, "ABCDE", "_A..._"},
        {6, 0, 0, "XYZW", "XYZW__"},
        {6, 0, 0, "", "______"},
        {6, 3, 0, "AB", "___AB_"},
        {6, 3, 0, "ABC", "___AB_"},
        {10, 1, 5, "ABCDEFGH", "_A..._____"},
        {10, 1, 5, "ABC", "_ABC______"},
        {20, 1, 0, "ABCDEFGHIJKLMNOPQRSTUVWXY", "_ABCDEFGHIJKLMNO..._"},
    };
    for (const Case& c : cases) {
        Canvas canvas = make_canvas(c.canvas_width, 1, '_');
        canvas_text(canvas, c.x, 0, c.text, c.width);
        const std::string want = c.want;
        EXPECT_EQ(row_text(canvas, 0, 0, c.canvas_width), want) << c.text << " at " << c.x << " width " << c.width;
        EXPECT_EQ(attr(canvas, 1, 0), 0x07) << "characters only";
    }
}

// The dots count as written cells and take the attribute too; the cells on either side keep 0x07.
TEST_F(WindowTest, CanvasTextAttrWritesAttributesOfWrittenCellsOnly) {
    Canvas canvas = make_canvas(6, 1, '_');
    canvas_text_attr(canvas, 1, 0, 0x4F, "ABCDEF", 0);
    EXPECT_EQ(row_text(canvas, 0, 0, 6), "_A..._");
    EXPECT_EQ(attr(canvas, 0, 0), 0x07);
    for (int x = 1; x <= 4; ++x) EXPECT_EQ(attr(canvas, x, 0), 0x4F) << x;
    EXPECT_EQ(attr(canvas, 5, 0), 0x07);
}

// Unlike canvas_text, this cuts at the canvas edge with no dots and uses the last cell. Centring
// ignores x and rounds left, so "ABC" on 10 cells starts at 7 / 2 = 3; a text too long starts at
// 0. At x = 10, just past the edge, nothing is written.
TEST_F(WindowTest, CanvasTextAtClipsAndCentres) {
    struct Case {
        int x;
        TextPlace place;
        const char* text;
        const char* want;
    } cases[] = {
        {0, TEXT_CENTRED, "AB", "....AB...."}, {0, TEXT_CENTRED, "ABC", "...ABC...."},
        {7, TEXT_AT_X, "ABCDE", ".......ABC"}, {0, TEXT_CENTRED, "ABCDEFGHIJKL", "ABCDEFGHIJ"},
        {10, TEXT_AT_X, "A", ".........."},    {3, TEXT_CENTRED, "", ".........."},
    };
    for (const Case& c : cases) {
        Canvas canvas = make_canvas(10, 1, '.');
        canvas_text_at(canvas, c.x, 0, c.place, c.text);
        EXPECT_EQ(row_text(canvas, 0, 0, 10), c.want) << c.text;
    }
    Canvas canvas = make_canvas(10, 1, '.');
    canvas_text_attr_at(canvas, 0, 0, 0x1E, TEXT_CENTRED, "AB");
    EXPECT_EQ(attr(canvas, 4, 0), 0x1E);
    EXPECT_EQ(attr(canvas, 3, 0), 0x07);
}

// On a cell of 0x07, attribute 0x5A gives 0x5A whole, 0x0A when only its foreground is taken and
// 0x57 when only its background is. Runs count cells in storage order and so cross row ends,
// whereas canvas_set_attr_rows keeps to a rectangle, here columns 1 and 2 of rows 1 and 2.
TEST_F(WindowTest, SetAttrModesAndRunsAcrossRows) {
    Canvas canvas = make_canvas(4, 3, 'x');
    canvas_set_attr(canvas, 0, 0, 1, 0x5A, ATTR_WHOLE);
    canvas_set_attr(canvas, 1, 0, 1, 0x5A, ATTR_FOREGROUND);
    canvas_set_attr(canvas, 2, 0, 1, 0x5A, ATTR_BACKGROUND);
    EXPECT_EQ(attr(canvas, 0, 0), 0x5A);
    EXPECT_EQ(attr(canvas, 1, 0), 0x0A);
    EXPECT_EQ(attr(canvas, 2, 0), 0x57);
    EXPECT_EQ(ch(canvas, 2, 0), 'x');
    canvas_fill_cells(canvas, 3, 0, 2, '#', 0x1F);  // runs on into the next row
    EXPECT_EQ(ch(canvas, 3, 0), '#');
    EXPECT_EQ(ch(canvas, 0, 1), '#');
    EXPECT_EQ(ch(canvas, 1, 1), 'x');
    canvas_set_attr_rows(canvas, 1, 1, 2, 2, 0x30);
    EXPECT_EQ(attr(canvas, 1, 2), 0x30);
    EXPECT_EQ(attr(canvas, 2, 2), 0x30);
    EXPECT_EQ(attr(canvas, 3, 2), 0x07);
    canvas_fill_chars(canvas, 0, 2, 2, 'z');
    EXPECT_EQ(ch(canvas, 1, 2), 'z');
    EXPECT_EQ(attr(canvas, 1, 2), 0x30);
    // The canvas calls must leave screen_busy at 0 when they return.
    EXPECT_EQ(screen_busy, 0);
}

TEST_F(WindowTest, CursorHideAndRestore) {
    video_cursor_set(5, 5);
    cursor_hide();
    int column = 0, row = 0;
    video_cursor_get(column, row);
    // A hidden cursor is one moved to column 1 of the row after the last, 26 on a screen of 25.
    EXPECT_EQ(row, 26);
    EXPECT_EQ(column, 1);
    video_cursor_shape(CursorShape::Solid);
    screen_restore();
    video_cursor_set(0, 0);
    video_flush();
    EXPECT_EQ(display().cursor_shape(), CursorShape::Normal);
    EXPECT_EQ(video_info().mode, 3) << "the mode found at start stays";
}

// A name drawn into a canvas of blanks, read back as the terminal shows it
// ('|' for the right half of a wide character).
struct NameCase {
    const char* text;
    int room;
    NameCut cut;
    int skip;
    const char* shown;
};

// GoogleTest finds this overload by its name and the parameter type, and uses it to describe a
// failing case; without it the struct would be shown as raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << '"' << c.text << "\" in " << c.room << " cells, cut " << static_cast<int>(c.cut) << ", skip " << c.skip;
}

class CanvasNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(CanvasNameTest, CutAtCharactersToTheRoom) {
    const NameCase& c = GetParam();
    Canvas canvas;
    canvas.width = 12;
    canvas.height = 1;
    // The blanks are dots, the same character that marks a cut, so in the expected strings only
    // the count of dots tells them apart. The name starts at cell 1, which leaves cell 0 to show
    // any write to its left.
    canvas.cells.assign(12, cell_of('.', 0x1F));
    canvas_name(canvas, 1, 0, c.text, c.room, c.cut, 0x70, c.skip);
    std::string shown;
    for (const Cell cell : canvas.cells) {
        const char32_t character = cell_character(cell);
        shown += character == 0 ? "|" : utf8_encode(character);
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(cell_attr(canvas.cells[1]), 0x70);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, CanvasNameTest,
    ::testing::Values(
        NameCase{"pr\xC3\xB8ve.hex", 10, NameCut::Mark, 0, ".pr\u00F8ve.hex.."},
        NameCase{"pr\xC3\xB8ve_long.hex", 10, NameCut::Mark, 0, ".pr\u00F8ve_lon\u00BB."},
        NameCase{"pr\xC3\xB8ve_long.hex", 10, NameCut::Mark, 2, ".\u00F8ve_long.\u00BB."},
        // A wide character that does not fit before the mark or the dots leaves a blank.
        NameCase{"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 4, NameCut::Mark, 0, ".\u65E5| \u00BB......."},
        NameCase{"ab\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE", 9, NameCut::Mark, 0, ".ab\u65E5|\u672C|\u8A9E|\u00BB.."},
        NameCase{"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE5\x90\x8D", 8, NameCut::Dots, 0, ".\u65E5|\u672C| ......"},
        NameCase{"/home/\xE6\x97\xA5\xE6\x9C\xAC/x", 10, NameCut::Front, 0, "..../\u65E5|\u672C|/x."},
        NameCase{"/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE", 8, NameCut::Front, 0, "....\u8A9E|\u306E| ..."},
        NameCase{"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 5, NameCut::Clip, 0, ".\u65E5|\u672C| ......"},
        NameCase{"raw\xFF\x1B[2J", 10, NameCut::Mark, 0, ".raw\uFFFD\uFFFD[2J..."}));

}  // namespace
