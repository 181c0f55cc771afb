#pragma once
// Keyboard as BIOS key pairs: (scan << 8) | ascii, ascii 0 for extended keys.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

using KeyCode = uint16_t;

constexpr KeyCode key_pair(uint8_t ascii, uint8_t scan) { return static_cast<KeyCode>(scan << 8 | ascii); }
constexpr uint8_t key_ascii(KeyCode k) { return static_cast<uint8_t>(k & 0xFF); }
constexpr uint8_t key_scan(KeyCode k) { return static_cast<uint8_t>(k >> 8); }

// A bracketed paste from the terminal arrives whole as this key, never as the
// keys its text would make; paste_text() holds what was pasted. Scan FEh is no
// key of the BIOS.
constexpr KeyCode KEY_PASTE_EVENT = key_pair(0, 0xFE);
// A mouse report (xterm's SGR or X10 form) arrives as this key; mouse_event()
// tells what it was. Scan FFh is no key of the BIOS.
constexpr KeyCode KEY_MOUSE_EVENT = key_pair(0, 0xFF);

struct MouseEvent {
    enum class Action : uint8_t { Press, Release, WheelUp, WheelDown };
    static constexpr uint8_t SHIFT = 1, ALT = 2, CTRL = 4;  // modifiers
    static constexpr uint8_t LEFT = 0, MIDDLE = 1, RIGHT = 2;

    Action action = Action::Press;
    uint8_t button = LEFT;  // presses; a release may not know its button
    uint8_t modifiers = 0;
    uint8_t clicks = 1;  // 2: a left press on the cell of one shortly before
    // 0-based cells: of the terminal as decoded, of the program's screen once
    // a key source hands the report over (outside it: below 0 or past it).
    int column = 0;
    int row = 0;
};

// Waits for a key. Flushes the screen first; while waiting, the tick handler
// runs about every 55 ms. A quit signal runs the quit handler (signals.h).
KeyCode key_read();
// True when a key is waiting (it stays waiting for key_read). Flushes the screen.
bool key_pressed();
// Drops the keys typed so far, without waiting: they were typed while nothing
// asked for them, and must not answer what comes next.
void key_drop_typed();

// The report behind the KEY_MOUSE_EVENT that key_read returned last. Only left
// presses, the wheel and the left release that ends a drag (on another cell
// than its press) are handed out; other releases and buttons are dropped.
const MouseEvent& mouse_event();
// The next key_read returns that KEY_MOUSE_EVENT again (a click that closed a menu
// goes on to what it was on).
void mouse_event_repeat();
// Two left presses on one cell this close together make a double click.
constexpr unsigned DOUBLE_CLICK_MS = 400;

// The text of the KEY_PASTE_EVENT that key_read returned last, as the terminal
// sent it (UTF-8), and whether it was cut to KEY_PASTE_MAX bytes.
const std::string& paste_text();
bool paste_cut();
constexpr size_t KEY_PASTE_MAX = 256 * 1024;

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
    // The text of the KEY_PASTE_EVENT taken last, and whether it was cut.
    virtual const std::string& pasted() const;
    virtual bool pasted_cut() const { return false; }
    // The report of the KEY_MOUSE_EVENT taken last, in the program's screen cells.
    virtual MouseEvent mouse() const { return {}; }
};
// Installs the one source of keys; null removes it (key_read then returns Esc).
void key_source_set(std::unique_ptr<KeySource> source);
