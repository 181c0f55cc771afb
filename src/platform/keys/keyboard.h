#pragma once
// Keyboard as BIOS key pairs: (scan << 8) | ascii, ascii 0 for extended keys.
#include <cstdint>
#include <functional>
#include <memory>

using KeyCode = uint16_t;

constexpr KeyCode key_pair(uint8_t ascii, uint8_t scan) { return static_cast<KeyCode>(scan << 8 | ascii); }
constexpr uint8_t key_ascii(KeyCode k) { return static_cast<uint8_t>(k & 0xFF); }
constexpr uint8_t key_scan(KeyCode k) { return static_cast<uint8_t>(k >> 8); }

// Waits for a key. Flushes the screen first; while waiting, the tick handler
// runs about every 55 ms. A quit signal runs the quit handler (signals.h).
KeyCode key_read();
// True when a key is waiting (it stays waiting for key_read). Flushes the screen.
bool key_pressed();
// Drops the keys typed so far, without waiting: they were typed while nothing
// asked for them, and must not answer what comes next.
void key_drop_typed();

// The periodic call made while key_read waits; empty to remove.
void tick_handler_set(std::function<void()> handler);

// Source of keys: the terminal, or a script in tests.
class KeySource {
public:
    virtual ~KeySource() = default;
    // Waits up to timeout_ms for a key and takes it; false on timeout (or an
    // interrupting signal).
    virtual bool wait(KeyCode& key, unsigned timeout_ms) = 0;
    // Takes a key if one is waiting, without waiting.
    virtual bool poll(KeyCode& key) = 0;
};
// Installs the one source of keys; null removes it (key_read then returns Esc).
void key_source_set(std::unique_ptr<KeySource> source);
KeySource* key_source_get();
