#pragma once
// One-line text entry with horizontal scrolling, insert/overwrite and a character filter.
#include <cstdint>

#include "ui/canvas.h"
#include "ui/control.h"

struct Window;

// Returns the character to store, or 0 to refuse it.
using CharFilter = char (*)(char ch);

// LABEL_ABOVE puts a scroll indicator at the end of the label row.
enum LabelPlace : int16_t { LABEL_ABOVE = 0, LABEL_LEFT = 1 };

// The canvas is the input area; x, y its place.
struct EditField : Control {
    int16_t scroll = 0;
    int16_t max_scroll = 0;
    int16_t max_column = 0;
    int16_t dirty = 0;
    int16_t has_label = 0;
    LabelPlace label_mode = LABEL_ABOVE;
    int16_t column = 0;
    int16_t length = 0;
    int16_t capacity = 0;
    int16_t selection_start = 0;
    int16_t selection_length = 0;
    char text[256] = {};
    Canvas label_canvas;
    CharFilter filter = nullptr;
    ~EditField() override;
};

extern int16_t insert_mode;  // shared by all fields, 1 = insert
extern uint8_t edit_field_palette[6];

struct EditFieldParams {
    int x = 0, y = 0;           // the input area's top-left cell in the window
    int width = 0, height = 1;  // the input area; one row is shown and edited
    const char* label = "";     // null or empty: no label
    int hot_index = -1;         // the label's hot-key letter, -1 for none
    LabelPlace label_mode = LABEL_ABOVE;
    int max_length = 256;         // counts the terminating NUL; below 1 or above 256 it is taken as 256
    CharFilter filter = nullptr;  // null selects printable_filter
};

// The field belongs to the window's control table.
EditField* edit_field_create(const EditFieldParams& params, Window* window);
void edit_field_set_text(EditField* field, const char* text);
// destination holds at least capacity + 1 characters.
void edit_field_get_text(const EditField* field, char* destination);
void edit_field_focus(EditField* field);
void edit_field_unfocus(EditField* field);
void edit_field_draw(EditField* field);
// A character the field refuses (its filter's, or no room) rings the bell and
// changes nothing.
int16_t edit_field_key(EditField* field, int16_t ascii, int16_t scan);
// A press at cell x of the input area: the cursor there (at most just after
// the text), the selection dropped.
int16_t edit_field_mouse(EditField* field, const MouseEvent& event);
// The whole text selected with the cursor after it, as edit_field_set_text
// leaves it: the next character typed replaces the text.
void edit_field_select_all(EditField* field);
void set_insert_mode(int16_t flag);

char printable_filter(char ch);
char hex_digit_filter(char ch);
// The character filter of decimal fields: the digit, or 0 to refuse.
char decimal_digit_filter(char ch);
