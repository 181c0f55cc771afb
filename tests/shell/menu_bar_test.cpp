/*
 * Checks the main menu bar on a simulated screen: its titles and item tables, the colours of its
 * cells, and what each key does to the highlight and the pulled-down lists. Some tests hand a key
 * straight to menu_bar_key, which shows one step and whether it was handled. Others queue keys and
 * let dialog_run deliver them, which ends with a DialogResult naming the control, the menu and the
 * item. The bar must be created, its window opened and activated and the bar focused before keys
 * reach it, in that order. A choice or Escape takes the focus away again, so a test that goes on
 * must set it anew.
 */
#include "shell/menu_bar.h"

#include <cctype>
#include <string>

#include "platform/keys/keys.h"
#include "state/settings.h"
#include "support/harness.h"
#include "ui/window.h"

namespace {

// The main window at screen (1, 1) holds a button (control 0) and the bar (control 1) on window row 1,
// so the bar's cell k shows at screen column k + 2 of row 2 and the lists start on row 3.
class MenuBarTest : public TaloxTest {
protected:
    explicit MenuBarTest(bool mono = false) : TaloxTest(mono) {}

    void SetUp() override {
        TaloxTest::SetUp();
        window = window_create({0, 0, 80, 25}, {.frame = FRAME_DOUBLE, .scheme = SCHEME_MAIN, .save_under = true},
                               " Talox ");
        ASSERT_TRUE(window);
        // Created before any bar, so that the button is control 0 and the bar control 1, the
        // number the tests expect in DialogResult.
        button_create(3, 10, "  Go  ", 2, BUTTON_FLAT, window.get());
    }
    void TearDown() override {
        // The window goes before the base fixture is torn down, the reverse of SetUp.
        window.reset();
        TaloxTest::TearDown();
    }

    // The pointer returned is a plain view of the bar, which the window owns as its control 1; it
    // is good as long as the window lives.
    MenuBar* open_main_menu() {
        MenuBar* bar = main_menu_create(window.get());
        window_open(window.get());
        window_activate(window.get());
        window_focus_control(window.get(), 1);
        return bar;
    }

    DialogResult run(std::initializer_list<KeyCode> list) {
        keys(list);
        DialogResult r = dialog_run(window.get());
        // No key may be left: the dialog must end on the last key of the list and not on an
        // earlier one.
        EXPECT_EQ(keys_left(), 0u);
        return r;
    }

    Menu& menu(MenuBar* bar, int m) { return bar->menus[static_cast<size_t>(m)]; }
    Window* list(MenuBar* bar, int m) { return menu(bar, m).list.get(); }

