#pragma once
// The menu bar control and its pull-down menus, and the program's own four menus.
#include <cstdint>
#include <vector>

#include "ui/canvas.h"
#include "ui/control.h"
#include "ui/window.h"

struct MenuItem {
    int16_t hot_char = 0;  // filled in by menu_add
    int16_t hot_index = -1;
    uint8_t hot_key = 0;  // scan code choosing the item from anywhere, 0 for none
    uint8_t enabled = 1;
    uint8_t toggle = 0;     // Space on it reports 7 and leaves the list open
    const char* text = "";  // "-" makes a separator
};

struct Menu {
    int16_t hot_key = -1;
    int16_t hot_index = -1;
    int16_t title_x = 0;
    int16_t title_len = 0;
    int16_t count = 0;
    int16_t current = -1;
    WindowPtr list;
    MenuItem* items = nullptr;  // the caller's table
};

// The canvas is the bar's row; x, y its place in the owner window.
struct MenuBar : Control {
    int16_t menu_count = 0;
    int16_t current_menu = 0;
    int16_t next_title_x = 1;
    int16_t pulled_down = 0;
    int16_t list_shadow = 0;
    std::vector<Menu> menus;
};

extern uint8_t menu_palette[6];

MenuBar* menu_bar_create(Window* window, int x, int y, int list_shadow);
// The item table must live as long as the bar.
int16_t menu_add(MenuBar* bar, const char* title, int hot_index, int count, MenuItem* items);
void menu_enable_item(MenuBar* bar, int menu, int item);
void menu_disable_item(MenuBar* bar, int menu, int item);
// A null text writes " on" or "off" by state.
void menu_set_mark(MenuBar* bar, int menu, int item, int state, const char* text);
void menu_bar_focus(MenuBar* bar);
void menu_bar_unfocus(MenuBar* bar);
void menu_bar_draw(MenuBar* bar);
int16_t menu_bar_key(MenuBar* bar, int16_t ascii, int16_t scan);
void menu_select_menu(MenuBar* bar, int menu);

// The program's menus. Each item enum names every row of its menu in order,
// separators (the _RULE names) included, and ends with the row count; the
// tables behind main_menu_create are checked against these at compile time.
enum MainMenu : int16_t { MENU_SYSTEM, MENU_FILE, MENU_SEARCH, MENU_OPTIONS, MENU_EDIT, MENU_COUNT };
enum SystemItem : int16_t { ITEM_ABOUT, SYSTEM_RULE, ITEM_INFO, SYSTEM_ITEMS };
enum FileItem : int16_t {
    ITEM_NEW,
    ITEM_LOAD,
    ITEM_SAVE,
    ITEM_SAVE_AS,
    FILE_RULE_1,
    ITEM_DOS_SHELL,
    FILE_RULE_2,
    ITEM_QUIT,
    FILE_ITEMS
};
enum SearchItem : int16_t { ITEM_FIND_HEX, ITEM_FIND_ASCII, ITEM_SEARCH_AGAIN, SEARCH_RULE, ITEM_GO_TO, SEARCH_ITEMS };
enum OptionsItem : int16_t {
    ITEM_SIZE,
    OPTIONS_RULE_1,
    ITEM_VERIFY_LOAD,
    ITEM_VERIFY_SAVE,
    OPTIONS_RULE_2,
    ITEM_IO_PORT,
    ITEM_ENVIRONMENT,
    OPTIONS_RULE_3,
    ITEM_CARD,
    ITEM_REFRESH,
    ITEM_SCAN,  // the last row, left off unless scan_item_enabled
    OPTIONS_ITEMS
};
enum EditItem : int16_t {
    ITEM_UNDO,
    ITEM_REDO,
    EDIT_RULE_1,
    ITEM_REPLACE_HEX,
    ITEM_REPLACE_ASCII,
    EDIT_RULE_2,
    ITEM_SEARCH_BACK,
    EDIT_RULE_3,
    ITEM_MARK_START,
    ITEM_MARK_END,
    ITEM_FILL_MARK,
    ITEM_SAVE_MARK,
    ITEM_CRC_MARK,
    ITEM_COPY_MARK,
    ITEM_CLEAR_MARK,
    EDIT_RULE_4,
    ITEM_COMPARE,
    ITEM_NEXT_DIFF,
    ITEM_PREV_DIFF,
    EDIT_ITEMS
};
// Result code of Space on a toggle item: the list stays open.
constexpr int16_t MENU_TOGGLED = 7;

// Builds the program's menu bar on row 1 of the main window: the five menus (Options with "Scan..."
// when scan_item_enabled is set), the Verify marks from verify_load and verify_save, and " File " as
// the current menu. The bar is not focused. The item tables are rebuilt on every call.
MenuBar* main_menu_create(Window* window);
