/*
 * Draws and runs a one-row menu bar with pull-down lists, and builds the program's own bar from
 * constant tables. Adding a menu creates its list window and paints the rows into that window's
 * canvas; later changes of highlight, enabling or marks only repaint cells there. Whether the
 * current list is on screen follows from the bar's focused and pulled_down fields, applied at each
 * draw. A choice by key, letter or mouse drops the focus and returns a code, and the dialog then
 * reads the chosen menu and item from the bar. Menus must be added before their items can be
 * enabled, disabled or marked.
 */
#include "shell/menu_bar.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <memory>

#include "platform/keys/keys.h"
#include "state/settings.h"
#include "ui/control_paint.h"

namespace {
// Both sets are in Slot order, so a new slot needs a value at the same place in each and in
// menu_palette.
constexpr uint8_t colour_palette[6] = {0x1F, 0x2F, 0x1E, 0x1F, 0x5F, 0x17};
constexpr uint8_t mono_palette[6] = {0x0F, 0x70, 0x0F, 0x0F, 0x70, 0x07};

enum Slot { BAR = 0, TITLE_CURRENT = 1, HOT = 2, ITEM = 3, ITEM_CURRENT = 4, ITEM_DISABLED = 5 };

// The menu test comes first because menu_at does no bounds check: && stops before a bad menu
// number indexes the vector.
bool valid(const MenuBar* bar, int menu, int item) {
    return menu >= 0 && menu < bar->menu_count && item >= 0 && item < bar->menus[static_cast<size_t>(menu)].count;
}

Menu& menu_at(MenuBar* bar, int menu) { return bar->menus[static_cast<size_t>(menu)]; }

// Only the first character counts, so an item whose text begins with '-' is drawn as a rule and
// cannot be chosen.
bool is_separator(const MenuItem& item) { return item.text[0] == '-'; }

// The default index of -1 fails here, and so does one at or past the end of the text.
bool has_hot_letter(const MenuItem& item) {
    return item.hot_index >= 0 && item.hot_index < static_cast<int>(std::strlen(item.text));
}

// The current title gets one attribute throughout, which covers its hot letter. Going back to the
// bar colour must therefore paint the hot letter again, after the title and not before it.
void paint_title(MenuBar* bar, int menu, bool current) {
    Menu& m = menu_at(bar, menu);
    if (current) {
        canvas_set_attr(bar->canvas, m.title_x, 0, m.title_len, menu_palette[TITLE_CURRENT], ATTR_WHOLE);
        return;
    }
    canvas_set_attr(bar->canvas, m.title_x, 0, m.title_len, menu_palette[BAR], ATTR_WHOLE);
    if (m.hot_index >= 0 && m.hot_index < m.title_len) {
        canvas_set_attr(bar->canvas, m.title_x + m.hot_index, 0, 1, menu_palette[HOT], ATTR_FOREGROUND);
    }
}

// Steps from the given place, wrapping at both ends, and returns the first enabled item, or -1 if
// there is none. The start may lie just outside the list: -1 going forward tries item 0 first, and
// count going back tries the last. After count steps the search is back at its start, so a lone
// enabled item finds itself.
int next_enabled(const Menu& m, bool forward, int from) {
    if (m.count <= 0) return -1;
    int i = from;
    for (int tried = 0; tried < m.count; ++tried) {
        if (forward) {
            i = i + 1 >= m.count ? 0 : i + 1;
        } else {
            i = i - 1 < 0 ? m.count - 1 : i - 1;
        }
        if (m.items[i].enabled) return i;
    }
    return -1;
}

// The highlight covers columns 2 to width - 3, one cell more on each side than the longest text,
// which menu_add starts at column 3.
int row_width(const Menu& m) { return m.list->canvas.width - 4; }

// Takes the highlight off the old row, then puts it on row n + 1, since canvas row 0 is the frame.
// Only backgrounds change, so hot letters keep their colour. The window is not redrawn here;
// move_to does that.
void highlight(Menu& m, int n) {
    if (m.current >= 0)
        canvas_set_attr(m.list->canvas, 2, m.current + 1, row_width(m), menu_palette[ITEM], ATTR_BACKGROUND);
    canvas_set_attr(m.list->canvas, 2, n + 1, row_width(m), menu_palette[ITEM_CURRENT], ATTR_BACKGROUND);
    m.current = static_cast<int16_t>(n);
}

// Moves the highlight and shows the list again.
void move_to(Menu& m, int n) {
    // next_enabled gives -1 when nothing can be chosen, and the highlight then stays.
    if (n < 0) return;
    highlight(m, n);
    window_redraw(m.list.get());
}

// Home, Up and End move the highlight only in an open list with a choice.
bool can_move(const MenuBar* bar, const Menu& m) { return bar->pulled_down && m.current >= 0 && m.count > 1; }

// Chooses the first enabled item with this letter in the current menu, whether its list is open or
// not. Both sides are upper case, so 'q' and 'Q' both match Quit. The highlight is set because
// op_current_item reports the item from it.
int16_t choose_by_letter(MenuBar* bar, char ch) {
    Menu& m = menu_at(bar, bar->current_menu);
    int wanted = std::toupper(static_cast<unsigned char>(ch));
    for (int i = 0; i < m.count; ++i) {
        if (m.items[i].enabled && m.items[i].hot_char == wanted) {
            highlight(m, i);
            menu_bar_unfocus(bar);
            return 1;
        }
    }
    return NotHandled;
}

// Looks through the menus in order, each title's key before its items' keys. A title match leaves
// result.menu_entry as the caller set it; an item match fills both. Disabled items are passed
// over, so F3 finds nothing until Search Again is enabled.
int16_t op_find_hot_key(ControlHeader* c, int16_t code, DialogResult& result) {
    auto* bar = static_cast<MenuBar*>(c);
    for (int k = 0; k < bar->menu_count; ++k) {
        const Menu& m = menu_at(bar, k);
        if (m.hot_key == code) {
            result.item = static_cast<int16_t>(k);
            return 1;
        }
        for (int j = 0; j < m.count; ++j) {
            if (m.items[j].enabled && m.items[j].hot_key == code) {
                result.item = static_cast<int16_t>(k);
                result.menu_entry = static_cast<int16_t>(j);
                return 1;
            }
        }
    }
    return 0;
}

// A focused bar must swap titles and lists at once. Without focus only the index is set:
// menu_bar_focus paints the title when focus arrives, and painting it here would show a current
// title on an idle bar.
void op_hot_select(ControlHeader* c, DialogResult& result, bool already_focused) {
    auto* bar = static_cast<MenuBar*>(c);
    if (result.item < 0 || result.item >= bar->menu_count) return;
    if (already_focused) {
        menu_select_menu(bar, result.item);
    } else {
        bar->current_menu = result.item;
    }
}

// Works after menu_bar_unfocus too, which keeps both indices. menu_entry is -1 for a menu with
// nothing highlighted.
void op_current_item(ControlHeader* c, DialogResult& result) {
    auto* bar = static_cast<MenuBar*>(c);
    result.item = bar->current_menu;
    result.menu_entry = bar->current_menu < bar->menu_count ? menu_at(bar, bar->current_menu).current : -1;
}

// The current menu's list, when it is open.
Window* open_list(MenuBar* bar) {
    if (!bar->focused || bar->current_menu < 0 || bar->current_menu >= bar->menu_count) return nullptr;
    Window* list = menu_at(bar, bar->current_menu).list.get();
    return list->shown ? list : nullptr;
}

// The open list hangs below the bar's own row, so it has to be tested separately for its presses
// to reach the bar.
bool op_hit(ControlHeader* c, const MouseEvent& event) {
    auto* bar = static_cast<MenuBar*>(c);
    int x = 0, y = 0;
    if (control_cell(*bar, event, x, y)) return true;
    Window* list = open_list(bar);
    return list && window_cell(*list, event, x, y);
}

// A press on a title opens its menu; one on an enabled item chooses it as Enter does.
int16_t op_mouse(ControlHeader* c, const MouseEvent& event) {
    auto* bar = static_cast<MenuBar*>(c);
    if (event.action != MouseEvent::Action::Press || bar->menu_count <= 0) return NotHandled;
    int x = 0, y = 0;
    if (Window* list = open_list(bar); list && window_cell(*list, event, x, y)) {
        Menu& m = menu_at(bar, bar->current_menu);
        // List row 0 is the frame, so a press at y = 3 means item 2. Presses on the frame, a
        // separator or a disabled item are swallowed and leave the list open.
        const int item = y - 1;
        if (item < 0 || item >= m.count || !m.items[item].enabled || x < 1 || x >= list->canvas.width - 1)
            return Handled;
        highlight(m, item);
        menu_bar_unfocus(bar);
        return 1;
    }
    if (!control_cell(*bar, event, x, y)) return NotHandled;
    for (int k = 0; k < bar->menu_count; ++k) {
        const Menu& m = menu_at(bar, k);
        if (x < m.title_x || x >= m.title_x + m.title_len) continue;
        // Choosing another menu closes the old list first. For the menu already current only
        // pulled_down and the draw below matter, and the list opens only if the bar has the focus.
        if (k != bar->current_menu) menu_select_menu(bar, k);
        bar->pulled_down = 1;
        menu_bar_draw(bar);
        break;
    }
    return Handled;
}

// A press away from an open menu closes it as Esc does.
int16_t op_mouse_elsewhere(ControlHeader* c) {
    auto* bar = static_cast<MenuBar*>(c);
    if (!open_list(bar)) return 0;
    menu_bar_unfocus(bar);
    return -1;
}

// Runs before the bar is added to its window, so that its kind already has its operations by then.
void register_ops() {
    ControlOps ops = control_ops_of<MenuBar, menu_bar_focus, menu_bar_unfocus, menu_bar_draw, menu_bar_key>();
    ops.find_hot_key = op_find_hot_key;
    ops.hot_select = op_hot_select;
    ops.current_item = op_current_item;
    ops.hit = op_hit;
    ops.mouse = op_mouse;
    ops.mouse_elsewhere = op_mouse_elsewhere;
    control_ops_register(KIND_MENU_BAR, ops);
}
}  // namespace

