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
