#pragma once
// The control table, the dialog loop and push buttons.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/terminal/keyboard.h"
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
constexpr int CONTROL_KINDS = 9;

enum KeyResult : int16_t { NotHandled = 0, AtTop = 2, AtBottom = 3, Handled = 6 };
// A mouse operation's answer that the dialog takes as Enter (a double click).
constexpr int16_t MOUSE_AS_ENTER = 0x100;

// Room for a label: the longest of the program's own, "Don't display this
// message again.", must not be cut.
constexpr int CONTROL_LABEL = 40;

// Every control record starts with this header.
struct ControlHeader {
    int16_t enabled = 0;
    int16_t focused = 0;
    int16_t hot_key = -1;
    int16_t hot_index = -1;
    char label[CONTROL_LABEL] = {};
    virtual ~ControlHeader() = default;  // a kind's destroy operation
};

// What every family's record adds to the header: the cells it draws, its
// place in the owner window (0-based cells) and the owner, which it draws into
// only while that window is shown.
struct Control : ControlHeader {
    Canvas canvas;
    int16_t x = 0, y = 0;
    Window* owner = nullptr;
};

// The set-up every family's constructor starts with: enabled, not focused, the
// label (cut to fit; null is empty) with the hot key of its character at
// hot_index (no_hot_key when that has none), the position and the owner.
void control_setup(Control& control, int x, int y, const char* label, int hot_index, Window* owner,
                   int16_t no_hot_key = -1);

// Whether the owner window is shown: a control draws only then.
bool control_shown(const Control& control);
// The cell of the control's canvas (0-based x, y) a mouse report is on; false
// when it is off the canvas or the owner is not shown.
bool control_cell(const Control& control, const MouseEvent& event, int& x, int& y);
// The same for a window's canvas.
bool window_cell(const Window& window, const MouseEvent& event, int& x, int& y);
// Transfers the control's canvas, or another of its canvases offset by dx, dy
// (the first `columns` cells of its top row when columns > 0), to the screen at
// the control's place, while the owner window is shown.
void control_put(const Control& control);
void control_put(const Control& control, const Canvas& canvas, int dx, int dy, int columns = 0);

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

// Operations each kind supplies; null where the kind has none. A kind without
// focus or unfocus never takes the focus; one without draw is not drawn.
//
// key: offered the key when the control has the focus. Its result means, by kind:
//   list box, grid list, menu bar: 0 not handled, Handled (6) handled, any other
//   value ends the dialog with that code; edit field, option group: nonzero =
//   handled. Check boxes need none (dialog_run ends on Space itself); push
//   buttons, progress bars and static texts have none.
//
// The remaining three serve the menu bar and the option group only, so that
// the dialog loop needs no knowledge of their records:
//
// find_hot_key(control, code, result): called by window_find_hot_key for an
//   enabled control whose own header hot_key is not code. Searches the
//   control's parts: the menu bar its menus (result.item = k when menu k's
//   title answers; also result.menu_entry = j when enabled item j of menu k
//   answers), the option group its enabled items (result.item = k). Returns 1
//   when something answered (result filled), 0 otherwise (result untouched).
//
// hot_select(control, result, already_focused): called by dialog_run after a
//   hot key found this control with result.item >= 0 and no menu item
//   (result.menu_entry < 0).
//   Menu bar: already_focused false: make menu result.item the current menu
//     (called before the menu bar receives the focus); true: open menu
//     result.item.
//   Option group (called after the group has received the focus, or when it
//     had it already): unfocus the current item, focus item result.item and
//     pass Enter to option_group_key, which sets or toggles it.
//
// current_item(control, result): menu bar only; called when its key (or mouse)
//   operation ended the dialog: result.item = the current menu,
//   result.menu_entry = that menu's current item.
//
// The mouse: dialog_run gives a left press or a wheel step to the first
// enabled control it is on (the focused one first), moving the focus there
// for a kind that takes it. A push button or check box is then chosen as by
// its hot key. For other kinds:
// hit(control, event): whether the report is on the control; null: on its canvas.
// mouse(control, event): acts on the report (after the focus moved). Its
//   result is read as the key operation's is for a list box, and
//   MOUSE_AS_ENTER goes on as the Enter key does.
// mouse_elsewhere(control): offered to the focused control when the
//   report is not on it; nonzero ends the dialog with that code and the report
//   is read again afterwards (an open menu closes as by Esc).
struct ControlOps {
    void (*focus)(ControlHeader*) = nullptr;
    void (*unfocus)(ControlHeader*) = nullptr;
    void (*draw)(ControlHeader*) = nullptr;
    int16_t (*key)(ControlHeader*, int16_t ascii, int16_t scan) = nullptr;
    int16_t (*find_hot_key)(ControlHeader*, int16_t code, DialogResult& result) = nullptr;
    void (*hot_select)(ControlHeader*, DialogResult& result, bool already_focused) = nullptr;
    void (*current_item)(ControlHeader*, DialogResult& result) = nullptr;
    bool (*hit)(ControlHeader*, const MouseEvent& event) = nullptr;
    int16_t (*mouse)(ControlHeader*, const MouseEvent& event) = nullptr;
    int16_t (*mouse_elsewhere)(ControlHeader*) = nullptr;
};
// A family's table from its own typed operations; key may be null.
template <class T, void (*Focus)(T*), void (*Unfocus)(T*), void (*Draw)(T*),
          int16_t (*Key)(T*, int16_t, int16_t) = nullptr>
