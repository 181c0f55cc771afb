#pragma once
// The " Load Setup " dialog of File -> Load...: load address, blank fill,
// byte swap, format and split, then the file dialog and the load.
#include <cstdint>

#include "dialogs/command_result.h"

// The load's result (1, 0 or -1) when a file was chosen; 0 without a memory
// card, on Cancel or Esc, or when the file dialog was cancelled. The settings
// are stored once the address is valid, whatever the file dialog does.
CommandResult load_setup_dialog();

// The dialog's settings without the window, with its checks and messages:
// false (after saying why) when refused.
// Unit 0 has a memory card ("Memory card not found." otherwise).
bool load_setup_cards();
// Auto-Split shares the data between two or four units.
bool split_set(bool auto_split);
// The File Format group: External only with a load program that can be run.
bool file_format_set(int16_t format);
