/*
 * Feeds queued keys to message boxes and dialogs and checks which control, code and menu item come
 * back. The keys are queued before the dialog runs, and the queue has to contain one that ends it.
 * A hook installed in the test window records the keys passed on to it in the shared list hooked,
 * which SetUp empties. Results name a control by its index in the window's table, which is the
 * order of creation and not the place on the screen. Further tests call the focus, drawing and hot
 * key functions directly and add a fake menu bar through the table of control operations.
 */
#include <utility>
#include <vector>

#include "platform/terminal/keys.h"
#include "support/harness.h"
#include "ui/control.h"
#include "ui/message_box.h"
#include "ui/window.h"

namespace {

std::vector<std::pair<int16_t, int16_t>> hooked;  // (ascii, scan) seen by the key hook

// The hook is a plain function without a context argument, so it can leave its records only in a
// global.
void record_key(Window*, int16_t ascii, int16_t scan) { hooked.emplace_back(ascii, scan); }

class DialogTest : public TaloxTest {
protected:
    void SetUp() override {
        TaloxTest::SetUp();
        // Colour mode is set explicitly because the attributes checked below depend on it; one
        // test switches to monochrome.
        set_monochrome(false);
        hooked.clear();
    }

    // A dialog with the message box's three buttons in its table order: Cancel, OK, No.
    void make_dialog() {
        window = window_create({0, 0, 40, 8}, popup_style(FRAME_DOUBLE, SCHEME_DIALOG), " Test ", record_key);
        // The order of these three calls fixes the indexes Cancel 0, OK 1 and No 2, although on
        // the screen OK stands leftmost and Cancel rightmost. The 2 is the position of the hot
        // letter in the text, counted with the leading blanks.
        cancel = button_create(26, 5, "  Cancel  ", 2, BUTTON_SHADOW, window.get());
        ok = button_create(8, 5, "  OK  ", 2, BUTTON_SHADOW, window.get());
        no = button_create(17, 5, "  No  ", 2, BUTTON_SHADOW, window.get());
        // The focus is given before the window opens; opening remembers it and activating restores
        // it, so the dialog starts on OK.
        button_focus(ok);
        window_open(window.get());
        window_activate(window.get());
    }

