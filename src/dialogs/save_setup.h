#pragma once
// The " Save Setup " dialog of File -> Save As...: range, byte swap and
// format, then the file dialog and the save.
#include <cstdint>

#include "dialogs/command_result.h"

// 1 when the file was saved; 0 on Cancel or Esc, when the file dialog was
// cancelled, or when the save failed or was aborted. The settings are stored
// once the range is valid, whatever the file dialog does.
CommandResult save_setup_dialog();