    WindowPtr window;
};

// The same fixture and window with the monochrome flag passed down to the base, for the attributes
// of the other palette.
class MenuBarMonoTest : public MenuBarTest {
protected:
    MenuBarMonoTest() : MenuBarTest(true) {}
};

TEST_F(MenuBarTest, MainMenuTitlesFollowEachOther) {
    MenuBar* bar = main_menu_create(window.get());
    window_open(window.get());
    ASSERT_EQ(bar->menu_count, 5);
    // The window's 80 columns less the two of its frame.
    EXPECT_EQ(bar->canvas.width, 78);
    EXPECT_EQ(screen_text(3, 2, 32), " \xF0  File  Search  Options  Edit ");
    struct Title {
        int column;
        int16_t hot_key;
        int count;
    };
    // Each title starts where the one before ends: " File " is 6 cells, so Search is at 6 + 6 =
    // 12, and with " Search " of 8 cells Options is at 20. The first title has no hot key, marked
    // by -1.
    const Title titles[] = {{3, -1, 3}, {6, 0x21, 8}, {12, 0x1F, 5}, {20, 0x18, 10}, {29, 0x12, 19}};
    for (int m = 0; m < 5; ++m) {
        EXPECT_EQ(menu(bar, m).title_x + 2, titles[m].column) << m;
        EXPECT_EQ(menu(bar, m).hot_key, titles[m].hot_key) << m;
        EXPECT_EQ(menu(bar, m).count, titles[m].count) << m;
        EXPECT_EQ(screen_attr(titles[m].column + 1, 2), 0x1E) << m;  // hot letter
        EXPECT_EQ(screen_attr(titles[m].column, 2), 0x1F) << m;
    }
    EXPECT_EQ(screen_attr(79, 2), 0x1F);
    EXPECT_EQ(bar->current_menu, MENU_FILE);
    EXPECT_EQ(bar->focused, 0);
    // The longest text has 18 characters and the list adds 6 cells: 18 + 6 = 24.
    EXPECT_EQ(list(bar, MENU_OPTIONS)->canvas.width, 24);
    EXPECT_EQ(menu(bar, MENU_OPTIONS).items[ITEM_VERIFY_SAVE].hot_char, 'V');
    EXPECT_EQ(menu(bar, MENU_OPTIONS).items[ITEM_CARD].hot_char, 'C');
}

TEST_F(MenuBarTest, MainMenuItemsAsTabled) {
    // Set before the bar is built, as the Options menu gets its Scan item, and so its eleventh
    // row, while it is created.
    scan_item_enabled = 1;
    MenuBar* bar = main_menu_create(window.get());
    struct Row {
        int menu, item;
        const char* text;
        char hot;  // 0: none
        uint8_t hot_key;
        uint8_t enabled;
        uint8_t toggle;
    };
    // A hot key other than 0 goes with the texts that end in a key's name, such as 0x3D for F3.
    // Only the first seven of Edit's 19 items are listed, so a change further down that menu is
    // not noticed here.
    const Row rows[] = {
        {0, 0, "About...", 'A', 0, 1, 0},
        {0, 1, "-", 0, 0, 0, 0},
        {0, 2, "Info...", 'I', 0, 1, 0},
        {1, 0, "New...", 'N', 0, 1, 0},
        {1, 1, "Load...", 'L', 0, 1, 0},
        {1, 2, "Save", 'S', 0, 0, 0},
        {1, 3, "Save As...", 'A', 0, 0, 0},
        {1, 4, "-", 0, 0, 0, 0},
        {1, 5, "DOS Shell", 'D', 0, 1, 0},
        {1, 6, "-", 0, 0, 0, 0},
        {1, 7, "Quit     Alt+F4", 'Q', 0x6B, 1, 0},
        {2, 0, "Find Hex...", 'H', 0, 1, 0},
        {2, 1, "Find Ascii...", 'A', 0, 1, 0},
        {2, 2, "Search Again    F3", 'S', 0x3D, 0, 0},
        {2, 3, "-", 0, 0, 0, 0},
        {2, 4, "Go To...", 'G', 0, 1, 0},
        {3, 0, "Size...", 'S', 0, 1, 0},
        {3, 1, "-", 0, 0, 0, 0},
        {3, 2, "Verify Load       ", 'L', 0, 1, 1},
        {3, 3, "Verify Save       ", 'V', 0, 1, 1},
        {3, 4, "-", 0, 0, 0, 0},
        {3, 5, "I/O Port...", 'I', 0, 1, 0},
        {3, 6, "Environment...", 'E', 0, 1, 0},
        {3, 7, "-", 0, 0, 0, 0},
        {3, 8, "Ins/Rmv Card    F9", 'C', 0x43, 1, 0},
        {3, 9, "Refresh        F10", 'R', 0x44, 1, 0},
        {3, 10, "Scan...", 'N', 0, 1, 0},
        {4, 0, "Undo             F7", 'U', 0x41, 1, 0},
        {4, 1, "Redo             F8", 'R', 0x42, 1, 0},
        {4, 2, "-", 0, 0, 0, 0},
        {4, 3, "Replace Hex...", 'H', 0, 1, 0},
        {4, 4, "Replace Ascii...", 'A', 0, 1, 0},
        {4, 5, "-", 0, 0, 0, 0},
        {4, 6, "Search Back Sht+F3", 'B', 0x56, 0, 0},
    };
    for (const Row& row : rows) {
        const MenuItem& item = menu(bar, row.menu).items[row.item];
        SCOPED_TRACE(row.text);
        EXPECT_STREQ(item.text, row.text);
        EXPECT_EQ(item.hot_char, row.hot);
        EXPECT_EQ(item.hot_key, row.hot_key);
        EXPECT_EQ(item.enabled, row.enabled);
        EXPECT_EQ(item.toggle, row.toggle);
        // The lists are drawn when the menu is built, so their cells can be read without pulling
        // any of them down.
        Window* list = menu(bar, row.menu).list.get();
        if (row.text[0] == '-') {
            // Item n is on canvas row n + 1, below the frame. A separator joins the frame, whose
            // left side is in cell 1.
            EXPECT_EQ(list->canvas.at(1, row.item + 1) & 0xFF, 0xC3);
        } else {
            Cell hot = list->canvas.at(3 + item.hot_index, row.item + 1);
            // The hot letter is stored as a capital but may be a small letter in the text, like
            // the n of "Scan...".
            EXPECT_EQ(std::toupper(hot & 0xFF), row.hot);
            // A disabled item is all grey; the first item of each menu is highlighted.
            EXPECT_EQ(hot >> 8, !row.enabled ? 0x17 : row.item == 0 ? 0x5E : 0x1E);
        }
    }
    EXPECT_EQ(menu(bar, 0).current, 0);
    EXPECT_EQ(menu(bar, 2).current, 0);
}

TEST_F(MenuBarTest, ScanItemOnlyWithTheSwitch) {
    scan_item_enabled = 1;
    MenuBar* bar = main_menu_create(window.get());
    EXPECT_EQ(menu(bar, MENU_OPTIONS).count, 11);
    // N, since Size in the same menu already answers to S.
    EXPECT_EQ(menu(bar, MENU_OPTIONS).items[ITEM_SCAN].hot_char, 'N');
}

TEST_F(MenuBarTest, EnterOpensTheFileListWithItsLook) {
    MenuBar* bar = open_main_menu();
    EXPECT_EQ(screen_attr(6, 2), 0x2F);
    EXPECT_EQ(screen_attr(7, 2), 0x2F);  // the whole current title, hot letter included
    EXPECT_EQ(screen_attr(11, 2), 0x2F);
    EXPECT_FALSE(list(bar, MENU_FILE)->shown);
    EXPECT_EQ(bar->pulled_down, 0);
    // The first key pulls the list down and the second closes it. pulled_down stays 1 after that,
    // although no list is shown and the bar has lost the focus.
    DialogResult r = run({KEY_ENTER, KEY_ESC});
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(bar->pulled_down, 1);
    EXPECT_FALSE(list(bar, MENU_FILE)->shown);
    EXPECT_EQ(bar->focused, 0);
}

TEST_F(MenuBarTest, ListShowsItemsSeparatorsDisabledAndHighlight) {
    MenuBar* bar = open_main_menu();
    // The second argument is the character and the third the scan code: Enter comes as 13 with no
    // scan code, the arrows as 0 with theirs.
    EXPECT_EQ(menu_bar_key(bar, 13, 0), Handled);
    Window* file = list(bar, MENU_FILE);
    ASSERT_TRUE(file->shown);
    EXPECT_EQ(file->x, 6);
    EXPECT_EQ(file->y, 3);
    // "Quit     Alt+F4" has 15 characters, plus 6 gives 21; eight items and two frame rows give
    // 10.
    EXPECT_EQ(file->canvas.width, 21);
    EXPECT_EQ(file->canvas.height, 10);
    EXPECT_EQ(screen_char(7, 3), 0xDA);  // frame one column in
    EXPECT_EQ(screen_text(9, 4, 6), "New...");
    EXPECT_EQ(screen_text(9, 11, 15), "Quit     Alt+F4");
    // Highlighted row: background of slot 4 from column 2 over width - 4 cells.
    EXPECT_EQ(screen_attr(8, 4), 0x5F);
    EXPECT_EQ(screen_attr(9, 4), 0x5E);  // N keeps its colour
    // The last highlighted cell: 21 - 4 = 17 cells from column 8 reach column 24, and the frame
    // follows in column 25.
    EXPECT_EQ(screen_attr(24, 4), 0x5F);
    EXPECT_EQ(screen_attr(25, 4), 0x07);  // the frame
    EXPECT_EQ(screen_attr(9, 5), 0x1E);   // L
    EXPECT_EQ(screen_attr(10, 5), 0x1F);
    EXPECT_EQ(screen_attr(9, 6), 0x17);  // Save, disabled
    // The separator is item 4, on row 3 + 1 + 4 = 8, and runs from frame to frame over columns 7
    // to 25.
    EXPECT_EQ(screen_text(7, 8, 19), "\xC3" + std::string(17, '\xC4') + "\xB4");
    EXPECT_EQ(screen_attr(8, 8), 0x07);
}

TEST_F(MenuBarTest, HighlightWrapsAndSkipsDisabledItems) {
    MenuBar* bar = open_main_menu();
    Menu& file = menu(bar, MENU_FILE);
    // The key that opens the list does not move the highlight as well: it is still on New.
    menu_bar_key(bar, 0, SCAN_DOWN);  // opens the list
    EXPECT_TRUE(file.list->shown);
    EXPECT_EQ(file.current, ITEM_NEW);
    struct Step {
        int16_t scan;
        int current;
    };
    // Load is item 1; the next step passes the disabled Save and Save As and the separator to
    // reach item 5, then another separator to item 7, and then wraps to 0. Home and End go to the
    // first and last item that can be chosen.
    const Step steps[] = {{SCAN_DOWN, ITEM_LOAD}, {SCAN_DOWN, ITEM_DOS_SHELL}, {SCAN_DOWN, ITEM_QUIT},
                          {SCAN_DOWN, ITEM_NEW},  {SCAN_UP, ITEM_QUIT},        {SCAN_UP, ITEM_DOS_SHELL},
                          {SCAN_HOME, ITEM_NEW},  {SCAN_END, ITEM_QUIT}};
    for (const Step& s : steps) {
        EXPECT_EQ(menu_bar_key(bar, 0, s.scan), Handled);
        EXPECT_EQ(file.current, s.current) << s.scan;
    }
    EXPECT_EQ(screen_attr(9, 11), 0x5E);
    EXPECT_EQ(screen_attr(9, 4), 0x1E);
    DialogResult r = run({KEY_ENTER});
    // control is the bar's number in the window, item the menu and menu_entry the row within it.
    EXPECT_EQ(r.control, 1);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.item, MENU_FILE);
    EXPECT_EQ(r.menu_entry, ITEM_QUIT);
    EXPECT_EQ(bar->focused, 0);
    EXPECT_FALSE(file.list->shown);
    EXPECT_EQ(screen_text(9, 4, 6), "      ");  // the screen under the list is back
    EXPECT_EQ(screen_attr(6, 2), 0x1F);
    EXPECT_EQ(screen_attr(7, 2), 0x1E);
}

