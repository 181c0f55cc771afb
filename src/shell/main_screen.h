#pragma once
// The main window and its command loop, as far as the program has them: the
// window with the program's menu bar. File -> Quit (Alt+F4) quits, the Verify
// marks toggle, and every other command says that it is not available yet.
#include "shell/menu_bar.h"
#include "ui/window.h"

extern WindowPtr main_window;
extern MenuBar* main_menu;

// Builds the main window and opens it with the menu bar focused; false when
// memory runs out.
bool main_screen_open();
// Runs the command loop until the user quits.
void main_screen_run();
void main_screen_close();

// The message of a command that does not exist yet.
void command_not_available();