// Indexed by Slot. Lists are painted with the values held when menu_add runs, so palette_select
// has to come before it; a later change does not recolour finished rows.
uint8_t menu_palette[6] = {0x1F, 0x2F, 0x1E, 0x1F, 0x5F, 0x17};

MenuBar* menu_bar_create(Window* window, int x, int y, int list_shadow) {
    auto bar = std::make_unique<MenuBar>();
    control_setup(*bar, x, y, "", 0, window);
    palette_select(menu_palette, colour_palette, mono_palette);
    // Two columns less than the window, which leaves room for the frame; a very narrow window
    // still gets one cell.
    canvas_alloc(bar->canvas, std::max(window->canvas.width - 2, 1), 1);
    canvas_fill_cells(bar->canvas, 0, 0, bar->canvas.width, ' ', menu_palette[BAR]);
    bar->next_title_x = 1;
    bar->list_shadow = static_cast<int16_t>(list_shadow);

    register_ops();
    // Taken before the move, because the window owns the bar afterwards and the caller needs a
    // plain pointer to it.
    MenuBar* result = bar.get();
    if (!window_add_control(window, KIND_MENU_BAR, std::move(bar))) return nullptr;
    return result;
}

// Adds a menu to the right of the earlier ones and returns 1, or 0 if its list cannot be created.
// The list comes before any change to the bar, so a failure leaves the bar as it was.
int16_t menu_add(MenuBar* bar, const char* title, int hot_index, int count, MenuItem* items) {
    count = std::max(count, 0);
    // Short menus get at least 14 text columns, making the list at least 20 wide; the six extra
    // hold the margins and frame.
    int longest = 14;
    for (int i = 0; i < count; ++i) longest = std::max(longest, static_cast<int>(std::strlen(items[i].text)));
    int w = longest + 6;
    int h = count + 2;
    int bar_width = bar->canvas.width;
    int list_x = bar->x + bar->next_title_x;
    // A list that would pass the bar's right end is moved left to end there. With a bar 50 wide at
    // x 1, a title at 27 and a list 25 wide, 28 + 25 is 53, so the list starts at 25. The owner's
    // position is added afterwards, as the window needs screen coordinates.
    if (list_x + w > bar_width) list_x = bar_width - w;
    list_x += bar->owner->x;
    int list_y = bar->owner->y + bar->y + 1;
    WindowPtr list = window_create(
        {list_x, list_y, w, h},
        {.frame = FRAME_SINGLE, .scheme = SCHEME_MENU, .save_under = true, .shadow = bar->list_shadow != 0}, "");
    if (!list) return 0;

    Menu m;
    m.hot_index = static_cast<int16_t>(hot_index);
    m.title_len = static_cast<int16_t>(std::strlen(title));
    m.count = static_cast<int16_t>(count);
    m.items = items;
    m.current = -1;
    m.title_x = bar->next_title_x;
    m.hot_key = -1;
    // Titles stand side by side with no gap; the spaces between them belong to the title texts.
    bar->next_title_x = static_cast<int16_t>(bar->next_title_x + m.title_len);

    canvas_text_attr_at(bar->canvas, m.title_x, 0, menu_palette[BAR], TEXT_AT_X, title);
    if (hot_index >= 0 && hot_index < m.title_len && m.title_x + hot_index < bar_width) {
        canvas_set_attr(bar->canvas, m.title_x + hot_index, 0, 1, menu_palette[HOT], ATTR_FOREGROUND);
        m.hot_key = hot_key_code(static_cast<char>(std::toupper(static_cast<unsigned char>(title[hot_index]))));
    }

    Canvas& canvas = list->canvas;
    uint8_t frame_attr = scheme_table[SCHEME_MENU][1];
    for (int i = 0; i < count; ++i) {
        MenuItem& item = items[i];
        int row = i + 1;
        if (is_separator(item)) {
            // Forced off whatever the table says, so that the arrows, letters and hot keys pass
            // over it.
            item.enabled = 0;
            canvas_fill_cells(canvas, 1, row, 1, 0xC3, frame_attr);
            canvas_fill_cells(canvas, 2, row, w - 4, 0xC4, frame_attr);
            canvas_fill_cells(canvas, w - 2, row, 1, 0xB4, frame_attr);
            continue;
        }
        item.hot_char = 0;
        // Done for disabled items as well, so enabling one later needs no new hot_char. The
        // enabled text below is written without an attribute, leaving this colour in place, while
        // the disabled text brings its own for the whole row.
        if (has_hot_letter(item)) {
            canvas_set_attr(canvas, 3 + item.hot_index, row, 1, menu_palette[HOT], ATTR_FOREGROUND);
            item.hot_char = static_cast<int16_t>(std::toupper(static_cast<unsigned char>(item.text[item.hot_index])));
        }
        if (item.enabled) {
            canvas_text_at(canvas, 3, row, TEXT_AT_X, item.text);
        } else {
            canvas_text_attr_at(canvas, 3, row, menu_palette[ITEM_DISABLED], TEXT_AT_X, item.text);
        }
    }
    m.list = std::move(list);
    // The first enabled item starts highlighted; if there is none, current stays -1 and Home, Up,
    // End and Down do nothing in the open list.
    int first = next_enabled(m, true, -1);
    if (first >= 0) highlight(m, first);
    bar->menus.push_back(std::move(m));
    bar->menu_count = static_cast<int16_t>(bar->menus.size());
    return 1;
}

