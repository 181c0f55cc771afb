/*
 * Drives a grid control inside a real window and checks each step twice, in the control's own
 * fields and in the characters and attributes on the screen. A test fills the names, builds the
 * grid over them, sends keys straight to the grid's key handler and compares the result code,
 * current record and view. The names must be filled first, because the grid is given their count
 * and address when it is built. With 30 names the file grid has three columns of 11, two of them
 * visible, and record i sits in column i / 11, row i % 11.
 */
#include "ui/grid_list.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/terminal/keys.h"
#include "support/harness.h"
#include "ui/window.h"

namespace {

// A record of fixed size with its text at offset 0; sizeof(Name) is the step handed to the grid
// along with the array.
struct Name {
    char text[24];
};

// The test window sits at screen (1, 1). The file dialog's grid at window (3, 6) shows its area from
// screen (4, 7) with the label row on screen row 6; its two cells of 16 start at screen columns 4 and 21,
// with the separator at column 20 and the texts from columns 5 and 22.
class GridListTest : public TaloxTest {
protected:
    // The display kind has to be passed on construction, since the base fixture takes it there,
    // before SetUp runs.
    explicit GridListTest(bool mono = false) : TaloxTest(mono) {}

    void SetUp() override {
        TaloxTest::SetUp();
        // The screen positions in the tests depend on this origin: a window position plus 1 is the
        // screen position, so x = 3 lands on screen column 4.
        window = window_create({1, 1, 60, 20}, {.frame = FRAME_DOUBLE, .scheme = SCHEME_DIALOG, .save_under = true},
                               " Test ");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // window without checking it again.
        ASSERT_TRUE(window);
    }
    void TearDown() override {
        // The window goes while the base fixture is still set up. Left to the member's destructor,
        // it would be destroyed only after the base TearDown.
        window.reset();
        TaloxTest::TearDown();
    }

    // Replaces the names with n records. The zero in front of one-digit numbers gives every name
    // up to FILE99.HEX the same length and keeps the names in alphabetical order.
    void files(int n) {
        names.assign(static_cast<size_t>(n), Name{});
        for (int i = 0; i < n; ++i) {
            std::string s = "FILE" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".HEX";
            std::strcpy(names[static_cast<size_t>(i)].text, s.c_str());
        }
    }

    // As the file dialog makes it: 33 x 11, two visible columns, column-major, wrapping down.
    GridList* file_grid() {
        GridList* g = grid_list_create({.x = 3,
                                        .y = 6,
                                        .width = 33,
                                        .height = 11,
                                        .visible_columns = 2,
                                        .visible_rows = 11,
                                        .wrap_down = 1,
                                        .column_major = 1,
                                        .label = "File",
                                        .hot_index = 0},
                                       window.get());
        // Rounds up to whole columns of 11: 30 names give 40 / 11 = 3, and no names give 10 / 11 =
        // 0 columns.
        int columns = (static_cast<int>(names.size()) + 10) / 11;
        grid_list_set_items(g, columns, 11, static_cast<int>(names.size()), sizeof(Name), names.data());
        window_open(window.get());
        // Drawing from record 0 and then taking the focus gives the tests a common start: a
        // focused cursor on the first name, or no cursor when there are no names.
        grid_list_show_from(g, 0);
        grid_list_focus(g);
        return g;
    }

    // Calls the handler directly, without the dialog loop. A key with a character passes that
    // character and scan code 0; any other key passes 0 and its scan code.
    int16_t press(GridList* g, KeyCode key) { return g->key(g, key_ascii(key), key_ascii(key) ? 0 : key_scan(key)); }
    // The name shown in visible cell (c, r).
    std::string cell(int c, int r) { return screen_text(5 + 17 * c, 7 + r, 10); }
    // The last column of the 33-wide area, 4 + 32 = 36, on the label row.
    uint8_t indicator() { return screen_char(36, 6); }