    // The window is held here, while the buttons are bare pointers into it that the tests never
    // free.
    WindowPtr window;
    PushButton* cancel = nullptr;
    PushButton* ok = nullptr;
    PushButton* no = nullptr;
};

TEST_F(DialogTest, MessageBoxFocusOrderAndWrapping) {
    struct Case {
        std::vector<KeyCode> keys;
        // The wanted value is the index of the button that answered, or -1 for Esc. The focus
        // starts on OK, so Tab leads from 1 to 2, then to 0 and back to 1.
        int16_t want;
    } cases[] = {
        {{KEY_ENTER}, 1},
        {{KEY_TAB, KEY_ENTER}, 2},
        {{KEY_TAB, KEY_TAB, KEY_ENTER}, 0},
        {{KEY_TAB, KEY_TAB, KEY_TAB, KEY_ENTER}, 1},
        {{KEY_SHIFT_TAB, KEY_ENTER}, 0},
        {{KEY_SHIFT_TAB, KEY_SHIFT_TAB, KEY_ENTER}, 2},
        {{KEY_RIGHT, KEY_ENTER}, 2},
        {{KEY_DOWN, KEY_DOWN, KEY_ENTER}, 0},
        {{KEY_LEFT, KEY_ENTER}, 0},
        {{KEY_UP, KEY_ENTER}, 0},
        {{KEY_ESC}, -1},
        {{KEY_TAB, KEY_ESC}, -1},
    };
    for (const Case& c : cases) {
        for (KeyCode k : c.keys) keys({k});
        EXPECT_EQ(message_box("Discard changes?", nullptr, BUTTONS_OK_NO_CANCEL), c.want)
            << "case ending " << c.keys.size();
        // An empty queue shows that the box took the whole sequence and did not end at an earlier
        // key.
        EXPECT_EQ(keys_left(), 0u);
    }
}

TEST_F(DialogTest, PlainLettersAndAltCodesAreHotKeys) {
    struct Case {
        KeyCode key;
        Buttons buttons;
        // The index depends on the set of buttons: OK is 1 where a Cancel stands before it in the
        // table, but 0 when it is alone.
        int16_t want;
    } cases[] = {
        {key_char('n'), BUTTONS_OK_NO_CANCEL, 2}, {key_char('N'), BUTTONS_OK_NO_CANCEL, 2},
        {key_alt('N'), BUTTONS_OK_NO_CANCEL, 2},  {key_char('c'), BUTTONS_OK_NO_CANCEL, 0},
        {key_alt('C'), BUTTONS_OK_CANCEL, 0},     {key_char('o'), BUTTONS_OK_CANCEL, 1},
        {key_char('o'), BUTTONS_OK, 0},           {key_char('O'), BUTTONS_OK_NO_CANCEL, 1},
    };
    for (const Case& c : cases) {
        keys({c.key});
        EXPECT_EQ(message_box("Question", nullptr, c.buttons), c.want) << c.buttons << " buttons";
        EXPECT_EQ(keys_left(), 0u);
    }
    // The hot key answers whichever button has the focus, also its own.
    keys({KEY_TAB, KEY_TAB, key_char('n')});
    EXPECT_EQ(message_box("Question", nullptr, BUTTONS_OK_NO_CANCEL), 2);
    // One Tab from OK puts the focus on No, the button whose own letter is then pressed. In the
    // case before, two Tabs had put it on Cancel.
    keys({KEY_TAB, key_char('n')});
    EXPECT_EQ(message_box("Question", nullptr, BUTTONS_OK_NO_CANCEL), 2);
}

TEST_F(DialogTest, UnusedKeysAreDroppedAndReachTheHook) {
    make_dialog();
    // Four keys that no button answers, then Esc. Only the four may reach the hook, as the key
    // that ends the dialog is not passed on.
    keys({key_char('x'), KEY_BACKSPACE, KEY_DELETE, key_f(1), KEY_ESC});
    const DialogResult r = dialog_run(window.get());
    EXPECT_EQ(r.control, -1);
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.ascii, 27);
    ASSERT_EQ(hooked.size(), 4u);
    EXPECT_EQ(hooked[0], std::make_pair(int16_t{'x'}, int16_t{0x2D})) << "letters reach the hook as Alt codes";
    // Backspace arrives with the same code as Delete, so a control has to handle just one of them.
    EXPECT_EQ(hooked[1], std::make_pair(int16_t{0}, int16_t{0x53})) << "Backspace becomes Del";
    EXPECT_EQ(hooked[2], std::make_pair(int16_t{0}, int16_t{0x53}));
    EXPECT_EQ(hooked[3], std::make_pair(int16_t{0}, int16_t{0x3B}));
    EXPECT_EQ(window_focused_control(window.get()), 1) << "the focus stays on OK";
}

TEST_F(DialogTest, EnterEndsWithTheFocusedControl) {
    make_dialog();
    keys({KEY_TAB, KEY_ENTER});
    const DialogResult r = dialog_run(window.get());
    EXPECT_EQ(r.control, 2);
    EXPECT_EQ(r.code, 1);
    // A button has no items or menu entries, so both fields stay at -1.
    EXPECT_EQ(r.item, -1);
    EXPECT_EQ(r.menu_entry, -1);
    EXPECT_EQ(r.ascii, 13);
    EXPECT_EQ(r.scan, 0);
    EXPECT_EQ(window_focused_control(window.get()), 2);
    EXPECT_EQ(hooked.size(), 1u) << "the hook sees Tab but not the key that ends the dialog";
}

