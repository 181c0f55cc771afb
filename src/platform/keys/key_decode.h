#pragma once
// Terminal input bytes to BIOS key pairs. xterm, tmux, rxvt and the Linux
// console sequences; Alt arrives as an Esc prefix. Keys without a BIOS pair
// are dropped. Mouse reports (SGR, and the X10 form of terminals without it)
// become KEY_MOUSE_EVENT, with the report in mouse(). A bracketed paste
// (ESC [ 200 ~ ... ESC [ 201 ~) becomes one KEY_PASTE_EVENT, its text in
// paste(), whatever the text holds.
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
    // The paste buffer, too, has its room from the start.
    KeyDecoder() {
        buffer_.reserve(2 * READ_BYTES);
        paste_.reserve(KEY_PASTE_MAX);
    }

    void feed(const char* bytes, size_t count) {
        buffer_.append(bytes, count);
        expired_ = false;
    }
    // The next complete key; false when none is complete yet.
    bool next(KeyCode& key);
    // The report behind the last KEY_MOUSE_EVENT, in 0-based terminal cells.
    const MouseEvent& mouse() const { return mouse_; }
    // The text of the last KEY_PASTE_EVENT, and whether it was cut to KEY_PASTE_MAX.
    const std::string& paste() const { return paste_; }
    bool paste_cut() const { return paste_cut_; }
    // Bytes are waiting for the rest of a sequence (an Esc prefix). Inside a
    // paste nothing is: its end comes when the terminal sends it.
    bool incomplete() const { return !in_paste_ && !buffer_.empty(); }
    // The Esc delay passed: what is waiting is taken as it stands.
    void expire() { expired_ = true; }

private:
    // Takes the paste's text up to its end; true once the end has come.
    bool paste_step();

    std::string buffer_;
    bool expired_ = false;
    std::string paste_;
    bool in_paste_ = false;
    bool paste_cut_ = false;
    MouseEvent mouse_;
};

// Every key a byte string holds, as if the Esc delay passed at its end.
std::basic_string<KeyCode> key_decode_all(const std::string& bytes);
// Every mouse report a byte string holds, the same way.
std::vector<MouseEvent> mouse_decode_all(const std::string& bytes);
