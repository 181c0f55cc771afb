#pragma once
// The " Environment " dialog: how emulation memory is shown and how the
// target's reset line is handled while the host reaches the memory.
#include <cstdint>

// What the dialog applied, for the caller to redraw, reload or rebuild the View/Edit.
enum EnvironmentResult : int16_t {
    ENV_NOTHING = 0,        // Cancel or Escape
    ENV_SWAP_CHANGED = 2,   // "Swap Adjacent Bytes" changed
    ENV_APPLIED = 3,        // nothing that needs more than a redraw
    ENV_SCOPE_CHANGED = 4,  // "ROM Addressable Range Only" changed (wins over a swap change)
};

// view_all_chars: the mode the View/Edit shows its ASCII column in now. The
// " External " button runs the External Setup dialog of command_dialogs.
EnvironmentResult environment_dialog(int16_t view_all_chars);
