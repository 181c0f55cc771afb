#pragma once
// Terminal input bytes to BIOS key pairs. xterm, tmux, rxvt and the Linux
// console sequences; Alt arrives as an Esc prefix. Keys without a BIOS pair
// are dropped. Mouse reports (SGR, and the X10 form of terminals without it)
// become KEY_MOUSE_EVENT, with the report in mouse().
#include <cstddef>
#include <string>
#include <vector>

#include "platform/keys/keyboard.h"

class KeyDecoder {
public:
    // How long a lone Esc waits for the rest of a sequence.
    static constexpr unsigned ESC_DELAY_MS = 25;
    // The most bytes the terminal hands over at once.
    static constexpr size_t READ_BYTES = 256;

    // Bytes are fed only once no complete key is left, so the buffer never
    // outgrows this room: a pasted path leaves the heap as it found it.
    KeyDecoder() { buffer_.reserve(2 * READ_BYTES); }

    void feed(const char* bytes, size_t count) {
        buffer_.append(bytes, count);
        expired_ = false;
    }
    // The next complete key; false when none is complete yet.
    bool next(KeyCode& key);
    // The report behind the last KEY_MOUSE_EVENT, in 0-based terminal cells.
    const MouseEvent& mouse() const { return mouse_; }
    // Bytes are waiting for the rest of a sequence (an Esc prefix).
    bool incomplete() const { return !buffer_.empty(); }
    // The Esc delay passed: what is waiting is taken as it stands.
    void expire() { expired_ = true; }

private:
    std::string buffer_;
    bool expired_ = false;
    MouseEvent mouse_;
};

// Every key a byte string holds, as if the Esc delay passed at its end.
std::basic_string<KeyCode> key_decode_all(const std::string& bytes);
// Every mouse report a byte string holds, the same way.
std::vector<MouseEvent> mouse_decode_all(const std::string& bytes);
