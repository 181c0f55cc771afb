#include "platform/keys/key_decode.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/display/cp437.h"
#include "platform/keys/keys.h"

namespace {

constexpr char ESC = 27;

// xterm's bracketed paste marks.
constexpr std::string_view PASTE_START = "\x1b[200~";
constexpr std::string_view PASTE_END = "\x1b[201~";

enum class Status { NeedMore, Key, Drop };

struct Step {
    Status status;
    size_t used;
    KeyCode key = 0;
    MouseEvent mouse{};
};

enum class Nav { Up, Down, Right, Left, Home, End, Insert, Delete, PgUp, PgDn };

// xterm modifier parameter: 1 + (shift 1 | alt 2 | ctrl 4 | meta 8).
constexpr int SHIFT = 1, ALT = 2, CTRL = 4;

Step key(size_t used, KeyCode k) { return k ? Step{Status::Key, used, k} : Step{Status::Drop, used}; }

KeyCode nav_key(Nav nav, int mods) {
    // Shift leaves the grey keys as they are, as the BIOS does.
    if (mods == 0 || mods == SHIFT) {
        constexpr KeyCode plain[] = {KEY_UP,  KEY_DOWN,   KEY_RIGHT,  KEY_LEFT, KEY_HOME,
                                     KEY_END, KEY_INSERT, KEY_DELETE, KEY_PGUP, KEY_PGDN};
        return plain[static_cast<int>(nav)];
    }
    if (mods != CTRL) return 0;
    switch (nav) {
    case Nav::Left: return KEY_CTRL_LEFT;
    case Nav::Right: return KEY_CTRL_RIGHT;
    case Nav::Home: return KEY_CTRL_HOME;
    case Nav::End: return KEY_CTRL_END;
    case Nav::PgUp: return KEY_CTRL_PGUP;
    case Nav::PgDn: return KEY_CTRL_PGDN;
    default: return 0;
    }
}

KeyCode function_key(int n, int mods) {
    if (n < 1 || n > 10) return 0;
    switch (mods) {
    case 0: return key_f(n);
    case SHIFT: return key_pair(0, static_cast<uint8_t>(0x53 + n));
    case CTRL: return key_pair(0, static_cast<uint8_t>(0x5D + n));
    case ALT: return key_alt_f(n);
    default: return 0;
    }
}

bool is_function_key(KeyCode k) { return key_ascii(k) == 0 && key_scan(k) >= 0x3B && key_scan(k) <= 0x44; }

// Modifier bits from an xterm parameter (absent = none).
int modifiers(const std::vector<int>& params, size_t index) {
    if (index >= params.size() || params[index] < 1) return 0;
    return (params[index] - 1) & 0x0F;
}

KeyCode final_letter(char final, int mods) {
    switch (final) {
    case 'A': return nav_key(Nav::Up, mods);
    case 'B': return nav_key(Nav::Down, mods);
    case 'C': return nav_key(Nav::Right, mods);
    case 'D': return nav_key(Nav::Left, mods);
    case 'H': return nav_key(Nav::Home, mods);
    case 'F': return nav_key(Nav::End, mods);
    case 'P': return function_key(1, mods);
    case 'Q': return function_key(2, mods);
    case 'R': return function_key(3, mods);
    case 'S': return function_key(4, mods);
    default: return 0;
    }
}

// ESC [ code ~ (and rxvt's ^ for Ctrl, $ for Shift).
KeyCode tilde_key(int code, int mods) {
    switch (code) {
    case 1:
    case 7: return nav_key(Nav::Home, mods);
    case 2: return nav_key(Nav::Insert, mods);
    case 3: return nav_key(Nav::Delete, mods);
    case 4:
    case 8: return nav_key(Nav::End, mods);
    case 5: return nav_key(Nav::PgUp, mods);
    case 6: return nav_key(Nav::PgDn, mods);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return function_key(code - 10, mods);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return function_key(code - 11, mods);
    default: return 0;
    }
}

// A report's button byte (SGR: the first parameter; X10: the byte less 32):
// the button in its low two bits, shift 4, alt 8, ctrl 16, motion 32, wheel 64.
Step mouse_report(size_t used, int code, int column, int row, bool release) {
    // Motion, the wheel's sideways buttons and buttons 8 to 11 are none of ours;
    // so is a report without a cell.
    if ((code & 32) || code >= 128 || column < 1 || row < 1) return Step{Status::Drop, used};
    MouseEvent event;
    event.modifiers = static_cast<uint8_t>(((code & 4) ? MouseEvent::SHIFT : 0) | ((code & 8) ? MouseEvent::ALT : 0) |
                                           ((code & 16) ? MouseEvent::CTRL : 0));
    event.column = column - 1;
    event.row = row - 1;
    const int button = code & 3;
    if (code & 64) {
        if (button > 1 || release) return Step{Status::Drop, used};
        event.action = button == 0 ? MouseEvent::Action::WheelUp : MouseEvent::Action::WheelDown;
    } else if (release || button == 3) {  // X10 says only that a button went up
        event.action = MouseEvent::Action::Release;
        event.button = static_cast<uint8_t>(button == 3 ? MouseEvent::LEFT : button);
    } else {
        event.action = MouseEvent::Action::Press;
        event.button = static_cast<uint8_t>(button);
    }
    Step step{Status::Key, used, KEY_MOUSE_EVENT};
    step.mouse = event;
    return step;
}

// ESC [ < button ; column ; row M (press) or m (release).
Step sgr_mouse(std::string_view s, bool final) {
    constexpr size_t LONGEST = 3 + 3 * 6;  // three parameters of up to five digits and their separators
    int params[3] = {0, 0, 0};
    size_t count = 0;
    bool digits = false;
    bool malformed = false;
    for (size_t i = 3; i < s.size(); ++i) {
        const char c = s[i];
        if (i > LONGEST) {
            // No report is this long: it goes whole, up to its final byte where that has come.
            size_t end = i;
            while (end < s.size() && ((s[end] >= '0' && s[end] <= '9') || s[end] == ';')) ++end;
            if (end < s.size() && (s[end] == 'M' || s[end] == 'm')) ++end;
            return Step{Status::Drop, end};
        }
        if (c >= '0' && c <= '9') {
            if (count < 3) params[count] = std::min(params[count] * 10 + (c - '0'), 100000);
            digits = true;
        } else if (c == ';') {
            malformed = malformed || !digits;
            ++count;
            digits = false;
        } else if (c >= 0x20 && c <= 0x3F) {
            malformed = true;  // other parameter and intermediate bytes: not a report
        } else if (c >= 0x40 && c <= 0x7E) {
            if (malformed || count != 2 || !digits || (c != 'M' && c != 'm')) return Step{Status::Drop, i + 1};
            return mouse_report(i + 1, params[0], params[1], params[2], c == 'm');
        } else {
            // Broken off: what follows is input of its own.
            return Step{Status::Drop, i};
        }
    }
    return final ? Step{Status::Drop, s.size()} : Step{Status::NeedMore, 0};
}

// ESC [ M and three bytes, each the value plus 32.
Step x10_mouse(std::string_view s, bool final) {
    if (s.size() < 6) return final ? Step{Status::Drop, s.size()} : Step{Status::NeedMore, 0};
    const auto at = [&](size_t i) { return static_cast<uint8_t>(s[i]) - 32; };
    return mouse_report(6, at(3), at(4), at(5), false);
}

Step csi(std::string_view s, bool final) {
    // s starts with ESC [.
    if (s.size() > 2 && s[2] == '<') return sgr_mouse(s, final);
    if (s.size() > 2 && s[2] == 'M') return x10_mouse(s, final);
    if (s.size() > 2 && s[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
        if (s.size() < 4) return final ? Step{Status::Drop, s.size()} : Step{Status::NeedMore, 0};
        const char c = s[3];
        return key(4, c >= 'A' && c <= 'E' ? function_key(c - 'A' + 1, 0) : 0);
    }
    std::vector<int> params;
    int value = -1;
    size_t i = 2;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (c - '0');
            if (value > 100000) value = 100000;
        } else if (c == ';') {
            params.push_back(value);
            value = -1;
        } else if (c >= 0x3A && c <= 0x3F) {
            value = 100000;  // sub-parameters and private parameters: nothing of ours
        } else {
            break;
        }
    }
    while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) ++i;  // intermediates
    if (i == s.size()) return final ? Step{Status::Drop, s.size()} : Step{Status::NeedMore, 0};
    const char end = s[i];
    const size_t used = i + 1;
    if (end < 0x40 || end > 0x7E) return Step{Status::Drop, i};  // broken off by another byte
    params.push_back(value);
    const int first = params[0] < 0 ? 1 : params[0];
    switch (end) {
    case '~': return key(used, tilde_key(first, modifiers(params, 1)));
    case '^': return key(used, params.size() == 1 ? tilde_key(first, CTRL) : 0);
    case '$': return key(used, params.size() == 1 ? tilde_key(first, SHIFT) : 0);
    case 'Z': return key(used, params.size() == 1 ? KEY_SHIFT_TAB : 0);
    case 'a':  // rxvt Shift+arrows
    case 'b':
    case 'c':
    case 'd': return key(used, params.size() == 1 && params[0] < 0 ? final_letter(static_cast<char>(end - 32), 0) : 0);
    default: return key(used, final_letter(end, modifiers(params, 1)));
    }
}

