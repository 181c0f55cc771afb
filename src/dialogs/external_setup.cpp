/*
 * Edits the two converter programs and their switch in fields filled from the settings, and writes
 * the texts back once the dialog ends other than by Cancel or Esc. The ready flags are derived
 * from the stored program names, so they are refreshed as the last step.
 */
#include "dialogs/external_setup.h"

#include "dialogs/setup_dialog.h"
#include "platform/system/file.h"
#include "state/settings.h"

namespace {

// Follows from the buttons being created before the fields; creating a field first would shift the
// number.
constexpr int16_t CONTROL_CANCEL = 1;

// An empty name is not ready, and the file system is not asked about it.
int16_t ready(const char* program) { return program[0] && file_is_executable(program) ? 1 : 0; }

EditField* setting_field(Window* window, int y, const char* label, int hot_index, const char* setting) {
    EditField* field = edit_field_create(
        {.x = 3, .y = y, .width = 40, .label = label, .hot_index = hot_index, .max_length = TEXT_FIELD}, window);
    if (field && setting[0]) edit_field_set_text(field, setting);
    return field;
}

void field_store(const EditField* field, char* setting) {
    char text[TEXT_FIELD] = {};
    edit_field_get_text(field, text);
    text_field_set(setting, text);
}

}  // namespace

void external_ready_update() {
    ext_load_ready = ready(ext_load_program);
    ext_save_ready = ready(ext_save_program);
}

void external_setup_dialog() {
    WindowPtr window = setup_window_create(46, 14, " External Setup ");
    if (!window) return;
    Window* w = window.get();
    setup_buttons_create(w, 21, 11, 32, 11, "  Cancel  ");
    EditField* load = setting_field(w, 3, "Call BEFORE File Load:", 17, ext_load_program);
    EditField* save = setting_field(w, 6, "Call BEFORE File Save:", 17, ext_save_program);
    EditField* command_switch = setting_field(w, 9, "Command Switch:", 9, ext_switch);
    if (!load || !save || !command_switch) return;
    edit_field_focus(load);
    window_open(w);
    window_activate(w);

    // Enter in a field is OK as well; only the buttons and Esc end the loop otherwise.
    const DialogResult r = dialog_run(w);
    if (r.control < 0 || r.control == CONTROL_CANCEL) return;
    field_store(load, ext_load_program);
    field_store(save, ext_save_program);
    field_store(command_switch, ext_switch);
    // Must come after the stores, because it reads the settings and not the fields.
    external_ready_update();
}
