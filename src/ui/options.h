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

struct CheckBoxParams {
    int x = 0, y = 0;  // the box's cell in the window
    const char* label = "";
    int hot_index = -1;              // the label's hot-key letter, -1 for none
    int style = CHECK_BOX_STYLE;     // a CheckStyle
    const char* off_text = nullptr;  // the toggle look's two texts; used (and given) for it only
    const char* on_text = nullptr;
};

// The box belongs to the window's control table.
CheckBox* check_box_create(const CheckBoxParams& params, Window* window);
void check_box_set(CheckBox* box, int16_t state);  // safe from the tick handler
int16_t check_box_get(const CheckBox* box);
void check_box_focus(CheckBox* box);
void check_box_unfocus(CheckBox* box);
void check_box_disable(CheckBox* box);
void check_box_draw(CheckBox* box);

struct OptionGroupParams {
    int x = 0, y = 0;           // the title row's first cell in the window; the items' box lies below it
    int width = 0, height = 0;  // the items' box
    int capacity = 0;           // items at most
    int exclusive = 0;          // 1: setting an item clears the one set before (radio buttons)
    const char* title = "";
    int hot_index = -1;  // the title's hot-key letter, -1 for none
};

// The group belongs to the window's control table.
OptionGroup* option_group_create(const OptionGroupParams& params, Window* window);
// Adds an item at (x, y) of the box below the title row; false when the group is full or memory runs out.
bool option_group_add(const CheckBoxParams& item, OptionGroup* group);
void option_group_set(OptionGroup* group, int index, int16_t state);
int16_t option_group_get(const OptionGroup* group, int index);
void option_group_focus_item(OptionGroup* group, int index);
void option_group_unfocus_item(OptionGroup* group);
void option_group_disable_item(OptionGroup* group, int index);
void option_group_focus(OptionGroup* group);
void option_group_unfocus(OptionGroup* group);
void option_group_draw(OptionGroup* group);
int16_t option_group_key(OptionGroup* group, int16_t ascii, int16_t scan);
