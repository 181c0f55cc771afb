/*
 * Reading and checking for keys share one process-wide state: the installed source, the tick
 * handler and at most one held key. key_pressed takes a key out of the source and holds it;
 * key_read gives that one out before it waits on the source, so typing order is kept.
 */
#include "platform/keys/keyboard.h"

#include <algorithm>
#include <optional>

#include "platform/display/screen.h"
#include "platform/keys/keys.h"
#include "platform/system/clock.h"
#include "platform/system/signals.h"

namespace {

constexpr uint64_t TICK_MS = 55;

struct Keyboard {
    std::unique_ptr<KeySource> source;
    std::function<void()> tick;
    std::optional<KeyCode> held;  // taken by key_pressed, given out by the next key_read
};

Keyboard& keyboard() {
    static Keyboard k;
    return k;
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
        // Sleeps only up to the tick: 20 ms into the period, 35 remain. A deadline already passed
        // gives 0, as the unsigned subtraction would wrap.
        const auto slice = static_cast<unsigned>(next_tick > now ? std::min(next_tick - now, TICK_MS) : 0);
        KeyCode key = 0;
        if (k.source->wait(key, slice)) return key;
        signals_check();
        if (clock_ms() >= next_tick) {
            // Counted from now, so a late wake-up costs one tick, not a burst of them.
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
    if (k.source && k.source->poll(key)) k.held = key;
    return k.held.has_value();
}

void key_drop_typed() {
    Keyboard& k = keyboard();
    k.held.reset();
    KeyCode key = 0;
    while (k.source && k.source->poll(key)) {
    }
}

void tick_handler_set(std::function<void()> handler) { keyboard().tick = std::move(handler); }

void key_source_set(std::unique_ptr<KeySource> source) {
    Keyboard& k = keyboard();
    k.source = std::move(source);
    // A key held from the former source must not answer for the new one.
    k.held.reset();
}

KeySource* key_source_get() { return keyboard().source.get(); }
