#pragma once
// The " New Setup " dialog of File -> New...: the blank value and whether to
// fill memory with it.
#include <cstdint>

#include "dialogs/command_result.h"

// 1 when confirmed and memory filled, or confirmed without the fill; -1 when
// the fill was aborted or stopped by a verify error; 0 on Cancel or Esc.
CommandResult new_setup_dialog();