// Opens, redraws or closes the current menu's list to match the bar's state, so call it after
// changing focused or pulled_down. It looks at no other menu: whoever changes current_menu must
// close the old list first.
void menu_bar_draw(MenuBar* bar) {
    control_put(*bar);
    if (bar->current_menu < 0 || bar->current_menu >= bar->menu_count) return;
    Window* list = menu_at(bar, bar->current_menu).list.get();
    if (bar->focused && bar->pulled_down && control_shown(*bar)) {
        if (list->shown) {
            window_redraw(list);
        } else {
            window_open(list);
        }
    } else if (list->shown) {
        window_close(list);
    }
}

// The focus flag is set before the draw, which tests it. pulled_down is kept from the last use, so
// a bar left with its list down opens it again at once.
void menu_bar_focus(MenuBar* bar) {
    bar->focused = 1;
    if (bar->current_menu < bar->menu_count) paint_title(bar, bar->current_menu, true);
    menu_bar_draw(bar);
}

// Clearing the flag first is what makes the draw close the list. pulled_down, current_menu and the
// highlight stay, and the dialog reads the choice from the last two.
void menu_bar_unfocus(MenuBar* bar) {
    bar->focused = 0;
    if (bar->current_menu < bar->menu_count) paint_title(bar, bar->current_menu, false);
    menu_bar_draw(bar);
}

