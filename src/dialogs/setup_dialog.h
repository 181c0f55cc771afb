#pragma once
// Pieces the transfer set-up dialogs share: their window, buttons, the "Hex"
// marks, hexadecimal fields and messages shown in front of a dialog.
#include <cstdint>

#include "ui/edit_field.h"
#include "ui/list_box.h"
#include "ui/message_box.h"
#include "ui/options.h"
#include "ui/window.h"

// A centred set-up window of the transfer dialogs (double frame, dialog scheme, saved
// background and shadow).
WindowPtr setup_window_create(int width, int height, const char* title);
// "   OK   " and " Cancel " at their positions, as controls 0 and 1.
void setup_buttons_create(Window* window, int ok_x, int ok_y, int cancel_x, int cancel_y,
                          const char* cancel_label = " Cancel ");
// An eight-digit hexadecimal address field with its label to the left.
EditField* address_field_create(Window* window, int x, int y, const char* label, int hot_index);
// The unlabelled two-digit hexadecimal field of a blank value.
EditField* value_field_create(Window* window, int x, int y, int width);
// The word "Hex" behind a field, in slot 2 of scheme 5.
void hex_mark(Window* window, int x, int y);
// The field's text as a hexadecimal value; an empty field gives 0.
uint32_t field_hex(const EditField* field);
enum HexDigits : int16_t { HEX_SHORTEST = 0, HEX_EIGHT_DIGITS = 1 };
// value in hexadecimal into the field.
void field_set_hex(EditField* field, uint32_t value, HexDigits digits);
void check_box_flip(CheckBox* box);
// A message box with the dialog's focus taken away while it shows.
Answer dialog_message(Window* window, const char* text, const char* second_text = nullptr,
                      Buttons buttons = BUTTONS_OK);
// Moves the dialog's focus to control index.
void dialog_focus(Window* window, int index);
// The "File Format:" group of Load and Save Setup at its place, showing
// file_format. Without a ready converter "External" cannot be chosen, and a
// stored External format becomes Binary at once.
OptionGroup* format_group_create(Window* window, int16_t ready);
// The record under a list's cursor, -1 for an empty list.
int list_current(const ListBox* list);