TEST_F(DialogTest, DisabledButtonIsSkippedByTabAndHotKey) {
    make_dialog();
    button_disable(no);
    EXPECT_EQ(no->enabled, 0);
    // With No disabled its letter matches nothing and goes to the hook, as does the Tab after it.
    // That makes the two records counted below.
    keys({key_char('n'), KEY_TAB, KEY_ENTER});
    DialogResult r = dialog_run(window.get());
    EXPECT_EQ(r.control, 0) << "Tab from OK skips No and wraps to Cancel";
    EXPECT_EQ(hooked.size(), 2u);
    button_enable(no);
    // The same window can run again after its dialog has ended, and the button answers as soon as
    // it is enabled.
    keys({key_char('n')});
    r = dialog_run(window.get());
    EXPECT_EQ(r.control, 2);
}

TEST_F(DialogTest, LaterControlAnswersWhenEarlierOneWithSameKeyIsDisabled) {
    window = window_create({0, 0, 40, 8}, {.frame = FRAME_DOUBLE, .scheme = SCHEME_DIALOG}, "");
    // Both texts have an S at position 1, so the two buttons share one hot key.
    PushButton* first = button_create(2, 2, " Save ", 1, BUTTON_FLAT, window.get());
    PushButton* second = button_create(2, 4, " Set ", 1, BUTTON_FLAT, window.get());
    button_create(2, 6, " Quit ", 1, BUTTON_FLAT, window.get());
    button_focus(first);
    window_open(window.get());
    window_activate(window.get());
    keys({key_alt('S')});
    EXPECT_EQ(dialog_run(window.get()).control, 0) << "the first match in table order wins";
    button_disable(first);
    // The focus is moved because the button that held it has just been disabled.
    button_focus(second);
    keys({key_char('s')});
    EXPECT_EQ(dialog_run(window.get()).control, 1);
}

TEST_F(DialogTest, FunctionKeysAreHotKeysShiftedOnesToo) {
    make_dialog();
    // Hot keys are compared as scan codes, so a test can give a button a function key by writing
    // the field directly.
    cancel->hot_key = 0x3B;  // F1
    no->hot_key = 0x68;      // Alt+F1
    keys({key_f(1)});
    EXPECT_EQ(dialog_run(window.get()).control, 0);
    keys({key_alt_f(1)});
    EXPECT_EQ(dialog_run(window.get()).control, 2);
    // A shifted one nobody holds does nothing.
    keys({key_shift_f(2), KEY_ESC});
    // The -1 comes from the Esc that follows: Shift+F2 ended nothing and moved on.
    EXPECT_EQ(dialog_run(window.get()).control, -1);
    ok->hot_key = 0x54;  // Shift+F1
    keys({key_shift_f(1)});
    EXPECT_EQ(dialog_run(window.get()).control, 1);
}

TEST_F(DialogTest, NextAndPrevWrapAndStayWhenAlone) {
    make_dialog();
    EXPECT_EQ(window_next_control(window.get(), 1), 2);
    EXPECT_EQ(window_next_control(window.get(), 2), 0);
    EXPECT_EQ(window_prev_control(window.get(), 0), 2);
    // Starting from -1, which means no control, the search begins at the front of the table and
    // finds index 0.
    EXPECT_EQ(window_next_control(window.get(), -1), 0);
    button_disable(cancel);
    button_disable(no);
    // With the other two disabled the search goes all the way round and returns to where it began.
    EXPECT_EQ(window_next_control(window.get(), 1), 1);
    EXPECT_EQ(window_prev_control(window.get(), 1), 1);
    // Progress bars and static texts never take the focus.
    progress_bar_create(2, 1, 10, 1, 0, 5, window.get());
    static_text_create(2, 2, 10, 1, -1, window.get());
    // The bar and the text have taken indexes 3 and 4, so the search now passes over them too
    // before it comes back to 1.
    EXPECT_EQ(window_next_control(window.get(), 1), 1);
}