Step ss3(std::string_view s, bool final) {
    // s starts with ESC O; an optional modifier digit may come before the final byte.
    size_t i = 2;
    int mods = 0;
    if (i < s.size() && s[i] >= '2' && s[i] <= '9') mods = (s[i++] - '1') & 0x0F;
    if (i == s.size()) {
        if (!final) return Step{Status::NeedMore, 0};
        return s.size() == 2 ? key(2, key_alt('O')) : Step{Status::Drop, s.size()};
    }
    const char c = s[i];
    const size_t used = i + 1;
    switch (c) {
    case 'M': return key(used, KEY_ENTER);       // keypad in application mode
    case 'c': return key(used, KEY_CTRL_RIGHT);  // rxvt
    case 'd': return key(used, KEY_CTRL_LEFT);
    default: break;
    }
    if (c >= 'j' && c <= 'y') {  // keypad * + , - . / 0-9
        return key(used, key_char(static_cast<uint8_t>("*+,-./0123456789"[c - 'j'])));
    }
    return key(used, final_letter(c, mods));
}

Step utf8(std::string_view s, bool final) {
    const auto lead = static_cast<uint8_t>(s[0]);
    size_t length = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead >= 0xF8) return Step{Status::Drop, 1};
    char32_t ch = lead & (0x3F >> (length - 1));
    for (size_t i = 1; i < length; ++i) {
        if (i >= s.size()) return final ? Step{Status::Drop, i} : Step{Status::NeedMore, 0};
        const auto next = static_cast<uint8_t>(s[i]);
        if ((next & 0xC0) != 0x80) return Step{Status::Drop, i};
        ch = ch << 6 | (next & 0x3F);
    }
    const int byte = cp437_from_unicode(ch);
    return key(length, byte >= 0x80 ? key_pair(static_cast<uint8_t>(byte), 0) : 0);
}