ControlOps control_ops_of() {
    ControlOps ops;
    ops.focus = [](ControlHeader* c) { Focus(static_cast<T*>(c)); };
    ops.unfocus = [](ControlHeader* c) { Unfocus(static_cast<T*>(c)); };
    ops.draw = [](ControlHeader* c) { Draw(static_cast<T*>(c)); };
    if constexpr (Key != nullptr)
        ops.key = [](ControlHeader* c, int16_t ascii, int16_t scan) { return Key(static_cast<T*>(c), ascii, scan); };
    return ops;
}

// Each control family's constructor registers its kind's operations before it
// calls window_add_control (registration at static-initialisation time is not
// reliable with static libraries). An unregistered kind has all-null operations.
void control_ops_register(ControlKind kind, const ControlOps& ops);
const ControlOps& control_ops(ControlKind kind);

// Alt scan code of a letter (either case), digit or '='; -1 for others.
int16_t hot_key_code(char ch);

// False for a null window or control (the control is then dropped).
bool window_add_control(Window* window, ControlKind kind, std::unique_ptr<ControlHeader> control);
int16_t window_focused_control(Window* window);
void window_focus_control(Window* window, int index);
void window_unfocus_control(Window* window, int index);
int16_t window_next_control(Window* window, int index);
int16_t window_prev_control(Window* window, int index);
void window_activate(Window* window);
void window_deactivate(Window* window);
int16_t window_find_hot_key(Window* window, int16_t code, DialogResult& result);
// The modal loop; the window stays open and active afterwards. A push
// button's or check box's hot key ends it with that control and code 1, also
// when the control has the focus already.
DialogResult dialog_run(Window* window);

// The canvas holds the label, one row.
struct PushButton : Control {};

extern uint8_t button_palette[5];
extern const uint8_t button_palette_colour[5];
extern const uint8_t button_palette_mono[5];

// BUTTON_SHADOW paints the half-block shadow into the window beside and below the label.
enum ButtonLook : int16_t { BUTTON_FLAT = 0, BUTTON_SHADOW = 1 };
// The button belongs to the window's control table.
PushButton* button_create(int x, int y, const char* label, int hot_index, ButtonLook look, Window* window);
void button_focus(PushButton* button);
void button_unfocus(PushButton* button);
void button_enable(PushButton* button);
void button_disable(PushButton* button);
void button_draw(PushButton* button);
