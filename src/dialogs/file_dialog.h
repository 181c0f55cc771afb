#pragma once
// The file dialog: the file to load is picked, or the file to save named, in
// a listing of the current directory. Moving between places and directories
// changes the program's current directory, which stays changed afterwards.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/window.h"

enum FileMode : int16_t { FILE_LOAD = 0, FILE_SAVE = 1 };
enum FileChoice : int16_t { FILE_CANCELLED = -1, FILE_CHOSEN = 0 };

// The name alone of the file last chosen, for the main window's title.
extern std::string display_name;

// The full path of the file last chosen, which file_path also holds when it
// fits there; file_path before the first choice or once it was changed since.
std::string last_path();
void last_path_set(const std::string& path);

// Gives the names kept between dialogs room for the longest path and name at
// once, so that a later choice leaves the heap as it was.
void file_names_reserve();

// The key hook of the dialog's window (Help on F1), handed down by the caller
// that owns the Help window; none by default.
void file_dialog_help_set(KeyHook hook);

// path: on entry the previous path, whose directory and extension give the
// first listing; when a file is chosen, its full path. name: then the file's
// name alone. In Save mode an existing file is replaced only after the user agreed.
FileChoice file_dialog(std::string& path, FileMode mode, std::string& name);

// A window title naming a file: the name between blanks, cut at a character
// with "..." so that the whole title takes at most width cells.
std::string file_title(const std::string& name, size_t width);
