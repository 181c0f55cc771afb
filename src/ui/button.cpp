/*
 * Builds push buttons and repaints them as their state changes. button_create lays out the label
 * in the button's own canvas, paints any shadow into the window's canvas and hands the button to
 * the window. Later state changes set the flags, recolour the canvas through paint and send it to
 * the screen with button_draw.
 */
#include <cstring>

#include "ui/control.h"
#include "ui/control_paint.h"
#include "ui/window.h"

const uint8_t button_palette_colour[5] = {0x20, 0x2F, 0x2E, 0x27, 0x08};
const uint8_t button_palette_mono[5] = {0x07, 0x70, 0x0F, 0x00, 0x00};
// Shared by all buttons and chosen again at each button_create, so a repaint uses the latest
// choice.
uint8_t button_palette[5] = {0x20, 0x2F, 0x2E, 0x27, 0x08};

namespace {

// Indexes into the palettes above, whose entries must keep this order.
enum Slot { NORMAL = 0, FOCUSED = 1, HOT = 2, DISABLED = 3, SHADOW = 4 };

int label_length(const PushButton* button) { return button->canvas.width; }

// The whole label in the slot's attribute, then the hot-key letter's foreground.
void paint(PushButton* button, int slot) {
    canvas_set_attr(button->canvas, 0, 0, label_length(button), button_palette[slot], ATTR_WHOLE);
    // A disabled button keeps one colour throughout, with no letter marked; a hot_index of -1
    // marks none either.
    if (slot != DISABLED && button->hot_index >= 0 && button->hot_index < label_length(button))
        canvas_set_attr(button->canvas, button->hot_index, 0, 1, button_palette[HOT], ATTR_FOREGROUND);
    button_draw(button);
}

void register_ops() {
    control_ops_register(KIND_PUSH_BUTTON, control_ops_of<PushButton, button_focus, button_unfocus, button_draw>());
}

}  // namespace

PushButton* button_create(int x, int y, const char* label, int hot_index, ButtonLook look, Window* window) {
    if (!window) return nullptr;
    auto button = std::make_unique<PushButton>();
    control_setup(*button, x, y, label, hot_index, window);
    // Measured on the stored label, which control_setup may have cut, so the canvas matches what
    // is drawn.
    const int length = static_cast<int>(std::strlen(button->label));
    if (length < 1) return nullptr;
    canvas_alloc(button->canvas, length, 1);
    palette_select(button_palette, button_palette_colour, button_palette_mono);

    // Both rows start one cell to the right. With x = 10 and length 6 the shadow fills columns 11
    // to 16 while the button covers 10 to 15, so beside it only column 16 shows.
    if (look == BUTTON_SHADOW) {
        canvas_set_attr(window->canvas, x + 1, y, length, button_palette[SHADOW], ATTR_FOREGROUND);
        canvas_fill_chars(window->canvas, x + 1, y, length, 0xDC);
        canvas_set_attr(window->canvas, x + 1, y + 1, length, button_palette[SHADOW], ATTR_FOREGROUND);
        canvas_fill_chars(window->canvas, x + 1, y + 1, length, 0xDF);
    }
    canvas_text_attr_at(button->canvas, 0, 0, button_palette[NORMAL], TEXT_AT_X, button->label);
    if (hot_index >= 0 && hot_index < length)
        canvas_set_attr(button->canvas, hot_index, 0, 1, button_palette[HOT], ATTR_FOREGROUND);

    register_ops();
    // Taken before the move empties button; the window owns the object from then on, so callers
    // must not delete it.
    PushButton* result = button.get();
    if (!window_add_control(window, KIND_PUSH_BUTTON, std::move(button))) return nullptr;
    return result;
}

void button_focus(PushButton* button) {
    if (!button) return;
    button->focused = 1;
    paint(button, FOCUSED);
}

void button_unfocus(PushButton* button) {
    if (!button) return;
    button->focused = 0;
    paint(button, NORMAL);
}

void button_enable(PushButton* button) {
    if (!button) return;
    button->enabled = 1;
    button->focused = 0;
    paint(button, NORMAL);
}

void button_disable(PushButton* button) {
    if (!button) return;
    button->enabled = 0;
    button->focused = 0;
    paint(button, DISABLED);
}

void button_draw(PushButton* button) {
    if (button) control_put(*button);
}
