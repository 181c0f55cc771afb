/*
 * Checks single check boxes, radio buttons, toggles and option groups by the characters and
 * colours they put on the screen and by their state. Keys reach them in two ways: press() hands
 * one straight to a group, while queued keys go through dialog_run, which also covers Tab, hot
 * keys and the focus moving between controls. The fixture creates a closed window; a test adds its
 * controls, opens the window and then reads the screen. Two fixtures share this setup, one in
 * colour and one in monochrome.
 */
#include "ui/options.h"

#include <string>

#include "platform/terminal/keys.h"
#include "support/harness.h"
#include "ui/window.h"

namespace {

// The test window sits at screen (1, 1): window cell (x, y) is screen (x + 1, y + 1).
class OptionsTest : public TaloxTest {
protected:
    // The base class needs the mode when it is constructed, so a derived fixture passes it up
    // through here.
    explicit OptionsTest(bool mono = false) : TaloxTest(mono) {}

    void SetUp() override {
        TaloxTest::SetUp();
        window = window_create({1, 1, 60, 16}, {.frame = FRAME_DOUBLE, .scheme = SCHEME_DIALOG, .save_under = true},
                               " Test ");
        ASSERT_TRUE(window);
    }
    void TearDown() override {
        window.reset();
        TaloxTest::TearDown();
    }

    // The load formats: an exclusive group of four radio buttons, External disabled.
    OptionGroup* formats() {
        // The height of 4 counts the item rows alone. The title has a row above them, so on the
        // screen it is on row 4 and the items are on rows 5 to 8.
        OptionGroup* g = option_group_create({.x = 3,
                                              .y = 3,
                                              .width = 20,
                                              .height = 4,
                                              .capacity = 4,
                                              .exclusive = 1,
                                              .title = "Format",
                                              .hot_index = 0},
                                             window.get());
        const char* labels[] = {"Binary", "Intel", "Motorola", "External"};
        // EXPECT is used since ASSERT works only in functions returning void. External has its
        // second letter, x, as hot key; the others have their first.
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(option_group_add(
                {.x = 1, .y = i, .label = labels[i], .hot_index = i == 3 ? 1 : 0, .style = RADIO_STYLE}, g));
        option_group_disable_item(g, 3);
        return g;
    }

    // Splits a key as option_group_key takes it: a character with scan code 0, or 0 with the scan
    // code for keys that have no character, such as the arrows.
    void press(OptionGroup* g, KeyCode key) { option_group_key(g, key_ascii(key), key_ascii(key) ? 0 : key_scan(key)); }

