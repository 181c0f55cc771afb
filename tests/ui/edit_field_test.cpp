/*
 * Tests a one-line input field by sending it keys and comparing its text, its cursor and the cells
 * on the screen. Most tests hand keys directly to edit_field_key through press(), past the queue
 * and the dialog loop; the last part also runs whole dialogs to check focus, hot keys and
 * selection. Positions come in two kinds: column, scroll and length count bytes of the text, while
 * the screen and the cursor count cells, and the two part company as soon as a UTF-8 character is
 * stored. Setting a text selects all of it, so the next character typed replaces it unless a
 * cursor key comes first.
 */
#include "ui/edit_field.h"

#include <string>
#include <vector>

#include "platform/terminal/keys.h"
#include "support/harness.h"
#include "ui/window.h"

namespace {

// The test window sits at screen (1, 1), so a control at window (x, y) shows at screen (x + 1, y + 1).
class EditFieldTest : public TaloxTest {
protected:
    // The display mode goes to the harness through its constructor, so a monochrome test needs a
    // fixture class of its own and cannot switch in the test body.
    explicit EditFieldTest(bool mono = false) : TaloxTest(mono) {}

    void SetUp() override {
        TaloxTest::SetUp();
        // Insert mode is a global shared by all fields, so each test starts from a known state
        // even if another left it in overwrite.
        set_insert_mode(1);
        window = window_create({1, 1, 40, 12}, {.frame = FRAME_DOUBLE, .scheme = SCHEME_DIALOG, .save_under = true},
                               " Test ");
        ASSERT_TRUE(window);
    }
    void TearDown() override {
        // The window is destroyed while the harness is still set up, and only then is the harness
        // taken down.
        window.reset();
        TaloxTest::TearDown();
    }

    // The field stands at window (5, 4), which is screen (6, 5). shown() and the numbers in the
    // tests rely on that place, so moving it means changing them too.
    EditField* make(int width, int max_length, const char* label = "Name", LabelPlace mode = LABEL_ABOVE,
                    CharFilter filter = nullptr) {
        EditField* f = edit_field_create({.x = 5,
                                          .y = 4,
                                          .width = width,
                                          .height = 1,
                                          .label = label,
                                          .hot_index = 0,
                                          .label_mode = mode,
                                          .max_length = max_length,
                                          .filter = filter},
                                         window.get());
        window_open(window.get());
        return f;
    }

    // A key is given either as its character with scan code 0, or as 0 with its scan code, never
    // as both.
    void press(EditField* f, KeyCode key) { edit_field_key(f, key_ascii(key), key_ascii(key) ? 0 : key_scan(key)); }
    void type_into(EditField* f, const std::string& s) {
        for (char c : s) press(f, key_char(static_cast<uint8_t>(c)));
    }
    std::string text(EditField* f) {
        // A field holds at most 255 bytes, so this buffer has room for them and the terminating
        // zero.
        char buffer[257] = {};
        edit_field_get_text(f, buffer);
        return buffer;
    }
    std::string shown(int width) { return screen_text(6, 5, width); }
    int cursor_column() {
        // The cursor is reported from 0 while the screen helpers count from 1. The +1 lets the
        // tests compare it with the same columns they read text from.
        int column = 0, row = 0;
        video_cursor_get(column, row);
        return column + 1;
    }

