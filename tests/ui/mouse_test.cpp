// Clicks and the wheel in the dialog loop, one control kind at a time.
#include <cstring>
#include <string>
#include <vector>

#include "platform/terminal/keys.h"
#include "support/harness.h"
#include "ui/edit_field.h"
#include "ui/grid_list.h"
#include "ui/list_box.h"
#include "ui/options.h"
#include "ui/window.h"

namespace {

// Records have a fixed size, so the list and the grid can both step through the same array by
// sizeof(Name).
struct Name {
    char text[12];
};

// The window's cell (x, y) is the screen's (x + 1, y + 1): it sits at (1, 1).
class MouseTest : public TaloxTest {
protected:
    void SetUp() override {
        TaloxTest::SetUp();
        for (int i = 0; i < 12; ++i) std::snprintf(names[static_cast<size_t>(i)].text, 12, "Name %02d", i);
        window = window_create({1, 1, 70, 22}, {.frame = FRAME_DOUBLE, .scheme = SCHEME_DIALOG, .save_under = true},
                               " Test ");
        ASSERT_TRUE(window);
        Window* w = window.get();
        // A control's index is its place in the order of creation. The tests compare results with
        // these numbers, so a control inserted here shifts all that follow.
        ok = button_create(4, 19, "  OK  ", 2, BUTTON_SHADOW, w);                        // control 0
        cancel = button_create(20, 19, "  Cancel  ", 2, BUTTON_SHADOW, w);               // 1
        box = check_box_create({.x = 4, .y = 2, .label = "Verify", .hot_index = 0}, w);  // 2
        group = option_group_create({.x = 30,
                                     .y = 2,
                                     .width = 16,
                                     .height = 4,
                                     .capacity = 3,  // 3
                                     .exclusive = 1,
                                     .title = "Mode",
                                     .hot_index = 0},
                                    w);
        for (int k = 0; k < 3; ++k) {
            const char* labels[] = {"Binary", "Intel", "Motorola"};
            option_group_add({.x = 1, .y = k, .label = labels[k], .hot_index = 0, .style = RADIO_STYLE}, group);
        }
        list = list_box_create({.x = 4,
                                .y = 6,
                                .width = 20,
                                .height = 4,
                                .count = 12,  // 4
                                .record_size = sizeof(Name),
                                .records = names.data(),
                                .label = "List"},
                               w);
        field = edit_field_create({.x = 4, .y = 14, .width = 20, .label = "Name"}, w);  // 5
        grid = grid_list_create({.x = 30,
                                 .y = 10,
                                 .width = 30,
                                 .height = 3,
                                 .visible_columns = 3,  // 6
                                 .visible_rows = 3,
                                 .total_columns = 3,
                                 .total_rows = 4,
                                 .count = 12,
                                 .record_size = sizeof(Name),
                                 .records = names.data(),
                                 .label = "Grid"},
                                w);
        ASSERT_TRUE(ok && cancel && box && group && list && field && grid);
        option_group_set(group, 0, 1);
        // The focus starts on OK, so finding it elsewhere shows that a click moved it.
        window->focus_index = 0;
        window_open(w);
        list_box_show_from(list, 0);
        grid_list_show_from(grid, 0);
        edit_field_set_text(field, "ABCDEFGH");
        window_activate(w);
    }
    void TearDown() override {
        // The window goes first, while the records its list and grid were given still exist.
        window.reset();
        TaloxTest::TearDown();
    }

    DialogResult run() { return dialog_run(window.get()); }
    int focused() { return window_focused_control(window.get()); }

