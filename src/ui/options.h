#pragma once
// Check boxes, radio buttons, two-text toggles and option groups.
#include <cstdint>
#include <vector>

#include "ui/canvas.h"
#include "ui/control.h"
#include "ui/window.h"

enum CheckStyle : int16_t { CHECK_BOX_STYLE = 0, RADIO_STYLE = 1, TOGGLE_STYLE = 2 };

struct CheckBox : Control {
    int16_t label_length = 0;
    int16_t state = 0;
    int16_t style = 0;  // 0 check box, 1 radio button, 2 or more toggle
    char off_text[10] = {};
    char on_text[10] = {};
};

// The canvas is the title row; the items sit in the inner window below it.
struct OptionGroup : Control {
    int16_t current = 0;
    int16_t selected = 0;
    int16_t count = 0;
    int16_t exclusive = 0;
    int16_t capacity = 0;
    std::vector<CheckBox*> items;  // owned by the inner window's control table
    WindowPtr inner;
};

extern uint8_t check_box_palette[6];

// off_text and on_text are used (and must be given) for the toggle look only.
CheckBox* check_box_create(int x, int y, const char* label, int hot_index, int style, const char* off_text,
                           const char* on_text, Window* window);
void check_box_set(CheckBox* box, int16_t state);  // safe from the tick handler
int16_t check_box_get(const CheckBox* box);
void check_box_focus(CheckBox* box);
void check_box_unfocus(CheckBox* box);
void check_box_enable(CheckBox* box);
void check_box_disable(CheckBox* box);
void check_box_draw(CheckBox* box);

OptionGroup* option_group_create(int x, int y, int width, int height, int capacity, int exclusive, const char* title,
                                 int hot_index, Window* window);
// Adds an item at (x, y) of the box below the title row; 0 when the group is full or memory runs out.
int16_t option_group_add(int x, int y, const char* label, int hot_index, int style, const char* off_text,
                         const char* on_text, OptionGroup* group);
void option_group_set(OptionGroup* group, int index, int16_t state);
int16_t option_group_get(const OptionGroup* group, int index);
void option_group_focus_item(OptionGroup* group, int index);
void option_group_unfocus_item(OptionGroup* group);
void option_group_enable_item(OptionGroup* group, int index);
void option_group_disable_item(OptionGroup* group, int index);
void option_group_focus(OptionGroup* group);
void option_group_unfocus(OptionGroup* group);
void option_group_draw(OptionGroup* group);
int16_t option_group_key(OptionGroup* group, int16_t ascii, int16_t scan);
