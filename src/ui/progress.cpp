/*
 * Two display-only controls for a window: a bar that fills from the left and an area showing one
 * line of text. Each create function prepares a canvas, registers the draw callback of its kind
 * and hands the control to the window, which then owns it. Setters change the canvas; the text
 * setters also draw it at once, while a changed bar waits for progress_bar_draw or a redraw of its
 * window. Drawing reaches the screen only while the owner is shown.
 */
#include <algorithm>

#include "ui/message_box.h"

uint8_t progress_bar_attr = 0x3A;

namespace {

constexpr uint8_t BAR_COLOUR = 0x3A;
constexpr uint8_t BAR_MONO = 0x0F;
constexpr uint8_t FULL_BLOCK = 0xDB;

void canvas_size(Canvas& canvas, int width, int height, Cell fill) {
    canvas.width = static_cast<int16_t>(width);
    canvas.height = static_cast<int16_t>(height);
    canvas.cells.assign(static_cast<size_t>(width) * height, fill);
}

// Control positions count from the window's corner and the far edges are inclusive: window x 10,
// control x 3 and width 5 give screen columns 13 to 17.
void put_canvas(const Canvas& canvas, const Window* owner, int x, int y) {
    const int left = owner->x + x;
    const int top = owner->y + y;
    screen_put(left, top, left + canvas.width - 1, top + canvas.height - 1, canvas.cells.data());
}

void register_ops() {
    ControlOps bar;
    bar.draw = [](ControlHeader* c) { progress_bar_draw(static_cast<ProgressBar*>(c)); };
    control_ops_register(KIND_PROGRESS_BAR, bar);
    ControlOps text;
    text.draw = [](ControlHeader* c) { static_text_draw(static_cast<StaticText*>(c)); };
    control_ops_register(KIND_STATIC_TEXT, text);
}

}  // namespace

ProgressBar* progress_bar_create(int x, int y, int width, int height, int minimum, int maximum, Window* window) {
    if (!window || width < 1 || height < 1) return nullptr;
    auto bar = std::make_unique<ProgressBar>();
    bar->enabled = 0;
    bar->focused = 0;
    bar->hot_key = -1;
    canvas_size(bar->canvas, width, height, 0x0020);
    bar->x = static_cast<int16_t>(x);
    bar->y = static_cast<int16_t>(y);
    bar->minimum = static_cast<int16_t>(minimum);
    bar->maximum = static_cast<int16_t>(maximum);
    bar->owner = window;
    progress_bar_attr = mono_mode() ? BAR_MONO : BAR_COLOUR;
    if (mono_mode()) canvas_frame(window->canvas, x - 1, y - 1, width + 2, height + 2, FRAME_SINGLE, 0x07);
    canvas_set_attr(bar->canvas, 0, 0, width, progress_bar_attr, ATTR_WHOLE);
    progress_bar_set(bar.get(), minimum);
    register_ops();
    // Taken before the move leaves bar empty; ownership passes to the window, so callers must not
    // delete the result.
    ProgressBar* result = bar.get();
    if (!window_add_control(window, KIND_PROGRESS_BAR, std::move(bar))) return nullptr;
    return result;
}

void progress_bar_set(ProgressBar* bar, int value) {
    if (!bar) return;
    // std::clamp needs an upper bound no lower than the lower one, hence the max for a reversed
    // range.
    value = std::clamp(value, static_cast<int>(bar->minimum), std::max<int>(bar->minimum, bar->maximum));
    const int width = bar->canvas.width;
    bar->value = static_cast<int16_t>(value);
    const int32_t span = bar->maximum - bar->minimum;
    // Multiplies before dividing to keep the fraction: range 0 to 200, width 40 and value 50 fill
    // 10 cells. An empty or reversed range counts as full.
    const int n = span > 0 ? static_cast<int>(static_cast<int32_t>(value - bar->minimum) * width / span) : width;
    // Cells once filled stay filled: a bar only changes when it grows.
    if (n <= bar->filled) return;
    canvas_fill_chars(bar->canvas, bar->filled, 0, n - bar->filled, FULL_BLOCK);
    bar->filled = static_cast<int16_t>(n);
}

void progress_bar_draw(ProgressBar* bar) {
    if (bar && bar->owner && bar->owner->shown) put_canvas(bar->canvas, bar->owner, bar->x, bar->y);
}

StaticText* static_text_create(int x, int y, int width, int height, int attribute, Window* window) {
    if (!window || width < 1 || height < 1) return nullptr;
    auto text = std::make_unique<StaticText>();
    text->enabled = 0;
    text->focused = 0;
    text->hot_key = -1;
    text->x = static_cast<int16_t>(x);
    text->y = static_cast<int16_t>(y);
    text->owner = window;
    // The low byte is read as signed, so -1 and 0x80 to 0xFF select the window scheme's slot 4;
    // 0x1F is used as given.
    text->attribute =
        static_cast<int8_t>(attribute) < 0 ? scheme_table[window->scheme][4] : static_cast<uint8_t>(attribute);
    canvas_size(text->canvas, width, height, static_cast<Cell>(text->attribute << 8 | ' '));
    register_ops();
    StaticText* result = text.get();
    if (!window_add_control(window, KIND_STATIC_TEXT, std::move(text))) return nullptr;
    return result;
}

void static_text_set(StaticText* text_area, int column, const char* text) {
    if (!text_area) return;
    ScreenBusy busy;
    canvas_fill_chars(text_area->canvas, 0, 0, text_area->canvas.width, ' ');
    // Width 0 cuts at the canvas edge, whose last cell stays blank: from column 0 of 20 cells, 19
    // characters fit before dots appear.
    canvas_text(text_area->canvas, column, 0, text ? text : "", 0);
    static_text_draw(text_area);
}

void static_text_set_name(StaticText* text_area, int column, const char* text) {
    if (!text_area) return;
    ScreenBusy busy;
    canvas_fill_chars(text_area->canvas, 0, 0, text_area->canvas.width, ' ');
    // The front is cut, so the end of a long name stays readable.
    canvas_name(text_area->canvas, column, 0, text, text_area->canvas.width - 1 - column, NameCut::Front);
    static_text_draw(text_area);
}

void static_text_draw(StaticText* text_area) {
    if (!text_area) return;
    ScreenBusy busy;
    if (text_area->owner && text_area->owner->shown)
        put_canvas(text_area->canvas, text_area->owner, text_area->x, text_area->y);
}