TEST_F(DialogTest, OpenRemembersFocusAndDeactivateRemovesIt) {
    window = window_create({0, 0, 40, 8}, {.frame = FRAME_DOUBLE, .scheme = SCHEME_DIALOG}, "");
    button_create(2, 2, " A ", 1, BUTTON_FLAT, window.get());
    PushButton* b = button_create(2, 4, " B ", 1, BUTTON_FLAT, window.get());
    button_focus(b);
    window_open(window.get());
    // An open window that is not yet active shows no focus. focus_index keeps the place, so that
    // activating can give it back to B.
    EXPECT_EQ(window_focused_control(window.get()), -1);
    EXPECT_EQ(window->focus_index, 1);
    EXPECT_EQ(window->active, 0);
    window_activate(window.get());
    EXPECT_EQ(window->active, 1);
    EXPECT_EQ(window_focused_control(window.get()), 1);
    // Taking the focus away must not clear the remembered index, or the second activation would
    // not find B again.
    window_deactivate(window.get());
    EXPECT_EQ(window_focused_control(window.get()), -1);
    window_activate(window.get());
    EXPECT_EQ(window_focused_control(window.get()), 1);
    window_close(window.get());
    EXPECT_EQ(window->active, 0);
    EXPECT_EQ(window_focused_control(window.get()), -1);
}

TEST_F(DialogTest, ButtonPaletteStatesAndShadow) {
    window = window_create({1, 1, 30, 6}, {.frame = FRAME_DOUBLE, .scheme = SCHEME_DIALOG}, "");
    PushButton* b = button_create(4, 2, "  OK  ", 2, BUTTON_SHADOW, window.get());
    // 18h is the scan code of Alt+O, taken from the O at position 2 of the text.
    EXPECT_EQ(b->hot_key, 0x18);
    // A cell holds the character in its low byte and the attribute in its high byte. Cell 0 is a
    // blank of the button, cell 2 its hot letter.
    auto attr_at = [&](int x) { return static_cast<uint8_t>(b->canvas.cells[static_cast<size_t>(x)] >> 8); };
    EXPECT_EQ(attr_at(0), 0x20);
    EXPECT_EQ(attr_at(2), 0x2E);
    button_focus(b);
    // The focus brightens the ordinary text only, while disabling gives the hot letter the same
    // dull colour as the rest.
    EXPECT_EQ(attr_at(0), 0x2F);
    EXPECT_EQ(attr_at(2), 0x2E);
    button_disable(b);
    EXPECT_EQ(attr_at(0), 0x27);
    EXPECT_EQ(attr_at(2), 0x27);
    button_enable(b);
    EXPECT_EQ(attr_at(2), 0x2E);
    // The shadow: half blocks right of and under the button, foreground dark grey.
    const Canvas& c = window->canvas;
    // Cells are stored row by row. The button covers columns 4 to 9 of row 2, so its shadow lies
    // in column 10 of that row and in columns 5 to 10 of row 3, one step to the right.
    auto cell = [&](int x, int y) { return c.cells[static_cast<size_t>(y * c.width + x)]; };
    EXPECT_EQ(cell(10, 2) & 0xFF, 0xDC);
    // The shadow keeps the background of the window's scheme, the upper four bits, and replaces
    // only the foreground with 8.
    EXPECT_EQ(cell(10, 2) >> 8, (scheme_table[3][0] & 0xF0) | 0x08);
    EXPECT_EQ(cell(5, 3) & 0xFF, 0xDF);
    EXPECT_EQ(cell(10, 3) & 0xFF, 0xDF);
    EXPECT_EQ(cell(4, 3) & 0xFF, ' ');
    EXPECT_EQ(cell(11, 3) & 0xFF, ' ');
    window_open(window.get());
    // The window stands at (1, 1), so the button at (4, 2) appears at (5, 3). The seventh
    // character is the half block of the shadow.
    EXPECT_EQ(screen_text(5, 3, 7), "  OK  \xDC");
    EXPECT_EQ(screen_attr(7, 3), 0x2E);
}