TEST_F(MenuBarTest, LeftAndRightWrapAndKeepTheListOpen) {
    MenuBar* bar = open_main_menu();
    // Before any list has been pulled down, the arrows only move along the titles; after the Enter
    // below, each move closes one list and opens the next.
    EXPECT_EQ(menu_bar_key(bar, 0, SCAN_RIGHT), Handled);
    EXPECT_EQ(bar->current_menu, MENU_SEARCH);
    EXPECT_FALSE(list(bar, MENU_SEARCH)->shown);
    EXPECT_EQ(screen_attr(12, 2), 0x2F);
    EXPECT_EQ(screen_attr(6, 2), 0x1F);
    menu_bar_key(bar, 13, 0);
    EXPECT_TRUE(list(bar, MENU_SEARCH)->shown);
    menu_bar_key(bar, 0, SCAN_RIGHT);
    menu_bar_key(bar, 0, SCAN_RIGHT);
    EXPECT_EQ(bar->current_menu, MENU_EDIT);
    // Edit is the last of the five menus, so Right goes round to the first and Left, further down,
    // comes back.
    menu_bar_key(bar, 0, SCAN_RIGHT);
    EXPECT_EQ(bar->current_menu, MENU_SYSTEM);
    EXPECT_TRUE(list(bar, MENU_SYSTEM)->shown);
    EXPECT_FALSE(list(bar, MENU_SEARCH)->shown);
    EXPECT_FALSE(list(bar, MENU_OPTIONS)->shown);
    EXPECT_FALSE(list(bar, MENU_EDIT)->shown);
    menu_bar_key(bar, 0, SCAN_LEFT);
    EXPECT_EQ(bar->current_menu, MENU_EDIT);
    EXPECT_TRUE(list(bar, MENU_EDIT)->shown);
    menu_bar_key(bar, 0, SCAN_LEFT);
    EXPECT_EQ(bar->current_menu, MENU_OPTIONS);
    EXPECT_TRUE(list(bar, MENU_OPTIONS)->shown);

    // Once pulled down, every later focus shows the list at once.
    DialogResult r = run({KEY_ESC});
    EXPECT_EQ(r.code, -1);
    EXPECT_FALSE(list(bar, MENU_OPTIONS)->shown);
    window_focus_control(window.get(), 1);
    EXPECT_TRUE(list(bar, MENU_OPTIONS)->shown);
}