    WindowPtr window;
};

class OptionsMonoTest : public OptionsTest {
protected:
    OptionsMonoTest() : OptionsTest(true) {}
};

TEST_F(OptionsTest, CheckBoxLookAndMark) {
    CheckBox* box = check_box_create({.x = 4, .y = 2, .label = "Blank Fill:", .hot_index = 0, .style = CHECK_BOX_STYLE},
                                     window.get());
    window_open(window.get());
    // The mark and a blank take four cells and the label eleven. The label therefore starts at
    // screen column 9, where the hot letter is.
    EXPECT_EQ(box->canvas.width, 15);
    EXPECT_EQ(screen_text(5, 3, 15), "[ ] Blank Fill:");
    EXPECT_EQ(screen_attr(9, 3), 0x3E);  // B
    EXPECT_EQ(screen_attr(10, 3), 0x38);
    // The hot key is kept as the scan code of Alt with the letter that hot_index points to.
    EXPECT_EQ(box->hot_key, key_scan(key_alt('B')));
    check_box_set(box, 1);
    EXPECT_EQ(screen_char(6, 3), 'X');
    EXPECT_EQ(check_box_get(box), 1);
    check_box_set(box, 0);
    EXPECT_EQ(screen_char(6, 3), ' ');
    EXPECT_EQ(screen_busy, 0);

    // Focus changes the label's colour but not the hot letter's. Disabling gives both the same
    // colour, so the hot letter no longer stands out.
    check_box_focus(box);
    EXPECT_EQ(screen_attr(10, 3), 0x3F);
    EXPECT_EQ(screen_attr(9, 3), 0x3E);
    check_box_disable(box);
    EXPECT_EQ(screen_attr(9, 3), 0x37);
    EXPECT_EQ(screen_attr(10, 3), 0x37);
}

TEST_F(OptionsTest, RadioButtonShowsABullet) {
    CheckBox* box =
        check_box_create({.x = 4, .y = 2, .label = "Intel", .hot_index = 0, .style = RADIO_STYLE}, window.get());
    window_open(window.get());
    EXPECT_EQ(screen_text(5, 3, 9), "( ) Intel");
    check_box_set(box, 1);
    EXPECT_EQ(screen_char(6, 3), 0x07);
}

TEST_F(OptionsTest, ToggleShowsLabelAndOneOfTwoTexts) {
    CheckBox* box = check_box_create({.x = 33,
                                      .y = 10,
                                      .label = "Reset: ",
                                      .hot_index = 0,
                                      .style = TOGGLE_STYLE,
                                      .off_text = "low ",
                                      .on_text = "high"},
                                     window.get());
    window_open(window.get());
    // The label has seven cells and either text four, the shorter being padded with a blank. The
    // width is thus 11 in both states, and going back to the first text covers the second
    // completely.
    EXPECT_EQ(box->canvas.width, 11);
    EXPECT_EQ(screen_text(34, 11, 11), "Reset: low ");
    EXPECT_EQ(screen_attr(34, 11), 0x3E);  // R
    check_box_set(box, 1);
    EXPECT_EQ(screen_text(34, 11, 11), "Reset: high");
    check_box_set(box, 0);
    EXPECT_EQ(screen_text(34, 11, 11), "Reset: low ");
}

TEST_F(OptionsTest, SpaceOnAStandaloneBoxEndsTheDialogWithoutChangingIt) {
    button_create(30, 10, "   OK   ", 3, BUTTON_FLAT, window.get());
    CheckBox* box =
        check_box_create({.x = 4, .y = 2, .label = "Verify", .hot_index = 0, .style = CHECK_BOX_STYLE}, window.get());
    window_open(window.get());
    window_activate(window.get());
    window_focus_control(window.get(), 1);
    // The loop reports the box but leaves its value alone, so changing the mark is up to the
    // caller.
    keys({KEY_SPACE});
    DialogResult r = dialog_run(window.get());
    EXPECT_EQ(r.control, 1);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(check_box_get(box), 0);

    // Its hot key from the button: the box takes the focus and ends the loop.
    window_unfocus_control(window.get(), 1);
    // The first run left the focus on the box, so it is moved back to the button by hand before
    // the hot key is tried.
    window_focus_control(window.get(), 0);
    keys({key_alt('V')});
    r = dialog_run(window.get());
    EXPECT_EQ(r.control, 1);
    EXPECT_EQ(box->focused, 1);
}

TEST_F(OptionsTest, DisabledBoxIsSkippedByTabAndHotKey) {
    button_create(30, 10, "   OK   ", 3, BUTTON_FLAT, window.get());
    CheckBox* box =
        check_box_create({.x = 4, .y = 2, .label = "Verify", .hot_index = 0, .style = CHECK_BOX_STYLE}, window.get());
    button_create(40, 10, " Cancel ", 1, BUTTON_FLAT, window.get());
    check_box_disable(box);
    window_open(window.get());
    window_activate(window.get());
    window_focus_control(window.get(), 0);
    EXPECT_EQ(screen_attr(9, 3), 0x37);  // V without the hot-key colour
    // Tab passes over the disabled box to Cancel, Alt+V does nothing, and Enter presses Cancel.
    // Had the box taken the focus or the hot key, the result would not be control 2.
    keys({KEY_TAB, key_alt('V'), KEY_ENTER});
    DialogResult r = dialog_run(window.get());
    EXPECT_EQ(r.control, 2);
    EXPECT_EQ(box->focused, 0);
}

TEST_F(OptionsTest, ExclusiveGroupWrapsPastDisabledAndEndLandsOnIt) {
    OptionGroup* g = formats();
    // The selected item and the current one are separate: 0 is selected, but the group's focus
    // goes to 2, the current one.
    option_group_set(g, 0, 1);
    option_group_focus_item(g, 2);
    window_open(window.get());
    option_group_focus(g);
    EXPECT_EQ(g->items[2]->focused, 1);
    EXPECT_EQ(screen_attr(5, 7), 0x3F);  // Motorola, focused
    // Item 3 is disabled, so Down wraps from 2 to 0, and Up from 0 goes back to 2.
    press(g, KEY_DOWN);
    EXPECT_EQ(g->current, 0);
    EXPECT_EQ(g->items[2]->focused, 0);
    EXPECT_EQ(g->items[0]->focused, 1);
    press(g, KEY_UP);
    EXPECT_EQ(g->current, 2);
    // End goes straight to the last item and, unlike the arrows, does not skip it for being
    // disabled.
    press(g, KEY_END);
    EXPECT_EQ(g->current, 3);
    EXPECT_EQ(g->items[3]->focused, 1);
    press(g, KEY_HOME);
    EXPECT_EQ(g->current, 0);
    press(g, KEY_LEFT);  // wraps backwards past External
    EXPECT_EQ(g->current, 2);
}

TEST_F(OptionsTest, EnterSelectsInExclusiveAndTogglesInIndependentGroups) {
    OptionGroup* g = formats();
    option_group_set(g, 0, 1);
    option_group_focus_item(g, 0);
    window_open(window.get());
    option_group_focus(g);
    press(g, KEY_DOWN);
    // Selecting Intel clears Binary, as an exclusive group holds one selection. Space on the
    // selected item keeps it, so these keys cannot leave the group empty.
    press(g, KEY_ENTER);
    EXPECT_EQ(g->selected, 1);
    EXPECT_EQ(option_group_get(g, 0), 0);
    EXPECT_EQ(option_group_get(g, 1), 1);
    EXPECT_EQ(screen_char(6, 5), ' ');
    EXPECT_EQ(screen_char(6, 6), 0x07);
    press(g, KEY_SPACE);
    EXPECT_EQ(option_group_get(g, 1), 1);

    // In a group that is not exclusive each option keeps its own state: Enter turns Verify on and
    // off again while Swap stays set.
    OptionGroup* flags = option_group_create(
        {.x = 30, .y = 3, .width = 20, .height = 2, .capacity = 2, .exclusive = 0, .title = "Flags", .hot_index = 0},
        window.get());
    option_group_add({.x = 1, .y = 0, .label = "Swap", .hot_index = 0, .style = CHECK_BOX_STYLE}, flags);
    option_group_add({.x = 1, .y = 1, .label = "Verify", .hot_index = 0, .style = CHECK_BOX_STYLE}, flags);
    EXPECT_FALSE(option_group_add({.x = 1, .y = 2, .label = "More", .hot_index = 0, .style = CHECK_BOX_STYLE}, flags))
        << "full";
    EXPECT_EQ(flags->count, 2);
    option_group_set(flags, 0, 1);
    option_group_focus_item(flags, 1);
    press(flags, KEY_ENTER);
    EXPECT_EQ(option_group_get(flags, 0), 1);
    EXPECT_EQ(option_group_get(flags, 1), 1);
    press(flags, KEY_ENTER);
    EXPECT_EQ(option_group_get(flags, 1), 0);
    // Keys the group has no use for, here a tab character and a scan code, come back as
    // NotHandled, so the caller can act on them.
    EXPECT_EQ(option_group_key(flags, 9, 0), NotHandled);
    EXPECT_EQ(option_group_key(flags, 0, 0x3B), NotHandled);
}

TEST_F(OptionsTest, ItemHotKeyAnywhereFocusesTheGroupAndSelects) {
    // The button is control 0 and holds the focus, so the hot key has to work from outside the
    // group.
    button_create(30, 10, "   OK   ", 3, BUTTON_FLAT, window.get());
    OptionGroup* g = formats();
    option_group_set(g, 0, 1);
    option_group_focus_item(g, 0);
    window_open(window.get());
    window_activate(window.get());
    window_focus_control(window.get(), 0);
    // Enter stays in the group; External is disabled, so its key is ignored.
    keys({key_alt('M'), key_alt('X'), KEY_ENTER, KEY_ESC});
    // One run must read all four keys. Had Alt+M or Enter ended it, keys would be left and the
    // code would not be that of Esc.
    DialogResult r = dialog_run(window.get());
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(keys_left(), 0u);
    EXPECT_EQ(g->focused, 1);
    EXPECT_EQ(g->current, 2);
    EXPECT_EQ(g->selected, 2);
    EXPECT_EQ(option_group_get(g, 0), 0);
    EXPECT_EQ(option_group_get(g, 2), 1);
    EXPECT_EQ(screen_attr(5, 4), 0x7F);  // title while focused
    EXPECT_EQ(screen_attr(5, 7), 0x3F);

    // Leaving and coming back restores the item's focus.
    keys({KEY_TAB, KEY_TAB, KEY_ESC});
    dialog_run(window.get());
    EXPECT_EQ(g->focused, 1);
    EXPECT_EQ(g->items[2]->focused, 1);
}

TEST_F(OptionsTest, GroupPaintsTitleRowOverACyanBox) {
    formats();
    window_open(window.get());
    // The title is padded with blanks to the group's width of 20, screen columns 4 to 23.
    EXPECT_EQ(screen_text(4, 4, 20), "Format              ");
    EXPECT_EQ(screen_attr(4, 4), 0x7E);  // hot letter F over slot 4
    EXPECT_EQ(screen_attr(5, 4), 0x78);
    EXPECT_EQ(screen_attr(23, 4), 0x78);
    EXPECT_EQ(screen_text(5, 5, 10), "( ) Binary");
    EXPECT_EQ(screen_attr(4, 5), 0x38);  // inner window body
    EXPECT_EQ(screen_attr(23, 8), 0x38);
    EXPECT_EQ(screen_attr(5, 8), 0x37);  // External, disabled
}

TEST_F(OptionsMonoTest, MonochromeFramesTheGroup) {
    OptionGroup* g = formats();
    window_open(window.get());
    // The frame lies outside the group's 20 columns, at columns 3 and 24. The title row serves as
    // its upper edge, with the line filling what the title leaves free, and the lower edge is on
    // row 9, under the last item.
    EXPECT_EQ(screen_char(3, 4), 0xDA);
    EXPECT_EQ(screen_char(24, 4), 0xBF);
    EXPECT_EQ(screen_char(3, 9), 0xC0);
    EXPECT_EQ(screen_text(4, 4, 8), "Format\xC4\xC4");
    EXPECT_EQ(screen_attr(4, 4), 0x0F);
    EXPECT_EQ(screen_attr(5, 4), 0x07);
    // Focus shows as a brighter title, 0x0F instead of 0x07. No item was made current beforehand,
    // so the first one gets the focus.
    option_group_focus(g);
    EXPECT_EQ(screen_attr(5, 4), 0x0F);
    EXPECT_EQ(screen_attr(5, 5), 0x0F);  // the focused item
}

}  // namespace