Step plain(uint8_t c) {
    switch (c) {
    case 0x7F:
    case 0x08: return key(1, KEY_BACKSPACE);
    case 0x0D:
    case 0x0A: return key(1, KEY_ENTER);
    default: break;
    }
    if (c == 0 || (c >= 28 && c <= 31)) return Step{Status::Drop, 1};
    return key(1, key_char(c));
}

Step decode(std::string_view s, bool final) {
    const auto c = static_cast<uint8_t>(s[0]);
    if (c >= 0x80) return utf8(s, final);
    if (c != ESC) return plain(c);
    if (s.size() == 1) return final ? key(1, KEY_ESC) : Step{Status::NeedMore, 0};
    const char second = s[1];
    if (second == '[') return csi(s, final);
    if (second == 'O') return ss3(s, final);
    if (second == ESC) {
        // Alt with a function key: ESC followed by the key's own sequence.
        if (s.size() == 2) return final ? key(1, KEY_ESC) : Step{Status::NeedMore, 0};
        if (s[2] != '[' && s[2] != 'O') return key(1, KEY_ESC);
        const Step inner = decode(s.substr(1), final);
        if (inner.status == Status::NeedMore) return inner;
        if (inner.status == Status::Key && is_function_key(inner.key))
            return key(inner.used + 1, key_alt_f(key_scan(inner.key) - 0x3A));
        return Step{Status::Drop, inner.used + 1};
    }
    // Any other key behind the prefix is that key with Alt: Alt+Enter,
    // Alt+Backspace, Alt+Ctrl+letter and Alt with a non-ASCII character are
    // none of ours, and must not turn into Esc and a second key.
    const auto byte = static_cast<uint8_t>(second);
    if (byte >= 0x80) {
        const Step inner = utf8(s.substr(1), final);
        return inner.status == Status::NeedMore ? inner : Step{Status::Drop, inner.used + 1};
    }
    return key(2, key_alt(second));
}

}  // namespace

