#pragma once
// The dialogs the menu commands run, in one table, and the file dialog's
// hooks into the shell.
#include <cstdint>

#include "dialogs/command_result.h"
#include "ui/window.h"

// The boxes and the set-up dialogs that change nothing the caller acts on
// return nothing; the others say what they did. Tests put their own in place.
struct CommandDialogs {
    void (*about_box)();
    void (*info_box)();
    CommandResult (*new_setup_dialog)();
    CommandResult (*load_setup_dialog)();
    CommandResult (*save_setup_dialog)();
    CommandResult (*save_range)();  // saves again with the last Save Setup
    void (*size_dialog)();
    CommandResult (*io_addresses_dialog)();
    void (*external_setup_dialog)();
};
extern CommandDialogs command_dialogs;

// The window title after a load or a save: a blank, the file's name from the
// second character on (written by the Load and Save As commands), and the blank
// the File menu appends.
constexpr int TITLE_TEXT = sizeof(Window::title);  // as much as a window title holds
extern char title_text[TITLE_TEXT];

// Gives the file dialog the Help window on F1 and its names their room.
void transfer_commands_install();
