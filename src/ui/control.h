#pragma once
// The control table, the dialog loop and push buttons.
#include <cstdint>
#include <memory>

#include "ui/canvas.h"

struct Window;

enum ControlKind : int16_t {
    KIND_LIST_BOX = 0,
    KIND_PUSH_BUTTON = 1,
    KIND_PROGRESS_BAR = 2,
    KIND_STATIC_TEXT = 3,
    KIND_EDIT_FIELD = 4,
    KIND_CHECK_BOX = 5,
    KIND_GRID_LIST = 6,
    KIND_MENU_BAR = 7,
    KIND_OPTION_GROUP = 8,
};

enum KeyResult : int16_t { NotHandled = 0, AtTop = 2, AtBottom = 3, Handled = 6 };

// Every control record starts with this header.
struct ControlHeader {
    int16_t enabled = 0;
    int16_t focused = 0;
    int16_t hot_key = -1;
    int16_t hot_index = -1;
    char label[32] = {};
    virtual ~ControlHeader() = default;  // a kind's destroy operation
};

struct ControlEntry {
    ControlKind kind;
    std::unique_ptr<ControlHeader> control;
};

struct DialogResult {
    int16_t control = -1;
    int16_t code = 0;
    int16_t item = -1;
    int16_t menu_entry = -1;
    int16_t ascii = 0;
    int16_t scan = 0;
};

// Operations each kind supplies; null where the kind has none.
struct ControlOps {
    void (*focus)(ControlHeader*);
    void (*unfocus)(ControlHeader*);
    void (*draw)(ControlHeader*);
    int16_t (*key)(ControlHeader*, int16_t ascii, int16_t scan);
};
// Each control family registers its kind's operations when it is linked in.
void control_ops_register(ControlKind kind, const ControlOps& ops);
const ControlOps& control_ops(ControlKind kind);

// Alt scan code of an upper-case letter, digit or '='; -1 for others.
int16_t hot_key_code(char ch);

int16_t window_add_control(Window* window, ControlKind kind, std::unique_ptr<ControlHeader> control);
int16_t window_focused_control(Window* window);
void window_focus_control(Window* window, int index);
void window_unfocus_control(Window* window, int index);
int16_t window_next_control(Window* window, int index);
int16_t window_prev_control(Window* window, int index);
void window_activate(Window* window);
void window_deactivate(Window* window);
int16_t window_find_hot_key(Window* window, int16_t code, DialogResult& result);
DialogResult dialog_run(Window* window);

struct PushButton : ControlHeader {
    Canvas canvas;
    int16_t x = 0, y = 0;
    Window* owner = nullptr;
};

extern uint8_t button_palette[5];

PushButton* button_create(int x, int y, const char* label, int hot_index, bool shadow, Window* window);
void button_focus(PushButton* button);
void button_unfocus(PushButton* button);
void button_enable(PushButton* button);
void button_disable(PushButton* button);
void button_draw(PushButton* button);
