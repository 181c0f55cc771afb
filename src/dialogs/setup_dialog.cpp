/*
 * Builds the parts that set-up dialogs have in common and moves values between their fields and
 * the settings. The window comes first and is handed to the functions that add buttons, fields and
 * the format group. Hexadecimal values go out through field_set_hex and come back through
 * field_hex, both by way of a terminated text buffer.
 */
#include "dialogs/setup_dialog.h"

#include "state/hex.h"
#include "state/settings.h"
#include "ui/control.h"
#include "ui/message_box.h"

WindowPtr setup_window_create(int width, int height, const char* title) {
    return window_create({0, 0, width, height}, popup_style(FRAME_DOUBLE, SCHEME_DIALOG), title);
}

// OK and Cancel become controls 0 and 1 only when this runs before anything else is added to the
// window.
void setup_buttons_create(Window* window, int ok_x, int ok_y, int cancel_x, int cancel_y, const char* cancel_label) {
    button_create(ok_x, ok_y, "   OK   ", 3, BUTTON_SHADOW, window);
    // The hot letter is the first one after the leading blanks.
    int hot = 0;
    while (cancel_label[hot] == ' ') ++hot;
    button_create(cancel_x, cancel_y, cancel_label, hot, BUTTON_SHADOW, window);
}

// max_length counts the terminator, so 9 leaves room for eight digits.
EditField* address_field_create(Window* window, int x, int y, const char* label, int hot_index) {
    return edit_field_create({.x = x,
                              .y = y,
                              .width = 9,
                              .label = label,
                              .hot_index = hot_index,
                              .label_mode = LABEL_LEFT,
                              .max_length = 9,
                              .filter = hex_digit_filter},
                             window);
}

EditField* value_field_create(Window* window, int x, int y, int width) {
    return edit_field_create(
        {.x = x, .y = y, .width = width, .label_mode = LABEL_LEFT, .max_length = 3, .filter = hex_digit_filter},
        window);
}

void hex_mark(Window* window, int x, int y) {
    canvas_text_attr(window->canvas, x, y, scheme_table[SCHEME_MENU][2], "Hex", 0);
}

uint32_t field_hex(const EditField* field) {
    // One byte more than the field's own text and zeroed, so the string ends even when the field
    // is full.
    char text[sizeof field->text + 1] = {};
    edit_field_get_text(field, text);
    return hex_to_u32(text);
}

void field_set_hex(EditField* field, uint32_t value, HexDigits digits) {
    // Eight digits and the terminator, the longest text a 32-bit value gives.
    char text[9];
    u32_to_hex(value, text, digits == HEX_EIGHT_DIGITS ? 1 : 0);
    edit_field_set_text(field, text);
}

// row counts from the first visible record, so top is added: top 5 and row 2 give record 7.
int list_current(const ListBox* list) { return list->row < 0 ? -1 : list->top + list->row; }

void check_box_flip(CheckBox* box) { check_box_set(box, check_box_get(box) ? 0 : 1); }

Answer dialog_message(Window* window, const char* text, const char* second_text, Buttons buttons) {
    // The dialog gives up its focus before the box opens and takes it back after the answer, so
    // the two are not active together.
    window_deactivate(window);
    const Answer answer = message_box(text, second_text, buttons);
    window_activate(window);
    return answer;
}

void dialog_focus(Window* window, int index) {
    const int16_t current = window_focused_control(window);
    // Focusing the control that already has the focus would needlessly unfocus it first. A
    // negative index means no control has it, so there is nothing to unfocus.
    if (current == index) return;
    if (current >= 0) window_unfocus_control(window, current);
    window->focus_index = static_cast<int16_t>(index);
    window_focus_control(window, index);
}

OptionGroup* format_group_create(Window* window, int16_t ready) {
    OptionGroup* group = option_group_create({.x = 3,
                                              .y = 8,
                                              .width = 14,
                                              .height = 4,
                                              .capacity = 4,
                                              .exclusive = 1,
                                              .title = "File Format:",
                                              .hot_index = 3},
                                             window);
    if (!group) return nullptr;
    option_group_add({.x = 1, .y = 0, .label = "Binary", .hot_index = 2, .style = RADIO_STYLE}, group);
    option_group_add({.x = 1, .y = 1, .label = "Intel", .hot_index = 0, .style = RADIO_STYLE}, group);
    option_group_add({.x = 1, .y = 2, .label = "Motorola", .hot_index = 0, .style = RADIO_STYLE}, group);
    option_group_add({.x = 1, .y = 3, .label = "External", .hot_index = 1, .style = RADIO_STYLE}, group);
    if (!ready) {
        option_group_disable_item(group, FORMAT_EXTERNAL);
        // This changes the setting itself as the dialog is built, so cancelling the dialog does
        // not bring External back.
        if (file_format == FORMAT_EXTERNAL) file_format = FORMAT_BINARY;
    }
    // ELF, a run's format from the command line, has no room here: Binary
    // stands for it until OK chooses.
    const int16_t shown = file_format == FORMAT_ELF ? FORMAT_BINARY : file_format;
    option_group_set(group, shown, 1);
    // The group's cursor is put on the button just set, so the two agree when the group gets the
    // focus.
    group->current = shown;
    return group;
}