    std::vector<Name> names;
    WindowPtr window;
};

class GridListMonoTest : public GridListTest {
protected:
    GridListMonoTest() : GridListTest(true) {}
};

// The cell width follows from the area: 33 columns less one separator, halved, is 16. Three
// columns with two visible leave 1 as the last possible first column.
TEST_F(GridListTest, FileDialogGridFillsColumnsDownwards) {
    files(30);
    GridList* g = file_grid();
    EXPECT_EQ(g->cell_width, 16);
    EXPECT_EQ(g->max_first_column, 1);
    EXPECT_EQ(cell(0, 0), "FILE00.HEX");
    EXPECT_EQ(cell(0, 10), "FILE10.HEX");
    EXPECT_EQ(cell(1, 0), "FILE11.HEX");
    EXPECT_EQ(cell(1, 10), "FILE21.HEX");
    for (int r = 0; r < 11; ++r) {
        EXPECT_EQ(screen_char(20, 7 + r), 0xB3) << r;
        EXPECT_EQ(screen_attr(20, 7 + r), 0x31) << r;
    }
    // The value for a view that can move on but not back; after the shift to the last column the
    // next test expects 0x18 here.
    EXPECT_EQ(indicator(), 0x19);
    EXPECT_EQ(screen_attr(36, 6), 0x7A);
    EXPECT_EQ(screen_text(4, 6, 4), "File");
    // The cursor colour covers the whole 16-column cell, including the margin in front of the
    // text, and not the neighbouring cell.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(screen_attr(4 + i, 7), 0x5F) << i;
    EXPECT_EQ(screen_attr(21, 7), 0x30);
}

TEST_F(GridListTest, DownWrapsIntoTheNextColumnAndShiftsTheView) {
    files(30);
    GridList* g = file_grid();
    // The result is 0 because record 10 is already visible and the view need not move.
    ASSERT_EQ(grid_list_select(g, 10), 0);
    EXPECT_EQ(press(g, KEY_DOWN), Handled);
    EXPECT_EQ(grid_list_current(g), 11);
    EXPECT_EQ(g->first_column, 0);
    EXPECT_EQ(screen_attr(21, 7), 0x5F);

    grid_list_select(g, 21);
    EXPECT_EQ(press(g, KEY_DOWN), Handled);
    EXPECT_EQ(grid_list_current(g), 22);
    EXPECT_EQ(g->first_column, 1);
    EXPECT_EQ(cell(0, 0), "FILE11.HEX");
    EXPECT_EQ(cell(1, 0), "FILE22.HEX");
    EXPECT_EQ(cell(1, 7), "FILE29.HEX");
    // Record 30 would be here, but the names end at 29, so the cell has to be blank and not keep
    // the text drawn before the shift.
    EXPECT_EQ(cell(1, 8), "          ");
    EXPECT_EQ(screen_attr(21, 7), 0x5F);
    EXPECT_EQ(indicator(), 0x18);

    EXPECT_EQ(press(g, KEY_UP), Handled);  // back to the bottom of the previous column
    EXPECT_EQ(grid_list_current(g), 21);
    EXPECT_EQ(g->first_column, 1);
}

// Left and right move by one column, which is 11 records, and are consumed even when there is
// nowhere to go. Only up and down report the ends, as AtTop and AtBottom.
TEST_F(GridListTest, EndsOfTheGrid) {
    files(30);
    GridList* g = file_grid();
    EXPECT_EQ(press(g, KEY_UP), AtTop);
    EXPECT_EQ(press(g, KEY_LEFT), Handled);
    EXPECT_EQ(grid_list_current(g), 0);
    grid_list_select(g, 25);
    EXPECT_EQ(press(g, KEY_RIGHT), Handled);  // no fourth column
    EXPECT_EQ(grid_list_current(g), 25);
    grid_list_select(g, 15);
    // Record 15 is column 1, row 4; the same row in column 2 is 15 + 11 = 26, which pulls the view
    // along.
    EXPECT_EQ(press(g, KEY_RIGHT), Handled);
    EXPECT_EQ(grid_list_current(g), 26);
    EXPECT_EQ(g->first_column, 1);
    grid_list_select(g, 20);
    // 20 + 11 = 31 lies past the last record, so the cursor stops at 29. Left from there gives 29
    // - 11 = 18.
    EXPECT_EQ(press(g, KEY_RIGHT), Handled);  // past the last name: the last name
    EXPECT_EQ(grid_list_current(g), 29);
    EXPECT_EQ(press(g, KEY_DOWN), AtBottom);
    EXPECT_EQ(press(g, KEY_LEFT), Handled);
    EXPECT_EQ(grid_list_current(g), 18);
}

// A page key first tries to move the view, keeping the cursor's place in it. When the view is at
// its limit the cursor goes to the first or last name, and only a further press reports the end.
TEST_F(GridListTest, PagesMoveTheViewByColumns) {
    files(30);
    GridList* g = file_grid();
    grid_list_select(g, 3);
    EXPECT_EQ(press(g, KEY_PGDN), Handled);
    EXPECT_EQ(g->first_column, 1);
    EXPECT_EQ(grid_list_current(g), 14);  // same place within the view
    EXPECT_EQ(cell(0, 0), "FILE11.HEX");
    EXPECT_EQ(press(g, KEY_PGDN), Handled);
    EXPECT_EQ(grid_list_current(g), 29);
    EXPECT_EQ(press(g, KEY_PGDN), AtBottom);
    EXPECT_EQ(press(g, KEY_PGUP), Handled);
    EXPECT_EQ(g->first_column, 0);
    EXPECT_EQ(grid_list_current(g), 18);
    EXPECT_EQ(cell(0, 0), "FILE00.HEX");
    EXPECT_EQ(press(g, KEY_PGUP), Handled);
    EXPECT_EQ(grid_list_current(g), 0);
    EXPECT_EQ(press(g, KEY_PGUP), AtTop);

    EXPECT_EQ(press(g, KEY_CTRL_PGDN), Handled);
    EXPECT_EQ(grid_list_current(g), 29);
    EXPECT_EQ(g->first_column, 1);
    EXPECT_EQ(press(g, KEY_CTRL_PGDN), AtBottom);
    // Home and End work on the visible part: with the view at column 1, Home is record 11. End in
    // the first view is column 1, row 10, which is record 21.
    EXPECT_EQ(press(g, KEY_HOME), Handled);
    EXPECT_EQ(grid_list_current(g), 11);
    EXPECT_EQ(press(g, KEY_END), Handled);  // the bottom-right cell holds no name
    EXPECT_EQ(grid_list_current(g), 29);
    EXPECT_EQ(press(g, KEY_CTRL_PGUP), Handled);
    EXPECT_EQ(grid_list_current(g), 0);
    EXPECT_EQ(g->first_column, 0);
    EXPECT_EQ(press(g, KEY_CTRL_PGUP), AtTop);
    EXPECT_EQ(press(g, KEY_END), Handled);
    EXPECT_EQ(grid_list_current(g), 21);
}

// Without records the cursor column is -1 and movement keys, like letters, are consumed without
// reporting an end, so AtTop and AtBottom never come from an empty grid.
TEST_F(GridListTest, EmptyGridShowsSeparatorsAndConsumesMovement) {
    GridList* g = file_grid();
    EXPECT_EQ(g->cursor_column, -1);
    EXPECT_EQ(indicator(), 0xFE);
    EXPECT_EQ(screen_char(20, 7), 0xB3);
    EXPECT_EQ(screen_char(20, 17), 0xB3);
    EXPECT_EQ(cell(0, 0), "          ");
    for (KeyCode key :
         {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_PGUP, KEY_PGDN, KEY_HOME, KEY_END, KEY_CTRL_PGUP, KEY_CTRL_PGDN}) {
        EXPECT_EQ(press(g, key), Handled) << key;
    }
    EXPECT_EQ(press(g, key_char('a')), Handled);
    EXPECT_EQ(g->cursor_column, -1);
}

// A cell of 16 has 15 columns for text after its margin. A longer name shows 14 characters and a
// cut mark in the last column.
TEST_F(GridListTest, LongNameIsCutAndShifts) {
    names.assign(2, Name{});
    std::strcpy(names[0].text, "ABCDEFGHIJKLMNOPQRS");
    std::strcpy(names[1].text, "SHORT");
    GridList* g = file_grid();
    EXPECT_EQ(screen_text(5, 7, 16), "ABCDEFGHIJKLMN\xAF\xB3");
    press(g, KEY_CTRL_RIGHT);
    EXPECT_EQ(g->shift, 1);
    EXPECT_EQ(screen_text(5, 7, 15), "BCDEFGHIJKLMNO\xAF");
    for (int i = 0; i < 10; ++i) press(g, KEY_CTRL_RIGHT);
    // Eleven presses stop at 19 characters - 15 columns = 4.
    EXPECT_EQ(g->shift, 4);  // the rest still fills the cell
    EXPECT_EQ(screen_text(5, 7, 15), "EFGHIJKLMNOPQRS");
    press(g, KEY_CTRL_LEFT);
    EXPECT_EQ(g->shift, 3);
    // Moving the cursor resets the shift, so the name left behind is drawn from its start again.
    press(g, KEY_DOWN);
    EXPECT_EQ(g->shift, 0);
    EXPECT_EQ(screen_text(5, 7, 15), "ABCDEFGHIJKLMN\xAF");
}

// A letter selects the first name that does not sort before it, ignoring case, or the last name if
// there is none: 'm' finds record 12 and 'z' ends on 29.
TEST_F(GridListTest, TypeAheadSelectsAndOtherKeysAreConsumedOrPassedOn) {
    files(30);
    names[12].text[0] = 'M';
    GridList* g = file_grid();
    EXPECT_EQ(press(g, key_char('m')), Handled);
    EXPECT_EQ(grid_list_current(g), 12);
    EXPECT_EQ(press(g, key_char('z')), Handled);
    EXPECT_EQ(grid_list_current(g), 29);
    EXPECT_EQ(g->first_column, 1);
    EXPECT_EQ(press(g, key_char('1')), NotHandled);
    for (KeyCode key : {key_f(2), KEY_CTRL_END, KEY_CTRL_HOME}) EXPECT_EQ(press(g, key), Handled);
    EXPECT_EQ(press(g, key_f(1)), NotHandled);
    EXPECT_EQ(grid_list_current(g), 29);
}

TEST_F(GridListTest, UnfocusedCursorAndDialogEnds) {
    files(30);
    GridList* g = file_grid();
    // Losing the focus recolours the cursor cell and the label, while the hot letter keeps its
    // colour.
    grid_list_unfocus(g);
    EXPECT_EQ(screen_attr(4, 7), 0x3E);
    EXPECT_EQ(screen_attr(4, 6), 0x7E);  // hot letter of "File"
    EXPECT_EQ(screen_attr(5, 6), 0x78);
    grid_list_focus(g);
    EXPECT_EQ(screen_attr(5, 6), 0x7F);
    window_activate(window.get());
    // The cursor is on record 0, so this key makes the grid return AtTop, which ends the dialog
    // and comes back as its code.
    keys({KEY_UP});
    DialogResult r = dialog_run(window.get());
    EXPECT_EQ(r.control, 0);
    EXPECT_EQ(r.code, AtTop);
}

// Row-major, three of four columns and two of three rows visible, wrapping across.
TEST_F(GridListTest, RowMajorWrapsAcrossRows) {
    // Eleven records in rows of four: 0 to 3, 4 to 7, and 8 to 10 with the last cell unused. Three
    // cells and two separators in 32 columns make each cell 10 wide.
    files(11);
    GridList* g = grid_list_create({.x = 3,
                                    .y = 6,
                                    .width = 32,
                                    .height = 2,
                                    .visible_columns = 3,
                                    .visible_rows = 2,
                                    .total_columns = 4,
                                    .total_rows = 3,
                                    .count = 11,
                                    .record_size = sizeof(Name),
                                    .wrap_across = 1,
                                    .records = names.data(),
                                    .label = "Grid",
                                    .hot_index = -1},
                                   window.get());
    window_open(window.get());
    grid_list_show_from(g, 0);
    grid_list_focus(g);
    EXPECT_EQ(g->cell_width, 10);
    EXPECT_EQ(screen_text(5, 7, 6), "FILE00");
    EXPECT_EQ(screen_text(16, 7, 6), "FILE01");
    EXPECT_EQ(screen_text(5, 8, 6), "FILE04");
    press(g, KEY_RIGHT);
    press(g, KEY_RIGHT);
    press(g, KEY_RIGHT);  // column 3 is out of view
    EXPECT_EQ(grid_list_current(g), 3);
    EXPECT_EQ(g->first_column, 1);
    press(g, KEY_RIGHT);  // wraps to the next row, back at column 0
    EXPECT_EQ(grid_list_current(g), 4);
    EXPECT_EQ(g->first_column, 0);
    press(g, KEY_LEFT);  // and back to the end of the previous row
    EXPECT_EQ(grid_list_current(g), 3);
    EXPECT_EQ(g->first_column, 1);
    EXPECT_EQ(press(g, KEY_DOWN), Handled);
    EXPECT_EQ(grid_list_current(g), 7);
    EXPECT_EQ(press(g, KEY_DOWN), Handled);  // row 2 holds no fourth record: the last record
    EXPECT_EQ(grid_list_current(g), 10);
    EXPECT_EQ(g->first_row, 1);
    EXPECT_EQ(press(g, KEY_DOWN), AtBottom);
    // Returns 1 here because the view has to move back; index 11, one past the last record, also
    // returns 1.
    EXPECT_EQ(grid_list_select(g, 0), 1);
    EXPECT_EQ(g->first_row, 0);
    EXPECT_EQ(g->first_column, 0);
    EXPECT_EQ(grid_list_select(g, 11), 1);
}

// The frame lies one position outside the area on each side, from (3, 6) to (37, 18), and the
// label is written into its top line.
TEST_F(GridListMonoTest, MonochromeFramesTheGrid) {
    files(3);
    file_grid();
    EXPECT_EQ(screen_char(3, 6), 0xDA);
    EXPECT_EQ(screen_char(37, 18), 0xD9);
    EXPECT_EQ(screen_text(4, 6, 6), "File\xC4\xC4");
    EXPECT_EQ(screen_attr(4, 7), 0x70);
    EXPECT_EQ(screen_attr(4, 8), 0x07);
    // The separator keeps the plain attribute even beside the cursor cell.
    EXPECT_EQ(screen_attr(20, 7), 0x07);
}

}  // namespace
