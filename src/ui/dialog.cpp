/*
 * Runs the key and mouse loop of a window and holds what its controls share: setup, placing on the
 * screen, hit testing, focus moves and the hot key search. What differs between control kinds is
 * reached through a table of functions that a kind registers, some of which it may leave out.
 * dialog_run reads one event a turn and hands it to key_hit or mouse_hit, which ask the control
 * concerned and otherwise apply the dialog's own rules. The focus is a flag in the controls,
 * looked up afresh each turn; focus_index is a copy saved when the window is deactivated.
 */
#include <cctype>

#include "platform/terminal/keyboard.h"
#include "platform/terminal/keys.h"
#include "ui/control.h"
#include "ui/control_paint.h"
#include "ui/edit_field.h"
#include "ui/window.h"

namespace {

ControlOps kind_ops[CONTROL_KINDS];
const ControlOps no_ops;

bool valid(const Window* window, int index) {
    return window && index >= 0 && index < static_cast<int>(window->controls.size());
}

// The Alt+letter codes run from Q to M, the Alt+digit ones from 1 to '='.
bool is_hot_key_code(int16_t scan) {
    return (scan >= scan_alt('Q') && scan <= scan_alt('M')) || (scan >= scan_f(1) && scan <= scan_f(10)) ||
           (scan >= scan_alt_f(1) && scan <= scan_alt_f(10)) || (scan >= scan_shift_f(1) && scan <= scan_shift_f(10)) ||
           (scan >= scan_alt('1') && scan <= scan_alt('='));
}

ControlKind kind_of(const Window* window, int index) { return window->controls[static_cast<size_t>(index)].kind; }
ControlHeader* control_of(const Window* window, int index) {
    return window->controls[static_cast<size_t>(index)].control.get();
}

// A hot key or Tab that puts the focus into an edit field selects its text,
// as when the dialog opens: typing replaces it rather than being refused by
// a full field.
void select_field(Window* window, int index) {
    if (kind_of(window, index) == KIND_EDIT_FIELD)
        edit_field_select_all(static_cast<EditField*>(control_of(window, index)));
}

// Unfocuses from (when any) and focuses to.
void move_focus(Window* window, int from, int to) {
    // The old control goes first, so that the two do not carry the focus flag together and a
    // field's cursor_hide comes before the next field shows its cursor.
    if (from >= 0) window_unfocus_control(window, from);
    window_focus_control(window, to);
    select_field(window, to);
}

// What a hot key does once window_find_hot_key named control f. True when the dialog ends.
bool hot_key_hit(Window* window, int cur, int f, DialogResult& result) {
    // A menu entry is a choice in itself: the dialog ends with the control that holds it, and the
    // focus does not move there.
    if (result.menu_entry >= 0) {
        if (cur >= 0) window_unfocus_control(window, cur);
        result.control = static_cast<int16_t>(f);
        result.code = 1;
        return true;
    }
    if (f < 0) return false;
    const ControlKind kind = kind_of(window, f);
    ControlHeader* control = control_of(window, f);
    const ControlOps& ops = control_ops(kind);
    // item is set when the key matched a part inside the control instead of the control's own hot
    // key; only then is there something for hot_select to pick.
    const bool select = ops.hot_select && result.item >= 0 && (kind == KIND_MENU_BAR || kind == KIND_OPTION_GROUP);
    const bool chooses = kind == KIND_PUSH_BUTTON || kind == KIND_CHECK_BOX;
    if (f == cur && !chooses) {
        if (select) ops.hot_select(control, result, true);
        select_field(window, f);
        return false;
    }
    // A button's hot key chooses it also when it has the focus already.
    if (f != cur) {
        // The menu bar gets its item before the focus arrives, an option group only after it,
        // further down.
        if (select && kind == KIND_MENU_BAR) ops.hot_select(control, result, false);
        move_focus(window, cur, f);
    }
    if (chooses) {
        result.control = static_cast<int16_t>(f);
        result.code = 1;
        return true;
    }
    if (select && kind == KIND_OPTION_GROUP) ops.hot_select(control, result, false);
    return false;
}

}  // namespace

// Copies the set, so the caller's may be a local; registering a kind again replaces its entry, and
// a kind outside the table is ignored.
void control_ops_register(ControlKind kind, const ControlOps& ops) {
    if (kind >= 0 && kind < CONTROL_KINDS) kind_ops[kind] = ops;
}