void menu_select_menu(MenuBar* bar, int menu) {
    if (menu < 0 || menu >= bar->menu_count) return;
    // Old title first, new one second: if both are the same menu, it ends up painted as current.
    paint_title(bar, bar->current_menu, false);
    paint_title(bar, menu, true);
    Window* list = menu_at(bar, bar->current_menu).list.get();
    if (list->shown) window_close(list);
    bar->current_menu = static_cast<int16_t>(menu);
    menu_bar_draw(bar);
}

// Handled keeps the bar active, 1 means an item was chosen, -1 that the user left, and
// MENU_TOGGLED that Space was pressed on a toggle item. Keys with no character arrive with ascii 0
// and are told apart by scan.
int16_t menu_bar_key(MenuBar* bar, int16_t ascii, int16_t scan) {
    if (bar->menu_count <= 0) return NotHandled;
    Menu& m = menu_at(bar, bar->current_menu);
    if (ascii == 0) {
        switch (scan) {
        case SCAN_HOME:
            if (can_move(bar, m)) move_to(m, next_enabled(m, true, -1));
            return Handled;
        case SCAN_UP:
            if (can_move(bar, m)) move_to(m, next_enabled(m, false, m.current));
            return Handled;
        case SCAN_END:
            if (can_move(bar, m)) move_to(m, next_enabled(m, false, m.count));
            return Handled;
        case SCAN_DOWN:
            // The first Down only opens the list and keeps the highlight; the next ones move it.
            if (!bar->pulled_down) {
                bar->pulled_down = 1;
                menu_bar_draw(bar);
            } else if (m.current >= 0 && m.count > 1) {
                move_to(m, next_enabled(m, true, m.current));
            }
            return Handled;
        case SCAN_LEFT:
            if (bar->menu_count > 1) {
                // The ends meet: with five menus, Left on menu 0 goes to menu 4 and Right on menu
                // 4 goes to menu 0.
                menu_select_menu(bar, bar->current_menu == 0 ? bar->menu_count - 1 : bar->current_menu - 1);
            }
            return Handled;
        case SCAN_RIGHT:
            if (bar->menu_count > 1) {
                menu_select_menu(bar, bar->current_menu + 1 >= bar->menu_count ? 0 : bar->current_menu + 1);
            }
            return Handled;
        default: return NotHandled;
        }
    }
    switch (ascii) {
    case ASCII_ENTER:
        if (!bar->pulled_down) {
            bar->pulled_down = 1;
            menu_bar_draw(bar);
            return Handled;
        }
        menu_bar_unfocus(bar);
        return 1;
    case ASCII_ESC: menu_bar_unfocus(bar); return -1;
    // The focus is kept here, so the list stays open while the setting changes. On an ordinary
    // item Space is swallowed.
    case ASCII_SPACE: return m.current >= 0 && m.items[m.current].toggle ? MENU_TOGGLED : int16_t{Handled};
    default: break;
    }
    // The bound comes first because isalnum is defined only for unsigned char values and EOF.
    if (ascii < 0x80 && std::isalnum(ascii)) return choose_by_letter(bar, static_cast<char>(ascii));
    return NotHandled;
}

