#include "shell/commands.h"

#include <cstdio>
#include <string>

#include "dialogs/about_box.h"
#include "dialogs/external_setup.h"
#include "dialogs/file_dialog.h"
#include "dialogs/io_addresses_dialog.h"
#include "dialogs/load_setup.h"
#include "dialogs/new_setup.h"
#include "dialogs/save_setup.h"
#include "dialogs/size_dialog.h"
#include "shell/help.h"
#include "state/transfer_request.h"
#include "transfer/save.h"
#include "ui/window.h"

namespace {

// The Size command's caller rebuilds whatever the dialog did.
void size_command() { size_dialog(); }

// After a load or save: title_text names the file as the window title can
// hold it; the File menu adds the closing blank.
CommandResult titled(CommandResult result) {
    if (result == CommandResult::Done) {
        std::string title = file_title(display_name, WINDOW_TITLE_CELLS);
        title.pop_back();
        std::snprintf(title_text, sizeof title_text, "%s", title.c_str());
    }
    return result;
}

CommandResult load_command() { return titled(load_setup_dialog()); }
// File -> Save: the file of the last Save As, whatever the length of its path.
CommandResult save_command() {
    return save_range(save_request_from_settings(last_path())) == SaveResult::Saved ? CommandResult::Done
                                                                                   : CommandResult::Nothing;
}
CommandResult save_as_command() { return titled(save_setup_dialog()); }

}  // namespace

char title_text[TITLE_TEXT] = " 12345678.123 ";

CommandDialogs command_dialogs = {
    .about_box = about_box,
    .info_box = info_box,
    .new_setup_dialog = new_setup_dialog,
    .load_setup_dialog = load_command,
    .save_setup_dialog = save_as_command,
    .save_range = save_command,
    .size_dialog = size_command,
    .io_addresses_dialog = io_addresses_dialog,
    .external_setup_dialog = external_setup_dialog,
};

void transfer_commands_install() {
    file_dialog_help_set(help_hook);
    // Before any command: the bell after one means memory left behind, not a file name kept.
    file_names_reserve();
}