TEST_F(DialogTest, MonochromeButtonPalette) {
    set_monochrome(true);
    window = window_create({1, 1, 30, 6}, {.frame = FRAME_DOUBLE, .scheme = SCHEME_DIALOG}, "");
    PushButton* b = button_create(4, 2, "  OK  ", 2, BUTTON_FLAT, window.get());
    EXPECT_EQ(b->canvas.cells[0] >> 8, 0x07);
    EXPECT_EQ(b->canvas.cells[2] >> 8, 0x0F);
    button_focus(b);
    EXPECT_EQ(b->canvas.cells[0] >> 8, 0x70);
    // The colour button is made in the same window after the switch, which shows that the palette
    // follows the mode and not the window.
    set_monochrome(false);
    PushButton* c = button_create(4, 4, "  No  ", 2, BUTTON_FLAT, window.get());
    EXPECT_EQ(c->canvas.cells[0] >> 8, 0x20);
}

// A stand-in menu bar: menu k answers Alt+F+k... through the hooks only.
struct FakeMenuBar : ControlHeader {
    // These two fields are what current_item reports when the bar ends a dialog.
    int16_t current_menu = 0;
    int16_t current_entry = 0;
    int16_t opened = -1;
    std::vector<int16_t> calls;  // 1 made current, 2 opened; recorded with focus state
    // Stays -1 until a menu is made current, so a 0 later proves both that the hook ran and that
    // the bar had no focus at that moment.
    int16_t focused_when_made_current = -1;
};

// The cast is unchecked, so it holds only for controls added as a FakeMenuBar under KIND_MENU_BAR.
FakeMenuBar* menu_of(ControlHeader* c) { return static_cast<FakeMenuBar*>(c); }

void register_fake_menu_bar() {
    // The operations are registered for the kind and not for one bar, so they outlast the window.
    // The test that uses them has to register an empty set at its end.
    ControlOps ops;
    ops.focus = [](ControlHeader* c) { c->focused = 1; };
    ops.unfocus = [](ControlHeader* c) { c->focused = 0; };
    ops.key = [](ControlHeader* c, int16_t ascii, int16_t) -> int16_t {
        // '!' plays the part of choosing an entry: a value such as 9 ends the dialog and becomes
        // its code. '*' is merely handled, so the dialog goes on.
        if (ascii == '!') {
            menu_of(c)->current_entry = 4;
            return 9;
        }
        return ascii == '*' ? int16_t{Handled} : int16_t{NotHandled};
    };
    // Menu titles answer Alt+M (menu 0) and Alt+P (menu 1); item 3 of menu 1 answers F3.
    ops.find_hot_key = [](ControlHeader*, int16_t code, DialogResult& r) -> int16_t {
        // The comma expressions fill in the result first and then return 1 for "found". A title
        // sets only the item; the last case also sets menu_entry, which marks an entry within a
        // menu.
        if (code == 0x32) return r.item = 0, 1;
        if (code == 0x19) return r.item = 1, 1;
        if (code == 0x3D) return r.item = 1, r.menu_entry = 3, 1;
        return 0;
    };
    // The first hot key makes the menu current, and one pressed while the bar has the focus opens
    // it. The focus is recorded at the moment of the call so that the test can check the order.
    ops.hot_select = [](ControlHeader* c, DialogResult& r, bool already_focused) {
        FakeMenuBar* m = menu_of(c);
        if (already_focused) {
            m->opened = r.item;
        } else {
            m->current_menu = r.item;
            m->focused_when_made_current = m->focused;
        }
    };
    ops.current_item = [](ControlHeader* c, DialogResult& r) {
        r.item = menu_of(c)->current_menu;
        r.menu_entry = menu_of(c)->current_entry;
    };
    control_ops_register(KIND_MENU_BAR, ops);
}

