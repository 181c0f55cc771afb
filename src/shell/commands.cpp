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
#include "transfer/save.h"
#include "ui/window.h"

namespace {

// The boxes have no result; the Size command's caller rebuilds in any case.
int16_t about_command() {
    about_box();
    return 0;
}

int16_t info_command() {
    info_box();
    return 0;
}

int16_t size_command() { return size_dialog() > 0 ? 1 : 0; }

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

char title_text[TITLE_TEXT] = " 12345678.123 ";

CommandDialogs command_dialogs = {
    .about_box = about_command,
    .info_box = info_command,
    .new_setup_dialog = new_setup_dialog,
    .load_setup_dialog = load_command,
    .save_setup_dialog = save_as_command,
    .save_range = save_command,
    .size_dialog = size_command,
    .io_addresses_dialog = io_addresses_dialog,
    .external_setup_dialog = external_command,
};

void transfer_commands_install() {
    file_dialog_help_set(help_hook);
    // Before any command: the bell after one means memory left behind, not a file name kept.
    file_names_reserve();
}