bool KeyDecoder::paste_step() {
    const size_t end = buffer_.find(PASTE_END);
    size_t take = end;
    if (end == std::string::npos) {
        // What may be the start of the end mark waits for the rest of it.
        size_t keep = std::min(buffer_.size(), PASTE_END.size() - 1);
        while (keep > 0 && !PASTE_END.starts_with(std::string_view(buffer_).substr(buffer_.size() - keep))) --keep;
        take = buffer_.size() - keep;
    }
    const size_t room = KEY_PASTE_MAX - paste_.size();
    if (take > room) paste_cut_ = true;
    paste_.append(buffer_, 0, std::min(take, room));
    if (end == std::string::npos) {
        buffer_.erase(0, take);
        return false;
    }
    buffer_.erase(0, end + PASTE_END.size());
    in_paste_ = false;
    return true;
}

bool KeyDecoder::next(KeyCode& out) {
    while (!buffer_.empty()) {
        if (!in_paste_ && std::string_view(buffer_).starts_with(PASTE_START)) {
            buffer_.erase(0, PASTE_START.size());
            paste_.clear();
            paste_cut_ = false;
            in_paste_ = true;
        }
        if (in_paste_) {
            if (!paste_step()) return false;
            out = KEY_PASTE_EVENT;
            return true;
        }
        const Step step = decode(buffer_, expired_);
        if (step.status == Status::NeedMore) return false;
        buffer_.erase(0, step.used);
        if (step.status == Status::Key) {
            out = step.key;
            if (out == KEY_MOUSE_EVENT) mouse_ = step.mouse;
            return true;
        }
    }
    expired_ = false;
    return false;
}

std::basic_string<KeyCode> key_decode_all(const std::string& bytes) {
    KeyDecoder decoder;
    decoder.feed(bytes.data(), bytes.size());
    std::basic_string<KeyCode> keys;
    KeyCode k = 0;
    while (decoder.next(k)) keys += k;
    decoder.expire();
    while (decoder.next(k)) keys += k;
    return keys;
}

std::vector<MouseEvent> mouse_decode_all(const std::string& bytes) {
    KeyDecoder decoder;
    decoder.feed(bytes.data(), bytes.size());
    decoder.expire();
    std::vector<MouseEvent> reports;
    KeyCode k = 0;
    while (decoder.next(k))
        if (k == KEY_MOUSE_EVENT) reports.push_back(decoder.mouse());
    return reports;
}
