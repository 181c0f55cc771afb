#include "shell/main_screen.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialogs/file_dialog.h"
#include "dialogs/hex_entry.h"
#include "dialogs/replace_dialog.h"
#include "dialogs/scan_dialog.h"
#include "dialogs/search_dialogs.h"
#include "dialogs/view_edit.h"
#include "hardware/journal.h"
#include "hardware/memory.h"
#include "hardware/registers.h"
#include "platform/display/screen.h"
#include "platform/keys/keyboard.h"
#include "platform/system/crc.h"
#include "platform/system/file.h"
#include "platform/system/heap.h"
#include "platform/system/path.h"
#include "platform/system/program.h"
#include "shell/commands.h"
#include "shell/environment.h"
#include "shell/help.h"
#include "shell/status.h"
#include "state/hex.h"
#include "state/settings.h"
#include "state/transfer_request.h"
#include "transfer/differences.h"
#include "transfer/fill.h"
#include "transfer/load.h"
#include "transfer/range_ops.h"
#include "transfer/transfer_files.h"
#include "ui/control.h"
#include "view/search.h"

WindowPtr main_window;
MenuBar* main_menu = nullptr;
ListBox* view = nullptr;
StaticText* size_field = nullptr;
StaticText* width_field = nullptr;
StaticText* in_gbit_field = nullptr;
StaticText* in_user_field = nullptr;
CheckBox* out_reset_toggle = nullptr;
CheckBox* out_gbit_toggle = nullptr;
CheckBox* out_user_toggle = nullptr;

