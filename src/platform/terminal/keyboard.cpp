#include "platform/terminal/keyboard.h"

#include <algorithm>
#include <optional>

#include "platform/terminal/screen.h"
#include "platform/terminal/keys.h"
#include "platform/system/clock.h"
#include "platform/system/signals.h"

namespace {

constexpr uint64_t TICK_MS = 55;

struct Keyboard {
    std::unique_ptr<KeySource> source;
    std::function<void()> tick;
    std::optional<KeyCode> held;  // taken by key_pressed, given out by the next key_read
    MouseEvent mouse;             // behind the last KEY_MOUSE_EVENT taken
    // The last left press, for double clicks.
    bool pressed = false;
    uint64_t press_ms = 0;
    int press_column = 0;
    int press_row = 0;
    // The left button is down since a press there.
    bool left_down = false;
    int down_column = 0;
    int down_row = 0;
};

Keyboard& keyboard() {
    static Keyboard k;
    return k;
}

// Whether a key from the source is handed out: a mouse report only for a
// left press (counted as a double click where it is one), the release that
// ends a drag of it (on another cell than the press) or the wheel.
bool take(Keyboard& k, KeyCode key) {
    if (key != KEY_MOUSE_EVENT) return true;
    MouseEvent event = k.source->mouse();
    using Action = MouseEvent::Action;
    if (event.action == Action::WheelUp || event.action == Action::WheelDown) {
        k.mouse = event;
        return true;
    }
    if (event.action == Action::Release) {
        const bool drag = k.left_down && (event.column != k.down_column || event.row != k.down_row);
        k.left_down = false;
        if (!drag) return false;
        event.button = MouseEvent::LEFT;
        k.mouse = event;
        return true;
    }
    if (event.action != Action::Press || event.button != MouseEvent::LEFT) return false;
    k.left_down = true;
    k.down_column = event.column;
    k.down_row = event.row;
    const uint64_t now = clock_ms();
    const bool second =
        k.pressed && now - k.press_ms <= DOUBLE_CLICK_MS && event.column == k.press_column && event.row == k.press_row;
    event.clicks = second ? 2 : 1;
    // A third press starts over: it is a single click again.
    k.pressed = !second;
    k.press_ms = now;
    k.press_column = event.column;
    k.press_row = event.row;
    k.mouse = event;
    return true;
}

}  // namespace

KeyCode key_read() {
    Keyboard& k = keyboard();
    video_flush();
    signals_check();
    if (k.held) {
        const KeyCode key = *k.held;
        k.held.reset();
        return key;
    }
    if (!k.source) return KEY_ESC;
    uint64_t next_tick = clock_ms() + TICK_MS;
    for (;;) {
        const uint64_t now = clock_ms();
        const auto slice = static_cast<unsigned>(next_tick > now ? std::min(next_tick - now, TICK_MS) : 0);
        KeyCode key = 0;
        if (k.source->wait(key, slice)) {
            if (take(k, key)) return key;
            continue;
        }
        signals_check();
        if (clock_ms() >= next_tick) {
            next_tick = clock_ms() + TICK_MS;
            if (k.tick) {
                k.tick();
                video_flush();
            }
        }
    }
}

bool key_pressed() {
    Keyboard& k = keyboard();
    video_flush();
    signals_check();
    if (k.held) return true;
    KeyCode key = 0;
    while (k.source && k.source->poll(key)) {
        if (take(k, key)) {
            k.held = key;
            break;
        }
    }
    return k.held.has_value();
}

static const std::string& no_paste() {
    static const std::string none;
    return none;
}

const std::string& KeySource::pasted() const { return no_paste(); }

const std::string& paste_text() {
    const Keyboard& k = keyboard();
    return k.source ? k.source->pasted() : no_paste();
}

bool paste_cut() {
    const Keyboard& k = keyboard();
    return k.source && k.source->pasted_cut();
}
void key_drop_typed() {
    Keyboard& k = keyboard();
    k.held.reset();
    KeyCode key = 0;
    while (k.source && k.source->poll(key)) {
    }
}

const MouseEvent& mouse_event() { return keyboard().mouse; }

void mouse_event_repeat() { keyboard().held = KEY_MOUSE_EVENT; }

void tick_handler_set(std::function<void()> handler) { keyboard().tick = std::move(handler); }

void key_source_set(std::unique_ptr<KeySource> source) {
    Keyboard& k = keyboard();
    k.source = std::move(source);
    k.held.reset();
    k.mouse = MouseEvent{};
    k.pressed = false;
}