void menu_enable_item(MenuBar* bar, int menu, int item) {
    if (!valid(bar, menu, item)) return;
    Menu& m = menu_at(bar, menu);
    MenuItem& it = m.items[item];
    it.enabled = 1;
    // Only the foreground changes, so a highlighted row keeps its background. This also recolours
    // the hot letter, which is why that is painted again next. The canvas alone is updated; an
    // open list shows it at its next redraw.
    canvas_set_attr(m.list->canvas, 2, item + 1, row_width(m), menu_palette[ITEM], ATTR_FOREGROUND);
    if (has_hot_letter(it))
        canvas_set_attr(m.list->canvas, 3 + it.hot_index, item + 1, 1, menu_palette[HOT], ATTR_FOREGROUND);
    // A menu left without any highlight takes it again, or Enter and the arrows would find nothing.
    if (m.current < 0) highlight(m, item);
}

void menu_disable_item(MenuBar* bar, int menu, int item) {
    if (!valid(bar, menu, item)) return;
    Menu& m = menu_at(bar, menu);
    m.items[item].enabled = 0;
    canvas_set_attr(m.list->canvas, 2, item + 1, row_width(m), menu_palette[ITEM_DISABLED], ATTR_WHOLE);
    if (m.current != item) return;
    // Cleared before looking for a new item, or highlight would take this row for the old one and
    // repaint its background. With nothing left enabled it stays -1.
    m.current = -1;
    int first = next_enabled(m, true, -1);
    if (first >= 0) highlight(m, first);
}