namespace {

constexpr const char* PRODUCT_TITLE = " Talox ";
constexpr uint8_t VERTICAL_BAR = 0xB3;

// Sounds the bell when the command it spans changed the heap.
class HeapWatch {
public:
    HeapWatch() : before_(heap_in_use()) {}
    ~HeapWatch() {
        if (heap_in_use() != before_) speaker_beep();
    }
    HeapWatch(const HeapWatch&) = delete;
    HeapWatch& operator=(const HeapWatch&) = delete;

private:
    size_t before_;
};

// The rows of the window: the View/Edit takes what the screen has beyond 25
// rows; at 24 the blank row under the panels goes.
constexpr int PANEL_ROW = 21;  // on a screen of 25 rows
int panel_row(int rows) { return rows > 24 ? rows - 4 : rows - 3; }

// Shown in the bottom frame while memory holds changes not saved to a file.
constexpr const char* NOT_SAVED = " Not saved ";
constexpr int NOT_SAVED_COLUMN = 3;
int16_t not_saved_shown = -1;

// The panels first: the In: panel holds the GBit: and User: labels.
void paint_panels(Window* w, int y) {
    Canvas& c = w->canvas;
    const uint8_t label = scheme_table[SCHEME_MESSAGE][3];
    const uint8_t panel = scheme_table[SCHEME_STATUS][3];
    canvas_set_attr_rows(c, 33, y, 26, 2, panel);
    canvas_set_attr_rows(c, 64, y, 13, 2, panel);
    // Separates the Reset toggle from the GBit and User toggles.
    canvas_fill_cells(c, 46, y, 1, VERTICAL_BAR, panel);
    canvas_fill_cells(c, 46, y + 1, 1, VERTICAL_BAR, panel);
    canvas_text_attr_at(c, 5, y, label, TEXT_AT_X, "Size:");
    canvas_text_attr_at(c, 4, y + 1, label, TEXT_AT_X, "Width:");
    canvas_text_attr_at(c, 29, y, label, TEXT_AT_X, "Out:");
    canvas_text_attr_at(c, 61, y, label, TEXT_AT_X, "In:");
    canvas_text_attr_at(c, 65, y, label, TEXT_AT_X, "GBit:");
    canvas_text_attr_at(c, 65, y + 1, label, TEXT_AT_X, "User:");
}

// The bottom frame says whether memory holds changes not saved to a file.
void paint_not_saved(Window* w) {
    Canvas& c = w->canvas;
    const int bottom = c.height - 1;
    const int n = static_cast<int>(std::strlen(NOT_SAVED));
    const uint8_t* slots = scheme_table[w->scheme];
    if (memory_modified)
        canvas_text_attr_at(c, NOT_SAVED_COLUMN, bottom, slots[2], TEXT_AT_X, NOT_SAVED);
    else
        canvas_fill_cells(c, NOT_SAVED_COLUMN, bottom, n, frame_chars[w->frame_style][5], slots[1]);
    not_saved_shown = memory_modified;
}

void show_not_saved() {
    Window* w = main_window.get();
    if (!w || not_saved_shown == memory_modified) return;
    paint_not_saved(w);
    if (!w->shown) return;
    const int row = w->y + w->canvas.height - 1;
    const int n = static_cast<int>(std::strlen(NOT_SAVED));
    const int left = w->x + NOT_SAVED_COLUMN;
    screen_put(left, row, left + n - 1, row, &w->canvas.at(NOT_SAVED_COLUMN, w->canvas.height - 1));
}

// The window at the screen's height: the View/Edit keeps the byte under its
// cursor, the panels follow the bottom.
void main_layout(Window* w) {
    window_resize(w, 80, screen_rows);
    w->x = w->y = 1;
    const int y = panel_row(screen_rows);
    paint_panels(w, y);
    paint_not_saved(w);
    for (StaticText* field : {size_field, in_gbit_field}) field->y = static_cast<int16_t>(y);
    for (StaticText* field : {width_field, in_user_field}) field->y = static_cast<int16_t>(y + 1);
    out_reset_toggle->y = out_gbit_toggle->y = static_cast<int16_t>(y);
    out_user_toggle->y = static_cast<int16_t>(y + 1);
    list_box_resize(view, y - 1 - VIEW_Y);
}

// After each key the main window takes: help, and the Not saved mark kept current.
void main_key_hook(Window* w, int16_t ascii, int16_t scan) {
    help_hook(w, ascii, scan);
    show_not_saved();
}

CheckBox* toggle_create(int x, int y, const char* label, Window* w) {
    return check_box_create(
        {.x = x, .y = y, .label = label, .hot_index = 0, .style = TOGGLE_STYLE, .off_text = "high", .on_text = "low "},
        w);
}

bool build(Window* w) {
    view = view_edit_create(w);
    const uint8_t status = scheme_table[w->scheme][1];
    const uint8_t input = scheme_table[SCHEME_PROGRESS][3];
    size_field = static_text_create(11, PANEL_ROW, 17, 1, status, w);
    width_field = static_text_create(11, PANEL_ROW + 1, 11, 1, status, w);
    in_gbit_field = static_text_create(71, PANEL_ROW, 5, 1, input, w);
    in_user_field = static_text_create(71, PANEL_ROW + 1, 5, 1, input, w);
    out_reset_toggle = toggle_create(34, PANEL_ROW, "Reset: ", w);
    out_gbit_toggle = toggle_create(48, PANEL_ROW, "GBit: ", w);
    out_user_toggle = toggle_create(48, PANEL_ROW + 1, "User: ", w);
    main_menu = main_menu_create(w);
    return view && size_field && width_field && in_gbit_field && in_user_field && out_reset_toggle && out_gbit_toggle &&
           out_user_toggle && main_menu;
}

void focus_view() {
    Window* w = main_window.get();
    const int16_t cur = window_focused_control(w);
    if (cur == CONTROL_VIEW) return;
    if (cur >= 0) window_unfocus_control(w, cur);
    window_focus_control(w, CONTROL_VIEW);
}

void write_back() {
    if (dirty_low || dirty_high) pages_flush();
}

void set_title(const char* text) {
    window_set_title(main_window.get(), text);
    window_put_title_row(main_window.get());
}

// The name the file dialog left in title_text, with a blank on each side.
void set_file_title() {
    const std::string title = std::string(title_text) + " ";
    set_title(title.c_str());
}

// The "File not saved." question before a command that replaces memory or
// ends the program: 1 OK, 2 No, 0 Cancel, -1 Escape.
Answer ask_save(const char* question) { return message_box("File not saved.", question, BUTTONS_OK_NO_CANCEL); }

// Before New and Load: OK offers the Save Setup dialog; false when the user
// cancelled the command (Escape goes on like No).
bool save_before(const char* question) {
    if (!memory_modified) return true;
    const Answer answer = ask_save(question);
    if (answer == ANSWER_CANCEL) return false;
    if (answer == ANSWER_OK) command_dialogs.save_setup_dialog();
    return true;
}

// What New and Load leave behind; file_title: the title names the loaded file.
void after_replace(CommandResult r, int16_t modified_when_done, bool file_title) {
    if (r == CommandResult::Nothing) return;
    view_rebuild();
    menu_disable_item(main_menu, MENU_FILE, ITEM_SAVE);
    if (r == CommandResult::Done) {
        menu_enable_item(main_menu, MENU_FILE, ITEM_SAVE_AS);
        if (file_title)
            set_file_title();
        else
            set_title(PRODUCT_TITLE);
        memory_modified = modified_when_done;
        return;
    }
    // Aborted or failed while writing memory: nothing of it is worth saving.
    menu_disable_item(main_menu, MENU_FILE, ITEM_SAVE_AS);
    set_title(PRODUCT_TITLE);
    memory_modified = 0;
}

// True when the user may leave. A cancelled or failed save keeps the program
// running: the user asked to keep the work, and it was not kept.
bool may_quit() {
    write_back();
    if (!memory_modified) return true;
    const Answer answer = ask_save("Save before quitting?");
    if (answer == ANSWER_NO) return true;
    if (answer != ANSWER_OK) return false;
    return command_dialogs.save_setup_dialog() == CommandResult::Done;
}

// The terminal goes back to the user's screen for the shell; the display
// repaints the program's screen when it takes the terminal again.
void dos_shell() { shell_run("Type exit to return to Talox..."); }

// True to quit.
bool file_menu(int16_t item) {
    switch (item) {
    case ITEM_NEW:
        write_back();
        if (save_before("Save before clearing?")) {
            CommandResult r = CommandResult::Nothing;
            {
                JournalStep step("New");
                r = command_dialogs.new_setup_dialog();
            }
            after_replace(r, 1, false);
        }
        return false;
    case ITEM_LOAD:
        write_back();
        if (save_before("Save before loading?")) {
            CommandResult r = CommandResult::Nothing;
            {
                JournalStep step("Load");
                r = command_dialogs.load_setup_dialog();
            }
            after_replace(r, 0, true);
        }
        return false;
    case ITEM_SAVE:
        write_back();
        if (command_dialogs.save_range() == CommandResult::Done) memory_modified = 0;
        return false;
    case ITEM_SAVE_AS:
        write_back();
        if (command_dialogs.save_setup_dialog() == CommandResult::Done) {
            menu_enable_item(main_menu, MENU_FILE, ITEM_SAVE);
            set_file_title();
            memory_modified = 0;
        }
        return false;
    case ITEM_DOS_SHELL: dos_shell(); return false;
    case ITEM_QUIT: return may_quit();
    default: return false;
    }
}

void about_menu(int16_t item) {
    if (item == ITEM_ABOUT) command_dialogs.about_box();
    if (item == ITEM_INFO) command_dialogs.info_box();
}

// Search Again and Search Back follow each other.
void search_again_items() {
    if (search_found == 1) {
        menu_enable_item(main_menu, MENU_SEARCH, ITEM_SEARCH_AGAIN);
        menu_enable_item(main_menu, MENU_EDIT, ITEM_SEARCH_BACK);
    } else {
        menu_disable_item(main_menu, MENU_SEARCH, ITEM_SEARCH_AGAIN);
        menu_disable_item(main_menu, MENU_EDIT, ITEM_SEARCH_BACK);
    }
}

// A match or a Go To address is selected in the View/Edit: the list is
// redrawn when selecting did not scroll it, since the search may have moved
// the pages or switched the edited side.
void search_menu(int16_t item) {
    const int32_t record = search_command(view, item);
    search_again_items();
    if (record < 0) return;
    if (list_box_select(view, record) == 0)
        view_redraw();
    else
        view_place_cursor(view);
}

std::string address_range(uint32_t first, uint32_t last) {
    char from[9];
    char to[9];
    u32_to_hex(first, from, 8);
    u32_to_hex(last, to, 8);
    return std::string(from) + "h-" + to + "h";
}

// Undo (or Redo) of the newest step, after the view's edits are written back
// as a step of their own. What cannot be done whole is told, not begun.
void undo_redo(bool redo) {
    write_back();
    if (!journal_active()) {
        message_box("Undo is not available: no temporary", "file could be made in the temporary directory.",
                    BUTTONS_OK);
        return;
    }
    const char* name = redo ? journal_redo_name() : journal_undo_name();
    const UndoCheck check = redo ? journal_redo_check() : journal_undo_check();
    const std::string verb = redo ? "redo" : "undo";
    if (!name) {
        message_box(("Nothing to " + verb + ".").c_str(), nullptr, BUTTONS_OK);
        return;
    }
    const std::string what = "Cannot " + verb + " " + name + ":";
    if (check.dropped) {
        message_box(what.c_str(), "its journal was dropped to keep within the bound.", BUTTONS_OK);
        return;
    }
    if (check.setup_changed) {
        message_box(what.c_str(), "memory has been set up differently since.", BUTTONS_OK);
        return;
    }
    if (check.target_may_have_written) {
        const std::string line = (redo ? "Redo " : "Undo ") + std::string(name) + " writes over RAM at " +
                                 address_range(check.first_address, check.last_address) + ",";
        if (message_box(line.c_str(), "which the target may have written since. Go on?", BUTTONS_OK_CANCEL) !=
            ANSWER_OK)
            return;
    }
    uint32_t failed = 0;
    const int16_t r = redo ? journal_redo(verify_load != 0, &failed) : journal_undo(verify_load != 0, &failed);
    pages_load(view_block);
    view_redraw();
    if (r < 0) {
        const std::string error = address_text(redo ? " Redo error at " : " Undo error at ", failed);
        message_box(error.c_str(), nullptr, BUTTONS_OK);
    }
    memory_modified = 1;
}

uint32_t memory_size() { return memory_kb * 1024u; }

// There is a mark, inside memory: one made in a scope wider than memory may
// reach past it, where nothing is written or read.
bool mark_inside_memory() {
    if (!view_mark.set) {
        message_box("There is no mark: F5 marks its start,", "Shift+F5 its end, or drag the mouse over it.",
                    BUTTONS_OK);
        return false;
    }
    if (view_mark.last < memory_size()) return true;
    message_box("The mark passes the end of memory.", address_text("Memory ends at ", memory_size() - 1).c_str(),
                BUTTONS_OK);
    return false;
}

uint32_t mark_length() { return view_mark.last - view_mark.first + 1; }

// After a command wrote memory behind the view pages.
void memory_written() {
    memory_modified = 1;
    pages_load(view_block);
    view_redraw();
}

void fill_mark() {
    write_back();
    if (!mark_inside_memory()) return;
    uint32_t value = blank_value;
    if (!hex_entry_dialog(" Fill Mark ", "Value (Hex):", 2, 0xFF, value)) return;
    {
        JournalStep step("Fill");
        fill_memory({view_mark.first, mark_length(), static_cast<uint8_t>(value), verify_load != 0, memory_kb});
    }
    memory_written();
}

void save_mark() {
    write_back();
    if (!mark_inside_memory()) return;
    save_from = view_mark.first;
    save_to = view_mark.last;
    file_menu(ITEM_SAVE_AS);
}

void crc_mark() {
    write_back();
    if (!mark_inside_memory()) return;
    std::string error;
    if (!crc32_ready(error)) {
        message_box("CRC-32 is not available:", error.c_str(), BUTTONS_OK);
        return;
    }
    char crc[9];
    u32_to_hex(memory_crc(view_mark.first, view_mark.last), crc, 1);
    const std::string line = "CRC-32 of " + address_range(view_mark.first, view_mark.last) + ":";
    message_box(line.c_str(), crc, BUTTONS_OK);
}

void copy_mark() {
    write_back();
    if (!mark_inside_memory()) return;
    const uint32_t length = mark_length();
    uint32_t to = view_mark.first;
    if (!hex_entry_dialog(" Copy Mark To ", "Address (Hex):", 8, memory_size() - length, to)) return;
    uint32_t failed = 0;
    bool copied = false;
    {
        JournalStep step("Copy");
        copied = memory_copy(view_mark.first, length, to, verify_load != 0, &failed);
    }
    memory_written();
    if (!copied) message_box(address_text(" Copy error at ", failed).c_str(), nullptr, BUTTONS_OK);
}

// Compares memory with what loading a file (as Load Setup is set) would give, and shows the differences.
void compare_file() {
    write_back();
    std::string path = last_path();
    std::string name;
    if (file_dialog(path, FILE_LOAD, name) != FILE_CHOSEN) return;
    const LoadRequest request = load_request_from_settings(path);
    if (request.start >= memory_size()) {
        message_box("Load address out of range.", nullptr, BUTTONS_OK);
        return;
    }
    view_differences().clear();
    {
        LoadImage image;
        if (load_image_open(request, image) &&
            !differences_compute(image, request.start, memory_size(), view_differences()))
            message_box("Unable to read:", path.c_str(), BUTTONS_OK);
    }
    pages_load(view_block);
    view_redraw();
    if (!view_differences().active()) return;
    if (view_differences().runs == 0) {
        message_box("No bytes differ.", nullptr, BUTTONS_OK);
        return;
    }
    const std::string line = std::to_string(view_differences().bytes) + " bytes differ in " +
                             std::to_string(view_differences().runs) + " runs.";
    message_box(line.c_str(), nullptr, BUTTONS_OK);
    const int64_t first =
        view_differences().differs(request.start) ? request.start : view_differences().next_run(request.start);
    if (first >= 0) view_go_to(view, static_cast<uint32_t>(first));
}

void step_difference(bool forward) {
    if (!view_differences().active()) {
        message_box("No file has been compared:", "Edit -> Compare File shows the differences.", BUTTONS_OK);
        return;
    }
    const uint32_t at = view_cursor_address(view);
    const int64_t next = forward ? view_differences().next_run(at) : view_differences().previous_run(at);
    if (next < 0) {
        message_box(forward ? "No difference after the cursor." : "No difference before the cursor.", nullptr,
                    BUTTONS_OK);
        return;
    }
    view_go_to(view, static_cast<uint32_t>(next));
}

void edit_menu(int16_t item) {
    switch (item) {
    case ITEM_MARK_START: view_mark_start(view); break;
    case ITEM_MARK_END: view_mark_end(view); break;
    case ITEM_FILL_MARK: fill_mark(); break;
    case ITEM_SAVE_MARK: save_mark(); break;
    case ITEM_CRC_MARK: crc_mark(); break;
    case ITEM_COPY_MARK: copy_mark(); break;
    case ITEM_CLEAR_MARK:
        view_mark = {};
        view_redraw();
        break;
    case ITEM_COMPARE: compare_file(); break;
    case ITEM_NEXT_DIFF: step_difference(true); break;
    case ITEM_PREV_DIFF: step_difference(false); break;
    case ITEM_UNDO: undo_redo(false); break;
    case ITEM_REDO: undo_redo(true); break;
    case ITEM_REPLACE_HEX:
    case ITEM_REPLACE_ASCII:
        write_back();
        if (replace_dialog(view, item == ITEM_REPLACE_HEX ? SEARCH_KIND_HEX : SEARCH_KIND_TEXT) > 0)
            memory_modified = 1;
        view_redraw();
        search_again_items();
        break;
    case ITEM_SEARCH_BACK: search_menu(SEARCH_AGAIN_BACK); break;
    default: break;
    }
}

void toggle_verify(int16_t item) {
    int16_t& flag = item == ITEM_VERIFY_LOAD ? verify_load : verify_save;
    flag = static_cast<int16_t>(1 - flag);
    if (item == ITEM_VERIFY_SAVE) verify_flag_set(flag != 0);
    menu_set_mark(main_menu, MENU_OPTIONS, item, flag, nullptr);
}

void insert_remove_card() {
    if (memory_present(0)) {
        pages_flush();
        cards_power(CARDS_FOR_CHANGE, SETTLE_WAIT);
    } else {
        cards_power(CARDS_FOR_CHANGE, SETTLE_NO_WAIT);
    }
    message_box("Insert/remove card. NOTE: Insert card with", "front (w/battery) facing Target Connectors.",
                BUTTONS_OK);
    cards_power(CARDS_FOR_USE, SETTLE_WAIT);
    pages_load(view_block);
    view_redraw();
}

void environment() {
    switch (environment_dialog(view_show_all_chars(view))) {
    case ENV_SWAP_CHANGED:
        view_show_all_chars(view) = show_all_chars;
        view_edit_refresh(view);
        break;
    case ENV_APPLIED:
        view_show_all_chars(view) = show_all_chars;
        view_redraw();
        break;
    case ENV_SCOPE_CHANGED: view_rebuild(); break;
    default: break;
    }
}

// True to keep the menu open.
bool options_menu(int16_t item, int16_t code) {
    switch (item) {
    case ITEM_SIZE:
        command_dialogs.size_dialog();
        view_rebuild();
        status_refresh();
        return false;
    case ITEM_VERIFY_LOAD:
    case ITEM_VERIFY_SAVE: toggle_verify(item); return code == MENU_TOGGLED;
    case ITEM_IO_PORT:
        if (command_dialogs.io_addresses_dialog() == CommandResult::Done) {
            view_rebuild();
            // The configured size is now shared by another number of units.
            status_refresh();
        }
        return false;
    case ITEM_ENVIRONMENT: environment(); return false;
    case ITEM_CARD: insert_remove_card(); return false;
    case ITEM_REFRESH: view_edit_refresh(view); return false;
    case ITEM_SCAN: scan_dialog(); return false;
    default: return false;
    }
}

// A menu bar result; true to quit.
bool menu_command(const DialogResult& r) {
    if (r.code == -1) {
        focus_view();
        return false;
    }
    bool keep = false;
    switch (r.item) {
    case MENU_SYSTEM: about_menu(r.menu_entry); break;
    case MENU_FILE: {
        HeapWatch watch;
        if (file_menu(r.menu_entry)) return true;
        break;
    }
    case MENU_SEARCH: {
        HeapWatch watch;
        search_menu(r.menu_entry);
        break;
    }
    case MENU_OPTIONS: {
        HeapWatch watch;
        keep = options_menu(r.menu_entry, r.code);
        break;
    }
    case MENU_EDIT: {
        // The differences found are kept after the command, on the heap.
        if (r.menu_entry == ITEM_COMPARE) {
            edit_menu(r.menu_entry);
            break;
        }
        HeapWatch watch;
        edit_menu(r.menu_entry);
        break;
    }
    default: break;
    }
    if (!keep) focus_view();
    return false;
}

// Flips an Out: line of unit 0; the toggle keeps the focus.
void toggle_line(void (*set)(int16_t, int), const int16_t* shadow, CheckBox* toggle) {
    set(static_cast<int16_t>(1 - shadow[0]), 0);
    check_box_set(toggle, shadow[0]);
}

// The journal's bound: TALOX_UNDO_MB megabytes, the default when unset or not a number.
uint64_t journal_bound() {
    const std::string text = env_get("TALOX_UNDO_MB");
    char* end = nullptr;
    const unsigned long long mb = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || mb == 0 || mb > 65536) return JOURNAL_DEFAULT_BYTES;
    return mb * 1024 * 1024;
}

}  // namespace