const ControlOps& control_ops(ControlKind kind) { return kind >= 0 && kind < CONTROL_KINDS ? kind_ops[kind] : no_ops; }

int16_t hot_key_code(char ch) {
    const KeyCode key = key_alt(ch);
    return key ? static_cast<int16_t>(key_scan(key)) : -1;
}

void control_setup(Control& control, int x, int y, const char* label, int hot_index, Window* owner,
                   int16_t no_hot_key) {
    control.enabled = 1;
    control.focused = 0;
    copy_label(control.label, label);
    control.hot_index = static_cast<int16_t>(hot_index);
    // Read from the stored label, not the argument: copy_label may have cut the text, and an index
    // past the cut gives no_hot_key.
    control.hot_key = label_hot_key(control.label, hot_index, no_hot_key);
    control.x = static_cast<int16_t>(x);
    control.y = static_cast<int16_t>(y);
    control.owner = owner;
}

bool control_shown(const Control& control) { return control.owner && control.owner->shown; }

// Turns a mouse report into a cell of the control, counted from 0. With the window at 10 and the
// control at 5, report column 14 gives 14 + 1 - 15 = 0, the first cell. For a shown control x and
// y are set even when the result is false.
bool control_cell(const Control& control, const MouseEvent& event, int& x, int& y) {
    if (!control_shown(control)) return false;
    // Screen cells are 1-based where windows are placed, 0-based in the report.
    x = event.column + 1 - (control.owner->x + control.x);
    y = event.row + 1 - (control.owner->y + control.y);
    return x >= 0 && y >= 0 && x < control.canvas.width && y < control.canvas.height;
}

bool window_cell(const Window& window, const MouseEvent& event, int& x, int& y) {
    if (!window.shown) return false;
    x = event.column + 1 - window.x;
    y = event.row + 1 - window.y;
    return x >= 0 && y >= 0 && x < window.canvas.width && y < window.canvas.height;
}

void control_put(const Control& control) { control_put(control, control.canvas, 0, 0); }

void control_put(const Control& control, const Canvas& canvas, int dx, int dy, int columns) {
    if (!control_shown(control)) return;
    canvas_to_screen(canvas, control.owner->x + control.x + dx, control.owner->y + control.y + dy, columns);
}

// The window takes ownership, and a control that is refused is destroyed. The place in the vector
// is the control's index, so the order of adding fixes the Tab order and which of two equal hot
// keys wins.
bool window_add_control(Window* window, ControlKind kind, std::unique_ptr<ControlHeader> control) {
    if (!window || !control) return false;
    window->controls.push_back(ControlEntry{kind, std::move(control)});
    return true;
}

int16_t window_focused_control(Window* window) {
    if (!window) return -1;
    for (size_t i = 0; i < window->controls.size(); ++i)
        if (window->controls[i].control->focused == 1) return static_cast<int16_t>(i);
    return -1;
}

// Leaves the flag of any other control alone; whoever moves the focus must unfocus the old one, as
// move_focus does.
void window_focus_control(Window* window, int index) {
    if (!valid(window, index)) return;
    const ControlOps& ops = control_ops(kind_of(window, index));
    if (ops.focus) ops.focus(control_of(window, index));
}

void window_unfocus_control(Window* window, int index) {
    if (!valid(window, index)) return;
    const ControlOps& ops = control_ops(kind_of(window, index));
    if (ops.unfocus) ops.unfocus(control_of(window, index));
}

int16_t window_next_control(Window* window, int index) {
    if (!window) return static_cast<int16_t>(index);
    const int count = static_cast<int>(window->controls.size());
    for (int step = 1; step <= count; ++step) {
        // The double remainder keeps j in range below zero as well. Of three controls, index 2
        // goes on to 3 % 3 = 0, and index -1, for no focus, starts at control 0.
        const int j = ((index + step) % count + count) % count;
        if (j != index && control_of(window, j)->enabled) return static_cast<int16_t>(j);
    }
    return static_cast<int16_t>(index);
}

