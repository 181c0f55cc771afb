/*
 * Checks a one-column list control the way a user would see it: records are filled in, a list is
 * built over them in an open window, and keys or select calls are followed by checks of the list's
 * fields and of the screen. The position is held in two parts, the record shown in the first row
 * and the cursor's row below it, so the current record is their sum. Paging, scrolling and
 * centring differ in which part they change. A file-level counter records the calls of the list's
 * moved callback.
 */
#include "ui/list_box.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/terminal/keys.h"
#include "support/harness.h"
#include "ui/window.h"

namespace {

// The main text is at offset 0 and the alternate text at offset 16, so an alternate offset of 0
// can stand for a list without one.
struct Record {
    char name[16];
    char alt[16];
};

// The callback is a plain function with no link to the fixture, so its count lives at file level
// and outlasts a test. SetUp therefore clears it.
int moved_calls = 0;
void count_moved(ListBox*) { ++moved_calls; }

// The test window sits at screen (1, 1); the list area at window (3, 4) shows from screen (4, 5).
class ListBoxTest : public TaloxTest {
protected:
    explicit ListBoxTest(bool mono = false) : TaloxTest(mono) {}

    void SetUp() override {
        TaloxTest::SetUp();
        moved_calls = 0;
        window = window_create({1, 1, 60, 20}, {.frame = FRAME_DOUBLE, .scheme = SCHEME_DIALOG, .save_under = true},
                               " Test ");
        ASSERT_TRUE(window);
    }
    void TearDown() override {
        // Destroys the window before the base fixture is torn down; the member's own destructor
        // would run only afterwards.
        window.reset();
        TaloxTest::TearDown();
    }

    // Gives each record two different texts, so a test can tell from the screen which one is
    // shown. Both must fit 15 characters and the terminator.
    void numbered(int n) {
        records.assign(static_cast<size_t>(n), Record{});
        for (int i = 0; i < n; ++i) {
            std::string name = "Record " + std::to_string(i);
            std::string alt = "Alt " + std::to_string(i);
            std::strcpy(records[static_cast<size_t>(i)].name, name.c_str());
            std::strcpy(records[static_cast<size_t>(i)].alt, alt.c_str());
        }
    }
    void named(std::initializer_list<const char*> names) {
        records.clear();
        for (const char* n : names) {
            Record r{};
            // Limits the copy to the 16-byte field, so a longer name is cut and still terminated.
            std::snprintf(r.name, 16, "%s", n);
            records.push_back(r);
        }
    }

    // Builds the list from the records as they are now, so they must be filled before this call.
    // It also opens the window, draws from record 0 and gives the list the focus.
    ListBox* make(int height, int alt_offset = 0, ListMoved moved = nullptr) {
        ListBox* l = list_box_create({.x = 3,
                                      .y = 4,
                                      .width = 20,
                                      .height = height,
                                      .count = static_cast<int>(records.size()),
                                      .record_size = sizeof(Record),
                                      .alt_offset = alt_offset,
                                      .records = records.data(),
                                      .label = "Items",
                                      .hot_index = 0,
                                      .moved = moved},
                                     window.get());
        window_open(window.get());
        list_box_show_from(l, 0);
        list_box_focus(l);
        return l;
    }

    // Calls the key handler directly and passes either the character or the scan code, with the
    // other one 0.
    int16_t press(ListBox* l, KeyCode key) { return l->key(l, key_ascii(key), key_ascii(key) ? 0 : key_scan(key)); }
    // Gives -1 for an empty list, where top is 0 and row is -1.
    int current(const ListBox* l) { return l->top + l->row; }
    // The 20-wide area has a margin column on each side, which leaves 18 columns for text from
    // screen column 5.
    std::string row_text(int row) { return screen_text(5, 5 + row, 18); }
    uint8_t indicator() { return screen_char(23, 4); }