    WindowPtr window;
};

class EditFieldMonoTest : public EditFieldTest {
protected:
    EditFieldMonoTest() : EditFieldTest(true) {}
};

TEST_F(EditFieldTest, WidthNineHoldsEightAndFirstKeyReplacesSelection) {
    // A maximum of 9 stores 8 characters, and a width of 9 shows them with one cell left for the
    // cursor behind the last.
    EditField* f = make(9, 9);
    edit_field_focus(f);
    edit_field_set_text(f, "12345678");
    EXPECT_EQ(f->column, 8);
    EXPECT_EQ(f->selection_length, 8);
    EXPECT_EQ(shown(9), "12345678 ");
    // 5Fh is the colour of selected text and 1Fh that of the rest of the field. The cell after the
    // text is not part of the selection.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(screen_attr(6 + i, 5), 0x5F) << i;
    EXPECT_EQ(screen_attr(14, 5), 0x1F);
    EXPECT_EQ(cursor_column(), 6 + 8);

    type_into(f, "F");
    EXPECT_EQ(text(f), "F");
    EXPECT_EQ(f->column, 1);
    EXPECT_EQ(shown(9), "F        ");
    EXPECT_EQ(screen_attr(6, 5), 0x1F);
    EXPECT_EQ(cursor_column(), 7);

    // Seven letters fit after the F; the h finds the field full and is dropped.
    type_into(f, "abcdefgh");
    EXPECT_EQ(text(f), "Fabcdefg");
}

// A file's name given in UTF-8 shows by its cells; the cursor and Delete take
// whole characters.
TEST_F(EditFieldTest, Utf8NameShowsByCellsAndEditsByCharacters) {
    EditField* f = make(20, 256);
    edit_field_focus(f);
    edit_field_set_text(f, "pr\xC3\xB8ve_\xC3\xBC\xE2\x82\xAC.hex");  // 15 bytes, 12 cells
    EXPECT_EQ(screen_utf8(6, 5, 13), "pr\u00F8ve_\u00FC\u20AC.hex ");
    for (int i = 0; i < 12; ++i) EXPECT_EQ(screen_attr(6 + i, 5), 0x5F) << "selected cell " << i;
    EXPECT_EQ(screen_attr(18, 5), 0x1F);
    EXPECT_EQ(cursor_column(), 6 + 12);
    // Five steps left pass the four characters of ".hex" and the euro sign. Before it stand 9
    // bytes but 7 cells, as two of the characters there take two bytes each.
    for (int i = 0; i < 5; ++i) press(f, KEY_LEFT);
    EXPECT_EQ(f->column, 9) << "before the euro sign's three bytes";
    EXPECT_EQ(cursor_column(), 6 + 7);
    // Delete takes the character before the cursor, here two bytes in one cell, so the cursor
    // moves back by one cell.
    press(f, KEY_DELETE);
    EXPECT_EQ(text(f), "pr\xC3\xB8ve_\xE2\x82\xAC.hex");
    EXPECT_EQ(cursor_column(), 6 + 6);
    // One step right crosses all three bytes of the euro sign, from byte 7 to byte 10.
    press(f, KEY_RIGHT);
    EXPECT_EQ(f->column, 10) << "after the euro sign";
    type_into(f, "x");
    EXPECT_EQ(text(f), "pr\xC3\xB8ve_\xE2\x82\xACx.hex");
    EXPECT_EQ(screen_utf8(6, 5, 13), "pr\u00F8ve_\u20ACx.hex ");
}

TEST_F(EditFieldTest, Utf8CharacterScrolledHalfOffShowsAsABlank) {
    EditField* f = make(5, 256);
    edit_field_focus(f);
    // The text has 9 bytes, and with the cursor in the last of five cells the view starts at 9 - 4
    // = 5. That is inside the euro sign, which fills bytes 3 to 5, so a blank stands in its place.
    edit_field_set_text(f, "aaa\xE2\x82\xAC" "bcd");  // the end shown: from the euro sign's second byte
    EXPECT_EQ(f->scroll, 5);
    EXPECT_EQ(screen_utf8(6, 5, 5), " bcd ");
    EXPECT_EQ(cursor_column(), 6 + 4);
}

TEST_F(EditFieldTest, EndThenLeftKeepsTextAndDropsSelection) {
    EditField* f = make(9, 9);
    edit_field_focus(f);
    edit_field_set_text(f, "12345678");
    // End leaves the cursor where it was but drops the selection. Without that, the x typed below
    // would replace the whole text.
    press(f, KEY_END);
    press(f, KEY_LEFT);
    EXPECT_EQ(text(f), "12345678");
    EXPECT_EQ(f->column, 7);
    EXPECT_EQ(f->selection_length, 0);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(screen_attr(6 + i, 5), 0x1F) << i;
    type_into(f, "x");  // the field is full
    EXPECT_EQ(text(f), "12345678");
    // The cursor is at 7, so Delete removes the 7 and makes room; the x then goes in before the 8.
    press(f, KEY_DELETE);
    type_into(f, "x");
    EXPECT_EQ(text(f), "123456x8");
}

TEST_F(EditFieldTest, TypingPastTheWidthScrollsAndHomeShowsTheStart) {
    EditField* f = make(5, 0);
    edit_field_focus(f);
    struct Step {
        char c;
        int scroll;
        int column;
        const char* screen;
    };
    // The cursor always needs a cell of its own, so from the fifth character on the column stays
    // at 4 and scroll grows instead. Scroll plus column is the number of characters typed: for g
    // it is 3 + 4 = 7.
    const Step steps[] = {
        {'a', 0, 1, "a    "}, {'b', 0, 2, "ab   "}, {'c', 0, 3, "abc  "}, {'d', 0, 4, "abcd "},
        {'e', 1, 4, "bcde "}, {'f', 2, 4, "cdef "}, {'g', 3, 4, "defg "},
    };
    for (const Step& s : steps) {
        type_into(f, std::string(1, s.c));
        EXPECT_EQ(f->scroll, s.scroll) << s.c;
        EXPECT_EQ(f->column, s.column) << s.c;
        EXPECT_EQ(shown(5), s.screen) << s.c;
    }
    press(f, KEY_HOME);
    EXPECT_EQ(f->scroll, 0);
    EXPECT_EQ(f->column, 0);
    // At the start the cursor stands on the first character, so all five cells can show text.
    EXPECT_EQ(shown(5), "abcde");
    EXPECT_EQ(cursor_column(), 6);
}

TEST_F(EditFieldTest, ScrollIndicatorFollowsTheShownPart) {
    EditField* f = make(5, 0, "Start");
    edit_field_focus(f);
    // The mark sits in the label's row above the last cell of the field: the field covers screen
    // columns 6 to 10, and the row above it is 4.
    auto indicator = [&] { return screen_char(10, 4); };
    // FEh means that the whole text is visible. The arrows tell where more is hidden: 1Bh to the
    // left, 1Ah to the right and 1Dh on both sides.
    EXPECT_EQ(indicator(), 0xFE);
    EXPECT_EQ(screen_attr(10, 4), 0x7A);
    edit_field_set_text(f, "abc");
    EXPECT_EQ(indicator(), 0xFE);
    edit_field_set_text(f, "abcdefgh");  // the end is shown
    EXPECT_EQ(indicator(), 0x1B);
    press(f, KEY_HOME);
    EXPECT_EQ(indicator(), 0x1A);
    // Four steps bring the cursor to the last cell and the fifth scrolls by one. Of "abcdefgh" the
    // field then shows b to f, with text hidden at both ends.
    for (int i = 0; i < 5; ++i) press(f, KEY_RIGHT);
    EXPECT_EQ(f->scroll, 1);
    EXPECT_EQ(indicator(), 0x1D);
    // The label has as many letters as the field has cells, so the mark covers its last one.
    EXPECT_EQ(screen_text(6, 4, 4), "Star");
    EXPECT_EQ(screen_attr(6, 4) & 0x0F, 0x0E);  // hot letter
    EXPECT_EQ(screen_attr(7, 4), 0x7F);         // label while focused
}

TEST_F(EditFieldTest, FiltersDecideWhatIsStored) {
    EditField* f = make(9, 9, "Hex", LABEL_ABOVE, hex_digit_filter);
    edit_field_focus(f);
    // A filter gets the typed character and returns the one to store, or 0 to refuse it. That is
    // how the hex filter both rejects g and turns a into A.
    type_into(f, "g");
    EXPECT_EQ(text(f), "");
    type_into(f, "a1F z");
    EXPECT_EQ(text(f), "A1F");

    struct Case {
        char in;
        char hex;
        char printable;
    };
    // The pairs include both edges of the printable range: the blank and ~ pass, 7Fh and the line
    // feed do not.
    const Case cases[] = {{'0', '0', '0'}, {'9', '9', '9'}, {'f', 'F', 'f'}, {'A', 'A', 'A'}, {'G', 0, 'G'},
                          {' ', 0, ' '},   {'~', 0, '~'},   {'\x7F', 0, 0},  {'\n', 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(hex_digit_filter(c.in), c.hex) << int(c.in);
        EXPECT_EQ(printable_filter(c.in), c.printable) << int(c.in);
    }
}

TEST_F(EditFieldTest, DeleteRemovesTheCharacterBeforeTheCursor) {
    EditField* f = make(9, 0);
    edit_field_focus(f);
    type_into(f, "123");
    // Delete works like Backspace here, and a dialog passes Backspace on under the code of Delete.
    // One branch therefore serves both keys.
    press(f, KEY_DELETE);
    EXPECT_EQ(text(f), "12");
    EXPECT_EQ(f->column, 2);
    press(f, KEY_HOME);
    press(f, KEY_DELETE);  // nothing before the cursor
    EXPECT_EQ(text(f), "12");
}

TEST_F(EditFieldTest, OverwriteReplacesAndAppendsAtTheEnd) {
    EditField* f = make(9, 0);
    edit_field_focus(f);
    type_into(f, "abcd");
    press(f, KEY_INSERT);
    EXPECT_EQ(insert_mode, 0);
    // The cursor shape is read from the display only after a flush.
    video_flush();
    EXPECT_EQ(display().cursor_shape(), CursorShape::Solid);
    press(f, KEY_HOME);
    press(f, KEY_RIGHT);
    press(f, KEY_RIGHT);
    // The cursor is before the c, so the X takes its place and the length does not change.
    type_into(f, "X");
    EXPECT_EQ(text(f), "abXd");
    press(f, KEY_END);
    // At the end there is nothing to replace, so overwrite mode appends.
    type_into(f, "e");
    EXPECT_EQ(text(f), "abXde");
    press(f, KEY_INSERT);
    EXPECT_EQ(insert_mode, 1);
    video_flush();
    EXPECT_EQ(display().cursor_shape(), CursorShape::Normal);
}

struct OverwriteCase {
    const char* text;
    int rights;  // characters from the start
    const char* typed;
    const char* want;
    // The cursor wanted after typing, as a byte offset in the new text.
    int column;
};

// Typing over a character of several bytes replaces all of them.
TEST_F(EditFieldTest, OverwriteReplacesAWholeUtf8Character) {
    // In the second case x replaces the three bytes of the euro sign and y the two of the next
    // letter, so 7 bytes shrink to 4. In the last case x replaces the final character and y is
    // appended.
    const OverwriteCase cases[] = {
        {"a\xC3\xA9z", 1, "x", "axz", 2},
        {"a\xE2\x82\xAC\xC3\xA9z", 1, "xy", "axyz", 3},
        {"\xF0\x9F\x98\x80", 0, "q", "q", 1},
        {"ab\xC3\xA9", 2, "xy", "abxy", 4},
    };
    for (const OverwriteCase& c : cases) {
        SCOPED_TRACE(c.text);
        EditField* f = make(20, 0);
        edit_field_focus(f);
        edit_field_set_text(f, c.text);
        // The mode is global, so it is set again for each case and put back at the end of the
        // loop.
        set_insert_mode(0);
        press(f, KEY_HOME);
        for (int i = 0; i < c.rights; ++i) press(f, KEY_RIGHT);
        type_into(f, c.typed);
        EXPECT_EQ(text(f), c.want);
        EXPECT_EQ(f->column, c.column);
        // The length is kept in bytes and has to shrink with the text, or bytes of the replaced
        // character would remain behind.
        EXPECT_EQ(f->length, static_cast<int>(std::string(c.want).size()));
        set_insert_mode(1);
    }
}

// A click puts the cursor before the character shown in the cell clicked,
// whatever its bytes and cells.
TEST_F(EditFieldTest, AClickFindsTheCharacterByItsCells) {
    EditField* f = make(20, 0);
    edit_field_focus(f);
    edit_field_set_text(f, "\xE2\x82\xAC\xE4\xB8\xAD" "ab");  // euro sign: 3 bytes, 1 cell; wide: 3 bytes, 2 cells
    // The wide character covers cells 1 and 2, so a click on either half puts the cursor before
    // it, at byte 3 and cell 1. Cells 5 and 12 lie behind the text and both give its end, byte 8.
    const struct {
        int cell;
        int column;
        int cursor;
    } cases[] = {{0, 0, 0}, {1, 3, 1}, {2, 3, 1}, {3, 6, 3}, {4, 7, 4}, {5, 8, 5}, {12, 8, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        MouseEvent click;
        // The click is given in the window's coordinates, where the field begins at column 5 and
        // row 4.
        click.column = 5 + c.cell;
        click.row = 4;
        EXPECT_EQ(edit_field_mouse(f, click), Handled);
        EXPECT_EQ(f->column, c.column);
        EXPECT_EQ(cursor_column(), 6 + c.cursor);
    }
    // The last click left the cursor at the end, so Delete takes the b.
    press(f, KEY_DELETE);
    EXPECT_EQ(text(f), "\xE2\x82\xAC\xE4\xB8\xAD" "a");
}

TEST_F(EditFieldTest, CtrlHomeEmptiesTheField) {
    EditField* f = make(9, 0);
    edit_field_focus(f);
    edit_field_set_text(f, "selected");
    // Ctrl+Home empties the field whether the text is selected, as here, or the cursor stands in
    // the middle without a selection, as below.
    press(f, KEY_CTRL_HOME);
    EXPECT_EQ(text(f), "");
    EXPECT_EQ(shown(9), "         ");
    type_into(f, "abc");
    press(f, KEY_LEFT);
    press(f, KEY_CTRL_HOME);
    EXPECT_EQ(text(f), "");
    EXPECT_EQ(f->column, 0);
}

TEST_F(EditFieldTest, OutOfRangeLengthsGiveTwoHundredFiftyFive) {
    // Zero, a negative number and one that is too large all fall back to 255, so 0 serves as "no
    // special limit" in the other tests.
    for (int max_length : {0, 300, -5}) {
        EditField* f = make(9, max_length);
        EXPECT_EQ(f->capacity, 255) << max_length;
    }
    EditField* f = make(9, 0);
    // A text that is too long is cut to the capacity and not refused.
    edit_field_set_text(f, std::string(300, 'x').c_str());
    EXPECT_EQ(text(f).size(), 255u);
}

TEST_F(EditFieldTest, LabelLeftOfTheFieldEndsTwoColumnsBefore) {
    edit_field_create({.x = 10,
                       .y = 4,
                       .width = 6,
                       .height = 1,
                       .label = "Fill:",
                       .hot_index = 0,
                       .label_mode = LABEL_LEFT,
                       .max_length = 0},
                      window.get());
    window_open(window.get());
    // The field begins at screen column 11 and the label of five characters ends at 9. The twelve
    // cells read here are the label, one blank and the six of the field.
    EXPECT_EQ(screen_text(5, 5, 12), "Fill:       ");
    EXPECT_EQ(screen_attr(5, 5), 0x7E);  // the hot letter F
    // The label of a field without the focus is 78h; with the focus it is 7Fh, as the indicator
    // test shows.
    EXPECT_EQ(screen_attr(6, 5), 0x78);
    EXPECT_EQ(screen_attr(11, 5), 0x1F);  // the input area
}

TEST_F(EditFieldTest, EnterEndsTheDialogAndLettersAreTyped) {
    EditField* f = make(9, 0);
    window_focus_control(window.get(), 0);
    window_activate(window.get());
    // This goes through the dialog's key loop and not through press(): the field must get the
    // letters before they are tried as hot keys. Backspace then removes the 1.
    type("c1");
    keys({KEY_BACKSPACE, KEY_ENTER});
    DialogResult r = dialog_run(window.get());
    EXPECT_EQ(r.control, 0);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(text(f), "c");
}

TEST_F(EditFieldTest, ARefusedCharacterRingsTheBellAndChangesNothing) {
    struct Case {
        const char* name;
        const char* text;
        bool end;  // End first: the selection dropped
        char typed;
        const char* want;
        int beeps;
    };
    // The field holds 8 characters. A full field refuses a ninth only when nothing is selected,
    // while the filter refuses g in either state.
    const Case cases[] = {
        {"a digit into room", "1234", true, '5', "12345", 0},
        {"a digit into a full field", "12345678", true, '9', "12345678", 1},
        {"a digit replaces the selection", "12345678", false, '9', "9", 0},
        {"no hex digit", "1234", true, 'g', "1234", 1},
        {"no hex digit keeps the selection", "1234", false, 'g', "1234", 1},
    };
    EditField* f = make(9, 9, "Start", LABEL_ABOVE, hex_digit_filter);
    edit_field_focus(f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit_field_set_text(f, c.text);
        if (c.end) press(f, KEY_END);
        // Taken before the key, to show that a refused character leaves the selection as it was.
        const int16_t selected = f->selection_length;
        const int before = display().beeps();
        press(f, key_char(static_cast<uint8_t>(c.typed)));
        EXPECT_EQ(text(f), c.want);
        EXPECT_EQ(display().beeps() - before, c.beeps);
        if (c.beeps) {
            EXPECT_EQ(f->selection_length, selected);
        }
    }
    // Overwrite at the end would append, and a full field has no room for that, so the 9 rings the
    // bell. The g is refused by the filter, which makes two.
    insert_mode = 0;
    edit_field_set_text(f, "12345678");
    press(f, KEY_END);
    const int before = display().beeps();
    type_into(f, "9g");
    EXPECT_EQ(text(f), "12345678") << "overwrite at the end of a full field";
    EXPECT_EQ(display().beeps() - before, 2);
    insert_mode = 1;
}

// A hot key or Tab that puts the focus into a field, also the field that has
// it, selects the whole text: the next digit replaces it even in a full field.
TEST_F(EditFieldTest, HotKeysAndTabSelectTheWholeTextOfTheFieldFocused) {
    struct Case {
        const char* name;
        std::vector<KeyCode> keys;  // Enter follows
        const char* start;
        const char* end;
        int beeps;
    };
    // Start can hold no more than its 8 digits, so a 9 gets in only if the text was selected
    // again. The case without a hot key shows the opposite: the digit is refused and the bell
    // rings once.
    const Case cases[] = {
        {"the focused field's own hot key", {key_alt('S'), key_char('9')}, "9", "ABCD", 0},
        {"its hot key twice", {key_alt('S'), key_alt('S'), key_char('9')}, "9", "ABCD", 0},
        {"Tab", {KEY_TAB, key_char('5')}, "12345678", "5", 0},
        {"the other field's hot key", {key_alt('E'), key_char('5')}, "12345678", "5", 0},
        {"Tab and back", {KEY_TAB, KEY_SHIFT_TAB, key_char('9')}, "9", "ABCD", 0},
        {"round by the button", {KEY_TAB, KEY_TAB, KEY_TAB, key_char('9')}, "9", "ABCD", 0},
        {"no hot key: the field is full", {key_char('9')}, "12345678", "ABCD", 1},
        {"a refused letter keeps the selection", {key_alt('S'), key_char('g'), key_char('7')}, "7", "ABCD", 1},
    };
    EditField* start = make(9, 9, "Start", LABEL_ABOVE, hex_digit_filter);
    EditField* end = edit_field_create(
        {.x = 5, .y = 7, .width = 9, .label = "End", .hot_index = 0, .max_length = 9, .filter = hex_digit_filter},
        window.get());
    // The button is the third stop in the Tab order, so three Tabs lead from Start back to Start.
    ASSERT_NE(button_create(20, 9, " OK ", 1, BUTTON_FLAT, window.get()), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit_field_set_text(start, "12345678");
        edit_field_set_text(end, "ABCD");
        // The round before may have ended with the focus on another control. It is taken away
        // first, so that two controls never have it at once.
        const int16_t was = window_focused_control(window.get());
        if (was >= 0) window_unfocus_control(window.get(), was);
        window_focus_control(window.get(), 0);
        window_activate(window.get());
        // The user has moved about in both fields: no text is selected.
        press(start, KEY_END);
        press(end, KEY_END);
        for (KeyCode k : c.keys) keys({k});
        // Enter ends the dialog from whichever field has the focus and leaves the texts as they
        // are.
        keys({KEY_ENTER});
        const int before = display().beeps();
        dialog_run(window.get());
        EXPECT_EQ(keys_left(), 0u);
        EXPECT_EQ(text(start), c.start);
        EXPECT_EQ(text(end), c.end);
        EXPECT_EQ(display().beeps() - before, c.beeps);
    }
}

TEST_F(EditFieldMonoTest, MonochromeFramesTheFieldAndUsesTheMonoPalette) {
    EditField* f = make(6, 0);
    edit_field_focus(f);
    edit_field_set_text(f, "ab");
    // The frame runs one cell outside the field: the field covers columns 6 to 11 of row 5, so the
    // corners lie at columns 5 and 12 in rows 4 and 6. The label is written into the top line of
    // the frame.
    EXPECT_EQ(screen_char(5, 4), 0xDA);  // frame corner left of the label row
    EXPECT_EQ(screen_char(5, 5), 0xB3);
    EXPECT_EQ(screen_char(12, 6), 0xD9);
    EXPECT_EQ(screen_text(6, 4, 4), "Name");
    EXPECT_EQ(screen_char(10, 4), 0xC4);  // the label row's fill
    // Without colours the selection is shown in reverse, 70h against the 07h of the empty cells
    // behind the two letters.
    EXPECT_EQ(screen_attr(6, 5), 0x70);   // selected
    EXPECT_EQ(screen_attr(8, 5), 0x07);
    EXPECT_EQ(screen_attr(7, 4), 0x0F);  // label while focused
}

}  // namespace
