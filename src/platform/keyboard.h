#pragma once
// Keyboard as BIOS key pairs: (scan << 8) | ascii, ascii 0 for extended keys.
#include <cstdint>
#include <functional>
#include <memory>

using KeyCode = uint16_t;

constexpr KeyCode key_pair(uint8_t ascii, uint8_t scan) { return static_cast<KeyCode>(scan << 8 | ascii); }
constexpr uint8_t key_ascii(KeyCode k) { return static_cast<uint8_t>(k & 0xFF); }
constexpr uint8_t key_scan(KeyCode k) { return static_cast<uint8_t>(k >> 8); }

// Waits for a key. While waiting, the tick handler runs about every 55 ms.
KeyCode key_read();
// True when a key is waiting (it stays waiting).
bool key_pressed();

// The periodic call made while key_read waits; empty to remove.
void tick_handler_set(std::function<void()> handler);

// Source of keys: the terminal, or a script in tests.
class KeySource {
public:
    virtual ~KeySource() = default;
    // Waits up to timeout_ms for a key; false on timeout.
    virtual bool wait(KeyCode& key, unsigned timeout_ms) = 0;
    virtual bool poll(KeyCode& key) = 0;
};
void key_source_set(std::unique_ptr<KeySource> source);