    std::vector<Record> records;
    WindowPtr window;
};

class ListBoxMonoTest : public ListBoxTest {
protected:
    ListBoxMonoTest() : ListBoxTest(true) {}
};

// Fills up to the 18 text columns, so a comparison also catches leftovers of a longer text. The
// argument must not exceed 18 characters, because the unsigned difference would wrap to a huge
// count.
std::string padded(const std::string& s) { return s + std::string(18 - s.size(), ' '); }

// An empty list has no cursor row and shows a placeholder in its first row. Movement keys are
// consumed and leave top and row as they were.
TEST_F(ListBoxTest, EmptyListShowsNoneAndConsumesMovement) {
    ListBox* l = make(4);
    EXPECT_EQ(l->row, -1);
    EXPECT_EQ(row_text(0), padded("- None -"));
    EXPECT_EQ(indicator(), 0xFE);
    EXPECT_EQ(screen_attr(23, 4), 0x7A);
    for (KeyCode key : {KEY_UP, KEY_DOWN, KEY_PGUP, KEY_PGDN, KEY_HOME, KEY_END, KEY_CTRL_PGUP, KEY_CTRL_PGDN}) {
        EXPECT_EQ(press(l, key), Handled) << key;
    }
    EXPECT_EQ(l->row, -1);
    EXPECT_EQ(l->top, 0);
}

// A page moves top by the four rows and keeps the cursor's row, within 0 and max_top, here 10 - 4
// = 6. So top goes 0, 4, then 6 instead of 8. When top can't move, the cursor goes to the last or
// first row, and the next press reports the end.
TEST_F(ListBoxTest, FourRowsOfTenRecordsPagingWalk) {
    numbered(10);
    ListBox* l = make(4);
    EXPECT_EQ(l->max_top, 6);
    EXPECT_EQ(indicator(), 0x19);
    struct Step {
        KeyCode key;
        int16_t result;
        int top;
        int row;
        uint8_t indicator;
    };
    // Each step starts from the state the previous one left, so the order matters. The indicator
    // is 0x19 with top at 0, 0x18 with top at max_top and 0x12 in between.
    const Step walk[] = {
        {KEY_PGDN, Handled, 4, 0, 0x12},  {KEY_PGDN, Handled, 6, 0, 0x18},  {KEY_PGDN, Handled, 6, 3, 0x18},
        {KEY_PGDN, AtBottom, 6, 3, 0x18}, {KEY_DOWN, AtBottom, 6, 3, 0x18}, {KEY_PGUP, Handled, 2, 3, 0x12},
        {KEY_PGUP, Handled, 0, 3, 0x19},  {KEY_PGUP, Handled, 0, 0, 0x19},  {KEY_PGUP, AtTop, 0, 0, 0x19},
    };
    for (const Step& s : walk) {
        EXPECT_EQ(press(l, s.key), s.result) << s.top << "," << s.row;
        EXPECT_EQ(l->top, s.top);
        EXPECT_EQ(l->row, s.row);
        EXPECT_EQ(indicator(), s.indicator);
    }
    l->row = 0;
    list_box_show_from(l, 4);
    EXPECT_EQ(row_text(0), padded("Record 4"));
    EXPECT_EQ(row_text(3), padded("Record 7"));
}

TEST_F(ListBoxTest, DownFromTheLastRowScrollsByOne) {
    numbered(10);
    ListBox* l = make(4, 0, count_moved);
    // Cleared after make, so that only calls caused by the keys below are counted.
    moved_calls = 0;
    for (int i = 0; i < 3; ++i) press(l, KEY_DOWN);
    EXPECT_EQ(l->row, 3);
    EXPECT_EQ(press(l, KEY_DOWN), Handled);
    EXPECT_EQ(l->top, 1);
    EXPECT_EQ(l->row, 3);
    // Three cursor moves and one scroll: a scroll that leaves the row at 3 counts as a move too,
    // since the current record changes.
    EXPECT_EQ(moved_calls, 4);
    EXPECT_EQ(row_text(0), padded("Record 1"));
    EXPECT_EQ(row_text(3), padded("Record 4"));
    EXPECT_EQ(screen_attr(5, 8), 0x5F);  // cursor row, focused
    EXPECT_EQ(screen_attr(4, 8), 0x5F);  // the whole row, margins included
    EXPECT_EQ(screen_attr(5, 7), 0x30);
    EXPECT_EQ(press(l, KEY_UP), Handled);
    EXPECT_EQ(l->row, 2);
    // These two bring the cursor to row 0 while top is still 1, so the next press has to scroll.
    for (int i = 0; i < 2; ++i) press(l, KEY_UP);
    EXPECT_EQ(press(l, KEY_UP), Handled);  // scrolls back to record 0
    EXPECT_EQ(l->top, 0);
    EXPECT_EQ(row_text(0), padded("Record 0"));
    EXPECT_EQ(row_text(1), padded("Record 1"));
    EXPECT_EQ(press(l, KEY_UP), AtTop);
    EXPECT_EQ(press(l, KEY_CTRL_PGUP), AtTop);
}

TEST_F(ListBoxTest, HomeGoesToTheFirstVisibleRecordAndCtrlPgUpToRecordZero) {
    numbered(10);
    ListBox* l = make(4);
    press(l, KEY_PGDN);
    press(l, KEY_DOWN);
    // Now top is 4 and row 2, which is record 6. Home and End stay within rows 0 to 3, records 4
    // to 7, while the Ctrl page keys go to the ends of the whole list.
    press(l, KEY_DOWN);
    EXPECT_EQ(current(l), 6);
    press(l, KEY_HOME);
    EXPECT_EQ(current(l), 4);
    press(l, KEY_END);
    EXPECT_EQ(current(l), 7);
    EXPECT_EQ(press(l, KEY_CTRL_PGUP), Handled);
    EXPECT_EQ(l->top, 0);
    EXPECT_EQ(current(l), 0);
    EXPECT_EQ(press(l, KEY_CTRL_PGDN), Handled);
    EXPECT_EQ(l->top, 6);
    EXPECT_EQ(current(l), 9);
    EXPECT_EQ(press(l, KEY_CTRL_PGDN), AtBottom);
}

TEST_F(ListBoxTest, TypeAheadJumpsToTheFirstNameNotBeforeTheLetter) {
    named({"alpha", "Bravo", "delta", "Mike", "november", "Tango"});
    ListBox* l = make(4);
    struct Case {
        KeyCode key;
        int record;
    };
    // No name starts with C, so the search stops at "delta", the first name after it. Nothing
    // reaches z, which gives the last record. 'a' after 'z' shows that each search starts from the
    // top of the list and not from the cursor.
    const Case cases[] = {
        {key_char('m'), 3}, {key_char('C'), 2}, {key_char('z'), 5}, {key_char('a'), 0}, {key_char('n'), 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(press(l, c.key), Handled);
        EXPECT_EQ(current(l), c.record) << char(key_ascii(c.key));
    }
    // Characters other than letters are passed back, which leaves them free for other uses.
    EXPECT_EQ(press(l, key_char('1')), NotHandled);
    EXPECT_EQ(press(l, key_char('-')), NotHandled);
}

// A record out of view is put in row (8 - 1) / 2 = 3, with top kept between 0 and 20 - 8 = 12.
// Record 9 gives top 6, record 2 would give -1 and gets 0, and record 19 would give 16 and gets
// 12, row 7.
TEST_F(ListBoxTest, SelectCentresARecordOutsideTheRows) {
    numbered(20);
    ListBox* l = make(8, 0, count_moved);
    moved_calls = 0;
    EXPECT_EQ(list_box_select(l, 9), 1);
    EXPECT_EQ(l->top, 6);
    EXPECT_EQ(l->row, 3);
    EXPECT_EQ(row_text(0), padded("Record 6"));
    EXPECT_EQ(row_text(7), padded("Record 13"));
    EXPECT_EQ(list_box_select(l, 2), 1);
    EXPECT_EQ(l->top, 0);
    EXPECT_EQ(l->row, 2);
    // Record 5 is already visible, so only the row changes and the result is 0. The moved callback
    // is still called, making three calls in all.
    EXPECT_EQ(list_box_select(l, 5), 0);
    EXPECT_EQ(l->row, 5);
    EXPECT_EQ(moved_calls, 3);
    EXPECT_EQ(list_box_select(l, 19), 1);
    EXPECT_EQ(l->top, 12);
    EXPECT_EQ(l->row, 7);
    // Indexes outside 0 to 19 return 1 as well but leave the current record alone, so the result
    // alone does not prove that the record was selected.
    EXPECT_EQ(list_box_select(l, 20), 1);
    EXPECT_EQ(list_box_select(l, -1), 1);
    EXPECT_EQ(current(l), 19);
}

TEST_F(ListBoxTest, F2SwitchesToTheAlternateTextOnlyWhenThereIsOne) {
    numbered(3);
    ListBox* l = make(4);
    // The key is consumed even without an alternate text, and the display stays the same.
    EXPECT_EQ(press(l, key_f(2)), Handled);
    EXPECT_EQ(row_text(0), padded("Record 0"));
    // A second list in the window that is already open, at window x = 30, so its text starts at
    // screen column 32. It differs in having an alternate offset, and F2 switches it back and
    // forth.
    ListBox* alt = list_box_create({.x = 30,
                                    .y = 4,
                                    .width = 20,
                                    .height = 4,
                                    .count = 3,
                                    .record_size = sizeof(Record),
                                    .alt_offset = offsetof(Record, alt),
                                    .records = records.data(),
                                    .label = "Alt",
                                    .hot_index = -1},
                                   window.get());
    list_box_show_from(alt, 0);
    EXPECT_EQ(screen_text(32, 5, 8), "Record 0");
    EXPECT_EQ(press(alt, key_f(2)), Handled);
    EXPECT_EQ(screen_text(32, 5, 8), "Alt 0   ");
    EXPECT_EQ(press(alt, key_f(2)), Handled);
    EXPECT_EQ(screen_text(32, 5, 8), "Record 0");
}

TEST_F(ListBoxTest, LongTextIsCutAndShiftsWithCtrlArrows) {
    // One record of 64 bytes, longer than the fixture's record, in a list 12 wide. Its 10 text
    // columns show nine characters and the cut mark.
    std::vector<char> flat(64, 0);
    std::strcpy(flat.data(), "0123456789ABCDEFGHIJKLMNOP");
    ListBox* l = list_box_create({.x = 3,
                                  .y = 4,
                                  .width = 12,
                                  .height = 2,
                                  .count = 1,
                                  .record_size = 64,
                                  .records = flat.data(),
                                  .label = "Long",
                                  .hot_index = 0},
                                 window.get());
    window_open(window.get());
    list_box_show_from(l, 0);
    list_box_focus(l);
    EXPECT_EQ(screen_text(5, 5, 10), "012345678\xAF");
    press(l, KEY_CTRL_RIGHT);
    EXPECT_EQ(l->shift, 1);
    EXPECT_EQ(screen_text(5, 5, 10), "123456789\xAF");
    press(l, KEY_CTRL_LEFT);
    EXPECT_EQ(screen_text(5, 5, 10), "012345678\xAF");
    // A shift of 0 is the lower limit, so a further press to the left changes nothing.
    press(l, KEY_CTRL_LEFT);
    EXPECT_EQ(l->shift, 0);
    press(l, KEY_CTRL_RIGHT);
    // With a single record the cursor has nowhere to go, yet the shift is still reset.
    press(l, KEY_DOWN);  // movement puts the text back
    EXPECT_EQ(l->shift, 0);
    EXPECT_EQ(screen_text(5, 5, 10), "012345678\xAF");
}

TEST_F(ListBoxTest, FocusColoursLabelAndCursorRow) {
    numbered(3);
    ListBox* l = make(4);
    EXPECT_EQ(screen_text(4, 4, 5), "Items");
    EXPECT_EQ(screen_attr(4, 4), 0x7E);  // hot letter
    EXPECT_EQ(screen_attr(5, 4), 0x7F);
    // Column 10 lies beyond the five letters of the label and keeps the plain colour although the
    // list has the focus.
    EXPECT_EQ(screen_attr(10, 4), 0x78);
    EXPECT_EQ(screen_attr(5, 5), 0x5F);
    list_box_unfocus(l);
    EXPECT_EQ(screen_attr(5, 4), 0x78);
    EXPECT_EQ(screen_attr(4, 4), 0x7E);
    EXPECT_EQ(screen_attr(5, 5), 0x3E);
}

TEST_F(ListBoxTest, DialogEndsWithAtTopAndAtBottom) {
    numbered(2);
    make(4);
    window_activate(window.get());
    keys({KEY_UP});
    DialogResult r = dialog_run(window.get());
    EXPECT_EQ(r.control, 0);
    EXPECT_EQ(r.code, AtTop);
    // The list keeps its cursor between runs. From record 0 the first key moves to record 1, the
    // last one, and the second key ends the dialog.
    keys({KEY_DOWN, KEY_DOWN});
    r = dialog_run(window.get());
    EXPECT_EQ(r.code, AtBottom);
}

// The 20 by 4 area starts at (4, 5), so the frame around it runs from (3, 4) to (24, 9), with the
// label in its top line.
TEST_F(ListBoxMonoTest, MonochromeFramesTheList) {
    numbered(3);
    make(4);
    EXPECT_EQ(screen_char(3, 4), 0xDA);
    EXPECT_EQ(screen_char(24, 9), 0xD9);
    EXPECT_EQ(screen_text(4, 4, 7), "Items\xC4\xC4");
    EXPECT_EQ(screen_attr(5, 5), 0x70);
    EXPECT_EQ(screen_attr(5, 6), 0x07);
    EXPECT_EQ(screen_attr(5, 4), 0x0F);
}

}  // namespace
