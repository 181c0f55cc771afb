#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/system/clock.h"
#include "platform/keys/keyboard.h"
#include "platform/system/signals.h"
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

void put_canvas(const Canvas& canvas, const Window* owner, int x, int y) {
    const int left = owner->x + x;
    const int top = owner->y + y;
    screen_put(left, top, left + canvas.width - 1, top + canvas.height - 1, canvas.cells.data());
}

// A title such as " Loading " without its padding.
std::string trimmed(const char* title) {
    std::string s = title ? title : "";
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

void console_report(ProgressBar* bar, int value) {
    const int span = bar->maximum - bar->minimum;
    const int percent = span > 0 ? static_cast<int>((value - bar->minimum) * 100L / span) : 100;
    const int tenth = percent / 10;
    if (tenth <= bar->console_tenth) return;
    bar->console_tenth = static_cast<int16_t>(tenth);
    const std::string line = trimmed(bar->owner->title) + " " + std::to_string(percent) + "%";
    console_line(line.c_str());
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
    if (mono_mode()) canvas_frame(window->canvas, x - 1, y - 1, width + 2, height + 2, 1, 0x07);
    progress_bar_set(bar.get(), minimum);
    register_ops();
    ProgressBar* result = bar.get();
    if (!window_add_control(window, KIND_PROGRESS_BAR, std::move(bar))) return nullptr;
    return result;
}

void progress_bar_set(ProgressBar* bar, int value) {
    if (!bar) return;
    value = std::clamp(value, static_cast<int>(bar->minimum), std::max<int>(bar->minimum, bar->maximum));
    const int width = bar->canvas.width;
    bar->value = static_cast<int16_t>(value);
    canvas_set_attr(bar->canvas, 0, 0, width, progress_bar_attr, 0);
    const int32_t span = bar->maximum - bar->minimum;
    const int n = span > 0 ? static_cast<int>(static_cast<int32_t>(value - bar->minimum) * width / span) : width;
    canvas_fill_chars(bar->canvas, 0, 0, n, FULL_BLOCK);
}

void progress_bar_draw(ProgressBar* bar) {
    if (!bar) return;
    if (ui_console) {
        if (bar->console_report) {
            console_report(bar, bar->value);
        }
        return;
    }
    if (bar->owner && bar->owner->shown) put_canvas(bar->canvas, bar->owner, bar->x, bar->y);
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
    text->attribute = static_cast<int8_t>(attribute) < 0 ? scheme_table[window->scheme][4]
                                                          : static_cast<uint8_t>(attribute);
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
    canvas_text(text_area->canvas, column, 0, text ? text : "", 0);
    static_text_draw(text_area);
}

void static_text_draw(StaticText* text_area) {
    if (!text_area) return;
    ScreenBusy busy;
    if (text_area->owner && text_area->owner->shown)
        put_canvas(text_area->canvas, text_area->owner, text_area->x, text_area->y);
}

WindowPtr progress_window_open(const char* title, int steps, ProgressBar*& bar, bool esc_row) {
    WindowPtr window = window_create(0, 0, 40, esc_row ? 6 : 5, 0, 1, title, true, true, nullptr);
    bar = nullptr;
    if (!window) return window;
    if (esc_row) {
        canvas_set_attr(window->canvas, 2, 4, 36, scheme_table[1][4], 0);
        canvas_text_at(window->canvas, 0, 4, 1, "Press ESC Key To Abort");
    }
    bar = progress_bar_create(4, 2, 32, 1, 0, std::max(steps, 1) - 1, window.get());
    if (bar) bar->console_report = true;
    progress_bar_set(bar, 0);
    if (ui_console) {
        progress_bar_draw(bar);
        return window;
    }
    window_open(window.get());
    window_activate(window.get());
    video_flush();
    return window;
}

bool progress_escape() {
    if (ui_console) {
        // No keys without a terminal, but a quit signal still ends the run.
        signals_check();
        return false;
    }
    if (!key_pressed()) return false;
    return key_ascii(key_read()) == 27;
}

void wait_window(int seconds, const char* title) {
    const int steps = 2 * std::max(seconds, 0);
    if (steps == 0) return;
    WindowPtr window;
    ProgressBar* bar = nullptr;
    if (ui_console) {
        console_line(trimmed(title).c_str());
    } else {
        window = window_create(0, 0, 38, 5, 0, 1, title, true, true, nullptr);
        if (window) bar = progress_bar_create(4, 2, 30, 1, 0, steps - 1, window.get());
        progress_bar_set(bar, 0);
        window_open(window.get());
        window_activate(window.get());
    }
    for (int i = 0; i < steps; ++i) {
        progress_bar_set(bar, i);
        progress_bar_draw(bar);
        if (!ui_console) video_flush();
        clock_delay_ms(500);
    }
    window_destroy(window);
}