bool main_screen_open() {
    status_reset();
    // The bell after a command means memory left behind, not a Find text kept.
    search_histories_reserve();
    journal_open(journal_bound());
    main_window =
        window_create({0, 0, 80, screen_rows}, {.frame = FRAME_DOUBLE, .scheme = SCHEME_MAIN, .save_under = true},
                      PRODUCT_TITLE, main_key_hook);
    if (!main_window) return false;
    Window* w = main_window.get();
    if (!build(w)) {
        main_screen_close();
        return false;
    }
    // Room for the tallest screen: a resize during a command then changes
    // nothing on the heap, where the bell after a command looks.
    w->canvas.cells.reserve(80 * SCREEN_MAX_ROWS);
    w->save_under.reserve(80 * SCREEN_MAX_ROWS);
    view->canvas.cells.reserve(static_cast<size_t>(view->canvas.width) * SCREEN_MAX_ROWS);
    w->layout = main_layout;
    not_saved_shown = -1;
    main_layout(w);
    list_box_show_from(view, 0);
    w->focus_index = CONTROL_MENU;
    status_refresh();
    check_box_set(out_reset_toggle, target_lines().reset[0]);
    check_box_set(out_gbit_toggle, target_lines().gbit[0]);
    check_box_set(out_user_toggle, target_lines().user[0]);
    window_open(w);
    window_activate(w);
    tick_handler_set(timer_tick_handler);
    return true;
}