TEST_F(MenuBarTest, HotLettersChooseWithOrWithoutTheList) {
    open_main_menu();
    // The small letter matches the capital hot letter, and the item is chosen with no list on the
    // screen.
    DialogResult r = run({key_char('n')});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.item, MENU_FILE);
    EXPECT_EQ(r.menu_entry, ITEM_NEW);

    // "s" names the disabled Save, so it reaches the hot keys: Alt+S, the Search menu.
    window_focus_control(window.get(), 1);
    MenuBar* bar = static_cast<MenuBar*>(window->controls[1].control.get());
    r = run({key_char('s'), KEY_ENTER, key_char('a')});
    EXPECT_EQ(bar->current_menu, MENU_SEARCH);
    EXPECT_EQ(r.item, MENU_SEARCH);
    EXPECT_EQ(r.menu_entry, ITEM_FIND_ASCII);
    // No item or title has F1 as its hot key, so the bar reports the key as not its own.
    EXPECT_EQ(menu_bar_key(bar, 0, scan_f(1)), NotHandled);
}

TEST_F(MenuBarTest, SpaceOnAToggleItemReturnsSevenWithTheListOpen) {
    MenuBar* bar = open_main_menu();
    Window* options = list(bar, MENU_OPTIONS);
    // The first Space falls on Size, which is no toggle, and the dialog runs on. Down passes the
    // separator to Verify Load, where Space ends the dialog but leaves the list open and the bar
    // focused.
    DialogResult r = run({key_alt('O'), KEY_ENTER, KEY_SPACE, KEY_DOWN, KEY_SPACE});
    EXPECT_EQ(r.code, MENU_TOGGLED);
    EXPECT_EQ(r.control, 1);
    EXPECT_EQ(r.item, MENU_OPTIONS);
    EXPECT_EQ(r.menu_entry, ITEM_VERIFY_LOAD);
    EXPECT_TRUE(options->shown);
    EXPECT_EQ(bar->focused, 1);
    EXPECT_EQ(screen_text(options->x + 3, options->y + 3, 18), "Verify Load     on");

    // The mark fills the last three cells of the 18-character text, so a text of the caller's own,
    // like " ja" below, is three characters wide too. A null text means the standard wording.
    menu_set_mark(bar, MENU_OPTIONS, ITEM_VERIFY_LOAD, 0, nullptr);
    EXPECT_EQ(screen_text(options->x + 3, options->y + 3, 18), "Verify Load    off");
    // The last cell of the text: it starts at cell 3, so its 18 characters end at cell 20, which
    // is 24 - 4.
    EXPECT_EQ(screen_char(options->x + options->canvas.width - 4, options->y + 3), 'f');
    EXPECT_EQ(screen_attr(options->x + 20, options->y + 3), 0x5F);  // the highlight stays
    menu_set_mark(bar, MENU_OPTIONS, ITEM_VERIFY_SAVE, 1, " ja");
    EXPECT_EQ(screen_text(options->x + 3, options->y + 4, 18), "Verify Save     ja");
    // Item 20 is past the end of Options and menu 9 past the five menus. Nothing is checked
    // afterwards: the calls just have to return.
    menu_set_mark(bar, MENU_OPTIONS, 20, 1, nullptr);
    menu_set_mark(bar, 9, 0, 1, nullptr);
}