void menu_set_mark(MenuBar* bar, int menu, int item, int state, const char* text) {
    if (!valid(bar, menu, item)) return;
    Menu& m = menu_at(bar, menu);
    // Both words are three characters, so each fully covers the other.
    if (!text) text = state ? " on" : "off";
    int len = static_cast<int>(std::strlen(text));
    int w = m.list->canvas.width;
    // The text ends in the same column as the longest item. In Options, 24 wide, a mark starts at
    // 24 - 3 - 3 = 18 and takes the last three of the blanks that pad the Verify texts.
    canvas_text_at(m.list->canvas, w - 3 - len, item + 1, TEXT_AT_X, text);
    window_redraw(m.list.get());
}

namespace {
// Leaves hot_char at 0, as menu_add works it out from the text and the index.
constexpr MenuItem entry(const char* text, int hot_index, uint8_t hot_key = 0, uint8_t enabled = 1,
                         uint8_t toggle = 0) {
    MenuItem item;
    item.hot_index = static_cast<int16_t>(hot_index);
    item.hot_key = hot_key;
    item.enabled = enabled;
    item.toggle = toggle;
    item.text = text;
    return item;
}

constexpr MenuItem separator() { return entry("-", -1, 0, 0); }

// A table row names the index it must stand at, so that the tables and the
// item enums cannot drift apart.
struct Row {
    int16_t index;
    MenuItem item;
};

// Serves both Row and MenuRow, which share an index field. Taking the array by reference keeps its
// length N, so the check runs at compile time: with New and Load swapped, row 0 would hold 1 and
// the build would stop.
template <class R, size_t N>
constexpr bool in_order(const R (&rows)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (rows[i].index != static_cast<int16_t>(i)) return false;
    return true;
}

constexpr Row system_rows[] = {
    {ITEM_ABOUT, entry("About...", 0)},
    {SYSTEM_RULE, separator()},
    {ITEM_INFO, entry("Info...", 0)},
};
constexpr Row file_rows[] = {
    {ITEM_NEW, entry("New...", 0)},      {ITEM_LOAD, entry("Load...", 0)},
    {ITEM_SAVE, entry("Save", 0, 0, 0)}, {ITEM_SAVE_AS, entry("Save As...", 5, 0, 0)},
    {FILE_RULE_1, separator()},          {ITEM_DOS_SHELL, entry("DOS Shell", 0)},
    {FILE_RULE_2, separator()},          {ITEM_QUIT, entry("Quit     Alt+F4", 0, scan_alt_f(4))},
};
constexpr Row search_rows[] = {
    {ITEM_FIND_HEX, entry("Find Hex...", 5)},
    {ITEM_FIND_ASCII, entry("Find Ascii...", 5)},
    {ITEM_SEARCH_AGAIN, entry("Search Again    F3", 0, scan_f(3), 0)},
    {SEARCH_RULE, separator()},
    {ITEM_GO_TO, entry("Go To...", 0)},
};
// Each hot index picks a letter no other item of the menu uses, since choose_by_letter stops at
// the first match. Verify Save takes 9, its second 'v', because S belongs to Size.
constexpr Row options_rows[] = {
    {ITEM_SIZE, entry("Size...", 0)},
    {OPTIONS_RULE_1, separator()},
    {ITEM_VERIFY_LOAD, entry("Verify Load       ", 7, 0, 1, 1)},
    {ITEM_VERIFY_SAVE, entry("Verify Save       ", 9, 0, 1, 1)},
    {OPTIONS_RULE_2, separator()},
    {ITEM_IO_PORT, entry("I/O Port...", 0)},
    {ITEM_ENVIRONMENT, entry("Environment...", 0)},
    {OPTIONS_RULE_3, separator()},
    {ITEM_CARD, entry("Ins/Rmv Card    F9", 8, scan_f(9))},
    {ITEM_REFRESH, entry("Refresh        F10", 0, scan_f(10))},
    {ITEM_SCAN, entry("Scan...", 3)},
};
// Edit comes last, so the menus before it keep their places on the bar.
constexpr Row edit_rows[] = {
    {ITEM_UNDO, entry("Undo             F7", 0, scan_f(7))},
    {ITEM_REDO, entry("Redo             F8", 0, scan_f(8))},
    {EDIT_RULE_1, separator()},
    {ITEM_REPLACE_HEX, entry("Replace Hex...", 8)},
    {ITEM_REPLACE_ASCII, entry("Replace Ascii...", 8)},
    {EDIT_RULE_2, separator()},
    {ITEM_SEARCH_BACK, entry("Search Back Sht+F3", 7, scan_shift_f(3), 0)},
    {EDIT_RULE_3, separator()},
    {ITEM_MARK_START, entry("Mark Start       F5", 0, scan_f(5))},
    {ITEM_MARK_END, entry("Mark End     Sht+F5", 5, scan_shift_f(5))},
    {ITEM_FILL_MARK, entry("Fill Mark...", 0)},
    {ITEM_SAVE_MARK, entry("Save Mark...", 0)},
    {ITEM_CRC_MARK, entry("CRC-32 of Mark", 0)},
    {ITEM_COPY_MARK, entry("Copy Mark To...", 2)},
    {ITEM_CLEAR_MARK, entry("Clear Mark", 1)},
    {EDIT_RULE_4, separator()},
    {ITEM_COMPARE, entry("Compare File...", 9)},
    {ITEM_NEXT_DIFF, entry("Next Diff        F6", 0, scan_f(6))},
    {ITEM_PREV_DIFF, entry("Prev Diff    Sht+F6", 3, scan_shift_f(6))},
};
// The size test catches a missing or extra row, the order test a misplaced one.
static_assert(std::size(system_rows) == SYSTEM_ITEMS && in_order(system_rows));
static_assert(std::size(file_rows) == FILE_ITEMS && in_order(file_rows));
static_assert(std::size(search_rows) == SEARCH_ITEMS && in_order(search_rows));
static_assert(std::size(options_rows) == OPTIONS_ITEMS && in_order(options_rows));
static_assert(std::size(edit_rows) == EDIT_ITEMS && in_order(edit_rows));
static_assert(ITEM_SCAN == OPTIONS_ITEMS - 1, "Scan is left off by shortening its menu");

// The bar keeps pointers into these and menu_add writes to them, so each
// bar gets fresh copies of the constant rows.
MenuItem system_items[SYSTEM_ITEMS];
MenuItem file_items[FILE_ITEMS];
MenuItem search_items[SEARCH_ITEMS];
MenuItem options_items[OPTIONS_ITEMS];
MenuItem edit_items[EDIT_ITEMS];

// One menu of the program's bar: its constant rows and the writable table they are copied into.
struct MenuRow {
    int16_t index;
    const char* title;
    const Row* rows;
    int16_t count;
    MenuItem* items;
};
constexpr MenuRow menu_rows[] = {
    {MENU_SYSTEM, " \xF0 ", system_rows, SYSTEM_ITEMS, system_items},
    {MENU_FILE, " File ", file_rows, FILE_ITEMS, file_items},
    {MENU_SEARCH, " Search ", search_rows, SEARCH_ITEMS, search_items},
    {MENU_OPTIONS, " Options ", options_rows, OPTIONS_ITEMS, options_items},
    {MENU_EDIT, " Edit ", edit_rows, EDIT_ITEMS, edit_items},
};
static_assert(std::size(menu_rows) == MENU_COUNT && in_order(menu_rows), "menu_add numbers menus as added");
}  // namespace

