#include "shell/transfer_commands.h"

#include <cstdio>
#include <string>

#include "dialogs/external_setup.h"
#include "dialogs/file_dialog.h"
#include "dialogs/load_setup.h"
#include "dialogs/new_setup.h"
#include "dialogs/save_setup.h"
#include "shell/help.h"
#include "shell/main_screen.h"
#include "transfer/save.h"

namespace {

// After a load or save: title_text names the file as the window title can
// hold it; the File menu adds the closing blank.
int16_t titled(int16_t result) {
    if (result > 0) {
        std::string title = file_title(display_name, WINDOW_TITLE_CELLS);
        title.pop_back();
        std::snprintf(title_text, sizeof title_text, "%s", title.c_str());
    }
    return result;
}

int16_t load_command() { return titled(load_setup_dialog()); }
// File -> Save: the file of the last Save As, whatever the length of its path.
int16_t save_command() { return save_range(last_path()); }
int16_t save_as_command() { return titled(save_setup_dialog()); }

int16_t external_command() {
    external_setup_dialog();
    return 0;
}

}  // namespace

void transfer_commands_install() {
    command_dialogs.new_setup_dialog = new_setup_dialog;
    command_dialogs.load_setup_dialog = load_command;
    command_dialogs.save_setup_dialog = save_as_command;
    command_dialogs.save_range = save_command;
    command_dialogs.external_setup_dialog = external_command;
    file_dialog_help_set(help_hook);
    // Before any command: the bell after one means memory left behind, not a file name kept.
    file_names_reserve();
}