int16_t window_prev_control(Window* window, int index) {
    if (!window) return static_cast<int16_t>(index);
    const int count = static_cast<int>(window->controls.size());
    for (int step = 1; step <= count; ++step) {
        // Back from index 0 of three: -1 % 3 is -1, plus 3 is 2, the last control.
        const int j = ((index - step) % count + count) % count;
        if (j != index && control_of(window, j)->enabled) return static_cast<int16_t>(j);
    }
    return static_cast<int16_t>(index);
}

void window_activate(Window* window) {
    if (!window) return;
    window->active = 1;
    if (window->focus_index >= 0) window_focus_control(window, window->focus_index);
}

void window_deactivate(Window* window) {
    if (!window) return;
    const int16_t focused = window_focused_control(window);
    if (focused >= 0) {
        // Saved for window_activate; with nothing focused the earlier value stays.
        window->focus_index = focused;
        window_unfocus_control(window, focused);
    }
    window->active = 0;
}

// Goes through the enabled controls in index order, and the first match wins. A control's own hot
// key leaves item and menu_entry at -1, a match of find_hot_key fills them, and hot_key_hit tells
// the cases apart by that.
int16_t window_find_hot_key(Window* window, int16_t code, DialogResult& result) {
    result.item = -1;
    result.menu_entry = -1;
    if (!window) return -1;
    for (size_t i = 0; i < window->controls.size(); ++i) {
        ControlEntry& entry = window->controls[i];
        ControlHeader* control = entry.control.get();
        if (!control->enabled) continue;
        if (control->hot_key == code) return static_cast<int16_t>(i);
        const ControlOps& ops = control_ops(entry.kind);
        if (ops.find_hot_key) {
            // Works on a copy, so a search that writes into it and then finds nothing leaves no
            // trace in result.
            DialogResult found = result;
            if (ops.find_hot_key(control, code, found)) {
                result.item = found.item;
                result.menu_entry = found.menu_entry;
                return static_cast<int16_t>(i);
            }
        }
    }
    return -1;
}