MenuBar* main_menu_create(Window* window) {
    MenuBar* bar = menu_bar_create(window, 1, 1, 0);
    if (!bar) return nullptr;
    for (const MenuRow& menu : menu_rows) {
        // The copy also undoes what an earlier bar enabled or disabled, as those calls write to
        // the items.
        for (int i = 0; i < menu.count; ++i) menu.items[i] = menu.rows[i].item;
        int count = menu.count;
        // As the last index, ITEM_SCAN is also the number of rows before it: 10 keeps rows 0 to 9.
        // Calls naming the Scan item are then refused by valid.
        if (menu.index == MENU_OPTIONS && !scan_item_enabled) count = ITEM_SCAN;
        // Hot index 1 skips the space each title starts with, so " File " answers to F.
        menu_add(bar, menu.title, 1, count, menu.items);
    }
    // The marks need the Options list, so they follow the loop.
    menu_set_mark(bar, MENU_OPTIONS, ITEM_VERIFY_LOAD, verify_load, nullptr);
    menu_set_mark(bar, MENU_OPTIONS, ITEM_VERIFY_SAVE, verify_save, nullptr);
    // Set directly, since menu_select_menu would paint the title as current while the bar has no
    // focus.
    bar->current_menu = MENU_FILE;
    return bar;
}