TEST_F(MenuBarTest, DisabledItemsAnswerToNoHotKey) {
    MenuBar* bar = open_main_menu();
    // The focus goes to the button, so the keys below are seen as hot keys from elsewhere and not
    // as keys of the focused bar.
    window_unfocus_control(window.get(), 1);
    window_focus_control(window.get(), 0);
    // F3 belongs to the disabled Search Again and does not end the dialog; Escape does, hence -1.
    DialogResult r = run({key_f(3), KEY_ESC});
    EXPECT_EQ(r.code, -1);
    menu_enable_item(bar, MENU_SEARCH, ITEM_SEARCH_AGAIN);
    r = run({key_f(3)});
    // The result names the bar although the button had the focus, and afterwards neither of them
    // has it.
    EXPECT_EQ(r.control, 1);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.item, MENU_SEARCH);
    EXPECT_EQ(r.menu_entry, ITEM_SEARCH_AGAIN);
    EXPECT_EQ(bar->focused, 0);
    EXPECT_EQ(window->controls[0].control->focused, 0);

    window_focus_control(window.get(), 0);
    r = run({key_alt_f(4)});
    EXPECT_EQ(r.item, MENU_FILE);
    EXPECT_EQ(r.menu_entry, ITEM_QUIT);

    // A title's hot key from elsewhere focuses the bar with that menu current.
    window_focus_control(window.get(), 0);
    r = run({key_alt('S'), KEY_ESC});
    EXPECT_EQ(bar->current_menu, MENU_SEARCH);
}

