#pragma once
// The main window and its command loop: the View/Edit over the view pages,
// the Size and Width status, the Out: toggles and In: fields of unit 0, the
// menu bar, and what each menu command does.
#include <cstdint>

#include "shell/menu_bar.h"
#include "ui/list_box.h"
#include "ui/message_box.h"
#include "ui/options.h"
#include "ui/window.h"

// The main window's controls, in creation order: the index dialog_run reports.
enum MainControl : int16_t {
    CONTROL_VIEW = 0,
    CONTROL_SIZE = 1,
    CONTROL_WIDTH = 2,
    CONTROL_IN_GBIT = 3,
    CONTROL_IN_USER = 4,
    CONTROL_OUT_RESET = 5,
    CONTROL_OUT_GBIT = 6,
    CONTROL_OUT_USER = 7,
    CONTROL_MENU = 8,
};

extern WindowPtr main_window;
extern MenuBar* main_menu;
extern ListBox* view;
extern StaticText* size_field;
extern StaticText* width_field;
extern StaticText* in_gbit_field;
extern StaticText* in_user_field;
extern CheckBox* out_reset_toggle;
extern CheckBox* out_gbit_toggle;
extern CheckBox* out_user_toggle;

// The window title after a load or a save: a blank, the file's name from the
// second character on (written by whoever ran the file dialog), and the blank
// the File menu appends.
constexpr int TITLE_TEXT = sizeof(Window::title);  // as much as a window title holds
extern char title_text[TITLE_TEXT];

// The dialogs the menu commands run. Each returns its result (1 done, 0
// cancelled or nothing done, -1 aborted after memory was partly written). An
// empty entry is a dialog the program does not have yet: its command says so
// and counts as nothing done.
struct CommandDialogs {
    int16_t (*about_box)() = nullptr;
    int16_t (*info_box)() = nullptr;
    int16_t (*new_setup_dialog)() = nullptr;
    int16_t (*load_setup_dialog)() = nullptr;
    int16_t (*save_setup_dialog)() = nullptr;
    int16_t (*save_range)() = nullptr;  // saves again with the last Save Setup
    int16_t (*size_dialog)() = nullptr;
    int16_t (*io_addresses_dialog)() = nullptr;
    int16_t (*external_setup_dialog)() = nullptr;
};
extern CommandDialogs command_dialogs;

// Runs one of the entries above; an empty one shows "This command is not
// available yet." and returns 0.
int16_t command_dialog_run(int16_t (*dialog)());
void command_not_available();

// Builds the main window with its controls and the menu bar focused on
// " File ", and opens it; false when memory runs out.
bool main_screen_open();
// Runs the command loop until the user quits.
void main_screen_run();
void main_screen_close();

// After a change of the memory configuration, a New or a Load: the scope is
// recomputed, edits not yet written back are dropped, the View/Edit starts
// again at address 0 and "Search Again" is disabled.
void view_rebuild();
// The View/Edit redrawn from its current top record.
void view_redraw();