namespace {

// What a key does in the dialog; true when the dialog ends with result. A
// letter's scan becomes its Alt code, as the key hook then sees it.
bool key_hit(Window* window, int16_t cur, int16_t ascii, int16_t& scan, DialogResult& result) {
    result.ascii = ascii;
    result.scan = scan;

    bool handled = false;
    if (cur >= 0) {
        const ControlKind kind = kind_of(window, cur);
        ControlHeader* control = control_of(window, cur);
        const ControlOps& ops = control_ops(kind);
        switch (kind) {
        case KIND_LIST_BOX:
        case KIND_GRID_LIST:
        case KIND_MENU_BAR: {
            // These kinds can end the dialog from their key handler: a value other than Handled
            // and NotHandled becomes the result code.
            const int16_t v = ops.key ? ops.key(control, ascii, scan) : int16_t{NotHandled};
            if (v == Handled) {
                handled = true;
            } else if (v != NotHandled) {
                result.code = v;
                if (kind == KIND_MENU_BAR && ops.current_item) ops.current_item(control, result);
                return true;
            }
            break;
        }
        case KIND_EDIT_FIELD:
        // A nonzero return only stops the key here and cannot end the dialog. A letter taken by an
        // edit field thus does not act as a hot key.
        case KIND_OPTION_GROUP: handled = ops.key && ops.key(control, ascii, scan) != 0; break;
        case KIND_CHECK_BOX:
            if (ascii == ASCII_SPACE) {
                result.code = 1;
                return true;
            }
            break;
        default: break;
        }
    }

    if (!handled) {
        if (ascii == ASCII_ENTER) {
            result.code = 1;
            return true;
        }
        if (ascii == ASCII_ESC) {
            result.control = -1;
            result.code = -1;
            return true;
        }
        // The range test guards isalnum, which is undefined for most negative values. A plain
        // letter the control has left alone works as a hot key without Alt.
        if (ascii > 0 && ascii < 128 && std::isalnum(ascii))
            scan = hot_key_code(static_cast<char>(std::toupper(ascii)));
        if (is_hot_key_code(scan)) {
            const int16_t f = window_find_hot_key(window, scan, result);
            if (hot_key_hit(window, cur, f, result)) return true;
        } else if (ascii == 0 && (scan == SCAN_SHIFT_TAB || scan == SCAN_UP || scan == SCAN_LEFT)) {
            // Arrows get here only when the focused control has not used them: in an edit field
            // Left and Right move the cursor, while Up and Down leave the field.
            const int16_t to = window_prev_control(window, cur);
            if (to != cur) move_focus(window, cur, to);
        } else if (ascii == ASCII_TAB || (ascii == 0 && (scan == SCAN_RIGHT || scan == SCAN_DOWN))) {
            const int16_t to = window_next_control(window, cur);
            if (to != cur) move_focus(window, cur, to);
        }
    }
    return false;
}

bool on_control(Window* window, int index, const MouseEvent& event) {
    ControlHeader* control = control_of(window, index);
    if (!control->enabled) return false;
    const ControlOps& ops = control_ops(kind_of(window, index));
    if (ops.hit) return ops.hit(control, event);
    int x = 0, y = 0;
    return control_cell(*static_cast<Control*>(control), event, x, y);
}

// The control a report is on: the focused one first, whose parts (an open
// menu) may lie over the others; -1 for none.
int16_t control_at(Window* window, int16_t cur, const MouseEvent& event) {
    if (cur >= 0 && on_control(window, cur, event)) return cur;
    for (int i = 0; i < window->control_count(); ++i)
        if (i != cur && on_control(window, i, event)) return static_cast<int16_t>(i);
    return -1;
}

// What a mouse report does in the dialog; true when the dialog ends with result.
bool mouse_hit(Window* window, int16_t cur, const MouseEvent& event, DialogResult& result) {
    const int16_t f = control_at(window, cur, event);
    const bool press = event.action == MouseEvent::Action::Press;
    // Comes before the test for f < 0, so a press on no control at all counts as elsewhere too.
    // When the focused control answers with a nonzero code, the dialog ends and f is not acted on.
    if (cur >= 0 && f != cur && press) {
        const ControlOps& ops = control_ops(kind_of(window, cur));
        const int16_t code = ops.mouse_elsewhere ? ops.mouse_elsewhere(control_of(window, cur)) : int16_t{0};
        if (code != 0) {
            result.code = code;
            if (ops.current_item) ops.current_item(control_of(window, cur), result);
            mouse_event_repeat();
            return true;
        }
    }
    if (f < 0) return false;
    const ControlKind kind = kind_of(window, f);
    ControlHeader* control = control_of(window, f);
    const ControlOps& ops = control_ops(kind);
    if (kind == KIND_PUSH_BUTTON || kind == KIND_CHECK_BOX) {
        if (!press) return false;
        // hot_key_hit reads both fields; with -1 the press works like the control's own hot key,
        // taking the focus and ending the dialog with code 1.
        result.item = result.menu_entry = -1;
        return hot_key_hit(window, cur, f, result);
    }
    if (!ops.mouse) return false;
    // The focus moves before the handler runs: for an edit field move_focus selects the text, and
    // the press then drops that selection to set the cursor.
    if (f != cur && ops.focus) move_focus(window, cur, f);
    result.control = f;
    const int16_t v = ops.mouse(control, event);
    if (v == MOUSE_AS_ENTER) {
        // The press goes on as Enter with f as the focused control, whose key handler may take it
        // first.
        int16_t scan = 0;
        return key_hit(window, f, ASCII_ENTER, scan, result);
    }
    if (v == NotHandled || v == Handled) return false;
    result.code = v;
    if (ops.current_item) ops.current_item(control, result);
    return true;
}

}  // namespace

DialogResult dialog_run(Window* window) {
    for (;;) {
        const int16_t cur = window_focused_control(window);
        DialogResult result;
        result.control = cur;
        const KeyCode key = key_read();
        if (key == KEY_MOUSE_EVENT) {
            if (mouse_hit(window, cur, mouse_event(), result)) return result;
            continue;
        }
        int16_t ascii = key_ascii(key);
        // A key with a character carries no scan code from here on, so handlers know function keys
        // by ascii being 0.
        int16_t scan = ascii == 0 ? key_scan(key) : 0;
        if (ascii == ASCII_BACKSPACE) {
            ascii = 0;
            scan = SCAN_DELETE;
        }
        if (key_hit(window, cur, ascii, scan, result)) return result;
        // Sees handled keys too, after the dialog has acted on them; mouse reports do not come
        // here.
        if (window->key_hook) window->key_hook(window, ascii, scan);
    }
}