void main_screen_run() {
    bool quit = false;
    while (!quit) {
        const DialogResult r = dialog_run(main_window.get());
        show_not_saved();
        switch (r.control) {
        case CONTROL_VIEW:
            if (r.code == 1) pages_flush();
            break;
        case CONTROL_OUT_RESET: toggle_line(set_reset_out, target_lines().reset, out_reset_toggle); break;
        case CONTROL_OUT_GBIT: toggle_line(set_gbit_out, target_lines().gbit, out_gbit_toggle); break;
        case CONTROL_OUT_USER: toggle_line(set_user_out, target_lines().user, out_user_toggle); break;
        case CONTROL_MENU:
            command_busy = 1;
            quit = menu_command(r);
            break;
        default: break;
        }
        command_busy = 0;
        show_not_saved();
    }
}

void main_screen_close() {
    journal_close();
    tick_handler_set(nullptr);
    main_menu = nullptr;
    view = nullptr;
    size_field = width_field = in_gbit_field = in_user_field = nullptr;
    out_reset_toggle = out_gbit_toggle = out_user_toggle = nullptr;
    window_destroy(main_window);
}

void view_rebuild() {
    view_edit_rebuild(view);
    menu_disable_item(main_menu, MENU_SEARCH, ITEM_SEARCH_AGAIN);
    menu_disable_item(main_menu, MENU_EDIT, ITEM_SEARCH_BACK);
}

void view_redraw() {
    list_box_show_from(view, view->top);
    view_place_cursor(view);
}