TEST_F(DialogTest, MenuBarHooks) {
    register_fake_menu_bar();
    make_dialog();
    auto bar = std::make_unique<FakeMenuBar>();
    bar->enabled = 1;
    // The bare pointer must be taken before the move, because the window takes over the object and
    // leaves bar empty.
    FakeMenuBar* menu = bar.get();
    ASSERT_TRUE(window_add_control(window.get(), KIND_MENU_BAR, std::move(bar)));

    DialogResult probe;
    // The bar was added after the three buttons, so its index is 3.
    EXPECT_EQ(window_find_hot_key(window.get(), 0x19, probe), 3);
    EXPECT_EQ(probe.item, 1);
    EXPECT_EQ(probe.menu_entry, -1);
    EXPECT_EQ(window_find_hot_key(window.get(), 0x2E, probe), 0) << "Alt+C: Cancel";
    // The search clears the item left in probe by the one before, so a caller may use the same
    // result again.
    EXPECT_EQ(probe.item, -1);

    // A menu title's hot key makes that menu current before the bar gets the focus.
    keys({key_alt('P'), KEY_ESC});
    dialog_run(window.get());
    // The hot key of a title selects the menu but does not end the dialog, so Esc is needed to get
    // out.
    EXPECT_EQ(menu->current_menu, 1);
    EXPECT_EQ(menu->focused_when_made_current, 0);
    EXPECT_EQ(menu->focused, 1);
    EXPECT_EQ(ok->focused, 0);
    // Again while focused: the menu opens.
    keys({key_char('m'), KEY_ESC});
    dialog_run(window.get());
    EXPECT_EQ(menu->opened, 0);
    // Keys the bar handles stay with it; a choice ends the dialog with the current item.
    keys({key_char('*'), key_char('!')});
    DialogResult r = dialog_run(window.get());
    EXPECT_EQ(r.control, 3);
    EXPECT_EQ(r.code, 9);
    // The menu is still 1: Alt+M above found the bar focused and only opened menu 0 without making
    // it current. The 4 comes from the '!'.
    EXPECT_EQ(r.item, 1);
    EXPECT_EQ(r.menu_entry, 4);
    // A menu item's hot key ends the dialog at once, from any control.
    window_unfocus_control(window.get(), 3);
    // The focus is put on Cancel first, to show that an entry's key is found while another control
    // has the focus.
    window_focus_control(window.get(), 0);
    keys({key_f(3)});
    r = dialog_run(window.get());
    EXPECT_EQ(r.control, 3);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.item, 1);
    EXPECT_EQ(r.menu_entry, 3);
    // The bar took the focus over from Cancel although the dialog ended with the same key.
    EXPECT_EQ(cancel->focused, 0);
    // The window goes before the operations are cleared, so the bar's operations stay registered
    // until it has been destroyed. Clearing them keeps the fake out of later tests.
    window_destroy(window);
    control_ops_register(KIND_MENU_BAR, ControlOps{});
}

TEST_F(DialogTest, UnregisteredKindHasNoOperations) {
    // An unknown kind yields a table of null operations, so the caller has to test an operation
    // before it calls it.
    const ControlOps& ops = control_ops(static_cast<ControlKind>(42));
    EXPECT_EQ(ops.focus, nullptr);
    EXPECT_EQ(ops.key, nullptr);
    // Letters give their Alt scan code whatever their case. The digits run from 78h for '1' to 81h
    // for '0', and a character without such a code gives -1.
    EXPECT_EQ(hot_key_code('a'), 0x1E);
    EXPECT_EQ(hot_key_code('Z'), 0x2C);
    EXPECT_EQ(hot_key_code('1'), 0x78);
    EXPECT_EQ(hot_key_code('0'), 0x81);
    EXPECT_EQ(hot_key_code('='), 0x83);
    EXPECT_EQ(hot_key_code(' '), -1);
}

}  // namespace