    std::vector<Name> names = std::vector<Name>(12);
    WindowPtr window;
    PushButton* ok = nullptr;
    PushButton* cancel = nullptr;
    CheckBox* box = nullptr;
    OptionGroup* group = nullptr;
    ListBox* list = nullptr;
    EditField* field = nullptr;
    GridList* grid = nullptr;
};

TEST_F(MouseTest, AClickOnAButtonChoosesIt) {
    // Cancel starts at window column 20, so its ten cells are screen columns 21 to 30 of row 20.
    click(24, 20);  // "Cancel"
    DialogResult r = run();
    EXPECT_EQ(r.control, 1);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(focused(), 1);
    // Off the button's label (its shadow), on a disabled button, off the window: nothing.
    button_disable(ok);
    // Row 21 is just below the OK label, and column 75 lies beyond the window's 70. Had any of the
    // three clicks chosen something, the code would not be the -1 of Esc.
    click(6, 21);
    click(7, 20);
    click(75, 5);
    keys({KEY_ESC});
    r = run();
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(keys_left(), 0u);
}

TEST_F(MouseTest, AClickOnACheckBoxEndsTheDialogWithIt) {
    click(12, 3);  // on its label
    // No Esc is queued: a click on a single check box ends the loop by itself, and the caller
    // learns from the control number which box it was.
    const DialogResult r = run();
    EXPECT_EQ(r.control, 2);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(focused(), 2);
}

TEST_F(MouseTest, AClickOnAnOptionSetsIt) {
    // The title takes screen row 3, so the options lie on rows 4 to 6. Setting one does not end
    // the loop, hence the Esc.
    click(34, 6);  // "Motorola", the inner box's third row
    keys({KEY_ESC});
    run();
    EXPECT_EQ(option_group_get(group, 2), 1);
    EXPECT_EQ(option_group_get(group, 0), 0) << "the group is exclusive";
    EXPECT_EQ(group->current, 2);
    EXPECT_EQ(focused(), 3);
    // A disabled item is not set; the title row only takes the focus.
    option_group_disable_item(group, 1);
    click(34, 5);
    // Row 5 was Intel, now disabled, and row 3 is the title, so Motorola must stay set.
    click(32, 3);
    keys({KEY_ESC});
    run();
    EXPECT_EQ(option_group_get(group, 1), 0);
    EXPECT_EQ(option_group_get(group, 2), 1);
}

TEST_F(MouseTest, AClickSelectsAListRowAndADoubleClickIsEnter) {
    // The list starts on screen row 7, so row 9 shows record 2 while nothing is scrolled. A single
    // click selects and leaves the dialog running.
    click(8, 9);  // the list's third row
    keys({KEY_ESC});
    run();
    EXPECT_EQ(focused(), 4);
    EXPECT_EQ(list->top + list->row, 2);
    // Below the records of a short list nothing moves.
    list_box_set_items(list, 2, sizeof(Name), 0, names.data());
    list_box_show_from(list, 0);
    // With two records, rows 9 and 10 are empty. The double click on row 8 then selects record 1
    // and ends the dialog with code 1.
    click(8, 10);
    double_click(8, 8);
    const DialogResult r = run();
    EXPECT_EQ(r.control, 4);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(list->top + list->row, 1);
}

TEST_F(MouseTest, TheWheelMovesAListThreeRowsAndScrollsIt) {
    // Two notches lead from record 0 to 3 and on to 6. Four rows are visible, so the list scrolls
    // just far enough to show record 6 in the last one, which makes top 3.
    wheel(8, 8, true);
    wheel(8, 8, true);
    keys({KEY_ESC});
    run();
    EXPECT_EQ(list->top + list->row, 6);
    EXPECT_EQ(list->top, 3);
    EXPECT_EQ(screen_text(6, 10, 7), "Name 06");
    // Three rows up is record 3, already the top row, so nothing scrolls.
    wheel(8, 8, false);
    keys({KEY_ESC});
    run();
    EXPECT_EQ(list->top + list->row, 3);
    EXPECT_EQ(list->top, 3);
}

TEST_F(MouseTest, AClickPlacesTheCursorInAField) {
    click(8, 15);  // the field's fourth cell
    keys({KEY_ESC});
    run();
    EXPECT_EQ(focused(), 5);
    EXPECT_EQ(field->column, 3);
    EXPECT_EQ(field->selection_length, 0) << "the click drops the selection focusing made";
    int column = 0, row = 0;
    // The cursor is reported from 0, so the click at (8, 15) reads as (7, 14).
    video_cursor_get(column, row);
    EXPECT_EQ(column, 7);
    EXPECT_EQ(row, 14);
    // Past the text's end the cursor stops just after it; typing goes in there.
    click(20, 15);
    // Column 20 is the field's sixteenth cell, but the text has eight characters; Z must follow H
    // with no blanks between.
    type("Z");
    keys({KEY_ESC});
    run();
    char text[257] = {};
    edit_field_get_text(field, text);
    EXPECT_STREQ(text, "ABCDEFGHZ");
}

TEST_F(MouseTest, AClickSelectsAGridCellAndADoubleClickIsEnter) {
    // Three columns share 30 cells, ten each, and the grid starts at screen (31, 11), so this is
    // column 1 of row 2, counted from 0. Records run row by row: 2 * 3 + 1 = 7.
    click(44, 13);  // the second column's third row
    keys({KEY_ESC});
    run();
    EXPECT_EQ(focused(), 6);
    EXPECT_EQ(grid_list_current(grid), 7);
    // The separator between cells is neither's.
    click(40, 12);
    // Screen column 40, clicked before this, is the last of the first column's ten cells. The
    // double click then picks record 0 and ends the run.
    double_click(33, 11);
    const DialogResult r = run();
    EXPECT_EQ(r.control, 6);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(grid_list_current(grid), 0);
    // Three rows of three records lead from 0 to 9, in the fourth row. Three rows are visible, so
    // the first one shown must be row 1.
    wheel(33, 11, true);
    keys({KEY_ESC});
    run();
    EXPECT_EQ(grid_list_current(grid), 9) << "three rows down, the grid scrolled";
    EXPECT_EQ(grid->first_row, 1);
}

}  // namespace