TEST_F(MenuBarTest, DisablingMovesTheHighlight) {
    MenuBar* bar = open_main_menu();
    Menu& search = menu(bar, MENU_SEARCH);
    EXPECT_EQ(search.current, ITEM_FIND_HEX);
    menu_enable_item(bar, MENU_SEARCH, ITEM_SEARCH_AGAIN);
    Window* list = search.list.get();
    // Enabling redraws the row: the hot letter gets its own colour and the rest the normal one.
    // Item 2 is on canvas row 3.
    EXPECT_EQ(list->canvas.at(3, 3), (0x1E << 8) | 'S');
    EXPECT_EQ(list->canvas.at(4, 3), (0x1F << 8) | 'e');
    menu_disable_item(bar, MENU_SEARCH, ITEM_FIND_HEX);
    // The highlight leaves a disabled item for the next one that can be chosen. Disabling Go To
    // below, which is not highlighted, leaves it where it is.
    EXPECT_EQ(search.current, ITEM_FIND_ASCII);
    EXPECT_EQ(list->canvas.at(4, 1) >> 8, 0x17);
    EXPECT_EQ(list->canvas.at(4, 2) >> 8, 0x5F);
    menu_disable_item(bar, MENU_SEARCH, ITEM_GO_TO);
    EXPECT_EQ(search.current, ITEM_FIND_ASCII);
    menu_disable_item(bar, MENU_SEARCH, ITEM_FIND_ASCII);
    EXPECT_EQ(search.current, ITEM_SEARCH_AGAIN);
    menu_disable_item(bar, MENU_SEARCH, ITEM_SEARCH_AGAIN);
    // With nothing left to choose there is no highlight, and current is -1. The call after it
    // names item 7 of a menu of five and must change nothing.
    EXPECT_EQ(search.current, -1);
    menu_disable_item(bar, MENU_SEARCH, 7);

    menu_select_menu(bar, MENU_SEARCH);
    DialogResult r = run({KEY_ENTER, KEY_DOWN, KEY_ENTER});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.item, MENU_SEARCH);
    // Enter on a menu without a highlight still ends the dialog with code 1, so whoever uses
    // menu_entry as an index must allow for -1.
    EXPECT_EQ(r.menu_entry, -1);

    // Enabling an item of a menu left without highlight gives it the highlight.
    menu_enable_item(bar, MENU_SEARCH, ITEM_GO_TO);
    EXPECT_EQ(search.current, ITEM_GO_TO);
}

