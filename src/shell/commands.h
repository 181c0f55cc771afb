#pragma once
// The dialogs the menu commands run, in one table, and the file dialog's
// hooks into the shell.
#include <cstdint>

#include "ui/window.h"

// Each returns its result: 1 done, 0 cancelled or nothing done, -1 aborted
// after memory was partly written. Tests put their own in its place.
struct CommandDialogs {
    int16_t (*about_box)();
    int16_t (*info_box)();
    int16_t (*new_setup_dialog)();
    int16_t (*load_setup_dialog)();
    int16_t (*save_setup_dialog)();
    int16_t (*save_range)();  // saves again with the last Save Setup
    int16_t (*size_dialog)();
    int16_t (*io_addresses_dialog)();
    int16_t (*external_setup_dialog)();
};
extern CommandDialogs command_dialogs;

// The window title after a load or a save: a blank, the file's name from the
// second character on (written by the Load and Save As commands), and the blank
// the File menu appends.
constexpr int TITLE_TEXT = sizeof(Window::title);  // as much as a window title holds
extern char title_text[TITLE_TEXT];

// Gives the file dialog the Help window on F1 and its names their room.
void transfer_commands_install();