TEST_F(MenuBarTest, ListNearTheRightEndIsMovedLeft) {
    WindowPtr narrow =
        window_create({11, 5, 40, 10}, {.frame = FRAME_DOUBLE, .scheme = SCHEME_MAIN, .save_under = true}, " Narrow ");
    MenuBar* bar = menu_bar_create(narrow.get(), 1, 1, 0);
    MenuItem first[1];
    first[0].text = "One";
    first[0].hot_index = 0;
    MenuItem last[2];
    last[0].text = "Two";
    last[1].text = "Three";
    menu_add(bar, " A very long first title ", 1, 1, first);
    menu_add(bar, " Last ", 1, 2, last);
    EXPECT_EQ(bar->canvas.width, 38);
    Window* moved = menu(bar, 1).list.get();
    EXPECT_EQ(moved->canvas.width, 20);
    // Under its title the list would start at 11 + 1 + 26 = 38 and end at 57, beyond the window's
    // last column, 50. It is moved to 29, so that its 20 cells end at 48.
    EXPECT_EQ(moved->x, 11 + 38 - 20);
    EXPECT_EQ(moved->y, 5 + 1 + 1);
    // The first list has room enough and stays under its title: window column, bar column and
    // title_x, each counted in.
    EXPECT_EQ(menu(bar, 0).list->x, 11 + 1 + 1);
    window_open(narrow.get());
    window_activate(narrow.get());
    window_focus_control(narrow.get(), 0);
    menu_select_menu(bar, 1);
    menu_bar_key(bar, 0, SCAN_DOWN);
    EXPECT_TRUE(moved->shown);
    // Text begins 3 cells into the list and one row below its top: 29 + 3 = 32 and 7 + 1 = 8.
    EXPECT_EQ(screen_text(32, 8, 3), "Two");
    EXPECT_EQ(screen_char(moved->x + moved->canvas.width - 2, 7), 0xBF);
    EXPECT_EQ(menu_bar_key(bar, 0, SCAN_UP), Handled);  // wraps upwards
    EXPECT_EQ(menu(bar, 1).current, 1);
    narrow.reset();
}

TEST_F(MenuBarMonoTest, MonochromeBarAndList) {
    MenuBar* bar = open_main_menu();
    EXPECT_EQ(screen_attr(3, 2), 0x0F);
    EXPECT_EQ(screen_attr(6, 2), 0x70);
    menu_bar_key(bar, 13, 0);
    // Cell 8 is the blank before the text. The highlight shows there as on the colour screen, with
    // the palette's own background.
    EXPECT_EQ(screen_attr(8, 4), 0x7F);  // highlight: background of slot 4
    EXPECT_EQ(screen_attr(9, 6), 0x07);  // Save, disabled
    EXPECT_EQ(screen_attr(9, 5), 0x0F);
}

}  // namespace
