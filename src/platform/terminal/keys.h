/*
 * Builds the program's key pairs as compile-time constants, from fixed scan codes or by small
 * formulas and tables. key_alt() and key_char() go from a character to its pair, while the SCAN_
 * and ASCII_ constants are cut out of the KEY_ pairs, so a code is written down in one place and
 * the rest follows it.
 */
#pragma once
// BIOS key pairs of the keys the program uses: (scan << 8) | ascii.
#include "platform/terminal/keyboard.h"

constexpr KeyCode KEY_ESC = key_pair(27, 0x01);
constexpr KeyCode KEY_ENTER = key_pair(13, 0x1C);
constexpr KeyCode KEY_TAB = key_pair(9, 0x0F);
// Shares Tab's scan code; only the ascii half tells them apart, 0F00h against 0F09h.
constexpr KeyCode KEY_SHIFT_TAB = key_pair(0, 0x0F);
constexpr KeyCode KEY_BACKSPACE = key_pair(8, 0x0E);
constexpr KeyCode KEY_SPACE = key_pair(' ', 0x39);
constexpr KeyCode KEY_INSERT = key_pair(0, 0x52);
constexpr KeyCode KEY_DELETE = key_pair(0, 0x53);
constexpr KeyCode KEY_UP = key_pair(0, 0x48);
constexpr KeyCode KEY_DOWN = key_pair(0, 0x50);
constexpr KeyCode KEY_LEFT = key_pair(0, 0x4B);
constexpr KeyCode KEY_RIGHT = key_pair(0, 0x4D);
constexpr KeyCode KEY_HOME = key_pair(0, 0x47);
constexpr KeyCode KEY_END = key_pair(0, 0x4F);
constexpr KeyCode KEY_PGUP = key_pair(0, 0x49);
constexpr KeyCode KEY_PGDN = key_pair(0, 0x51);
constexpr KeyCode KEY_CTRL_LEFT = key_pair(0, 0x73);
constexpr KeyCode KEY_CTRL_RIGHT = key_pair(0, 0x74);
constexpr KeyCode KEY_CTRL_END = key_pair(0, 0x75);
constexpr KeyCode KEY_CTRL_PGDN = key_pair(0, 0x76);
constexpr KeyCode KEY_CTRL_HOME = key_pair(0, 0x77);
constexpr KeyCode KEY_CTRL_PGUP = key_pair(0, 0x84);
// The same pair as key_shift_f(2): 53h + 2 = 55h.
constexpr KeyCode KEY_SHIFT_F2 = key_pair(0, 0x55);

// Holds for n from 1 to 10 and is not checked: F1 has scan 3Bh, F10 has 44h, which makes the pair
// 4400h.
constexpr KeyCode key_f(int n) { return key_pair(0, static_cast<uint8_t>(0x3A + n)); }        // F1..F10
// Scans 54h to 5Dh.
constexpr KeyCode key_shift_f(int n) { return key_pair(0, static_cast<uint8_t>(0x53 + n)); }  // Shift+F1..F10
// Scans 68h to 71h.
constexpr KeyCode key_alt_f(int n) { return key_pair(0, static_cast<uint8_t>(0x67 + n)); }    // Alt+F1..F10

// Alt+letter ('A'..'Z'), Alt+digit ('0'..'9') and Alt+'='; 0 for other characters.
constexpr KeyCode key_alt(char c) {
    // Indexed by the letter's place in the alphabet, but the values follow the rows of the
    // keyboard: Q, W and E are 10h, 11h and 12h.
    constexpr uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                     0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    // Folds to upper case, so 'a' and 'A' both give 1E00h.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c >= 'A' && c <= 'Z') return key_pair(0, letters[c - 'A']);
    // '1' gives 78h and '9' gives 80h. Zero comes after nine, as on the keyboard's digit row, and
    // so needs its own line.
    if (c >= '1' && c <= '9') return key_pair(0, static_cast<uint8_t>(0x78 + (c - '1')));
    if (c == '0') return key_pair(0, 0x81);
    if (c == '=') return key_pair(0, 0x83);
    return 0;
}

// Scan codes of the extended keys (ascii 0), as control key handlers receive them.
constexpr uint8_t SCAN_SHIFT_TAB = key_scan(KEY_SHIFT_TAB);
constexpr uint8_t SCAN_INSERT = key_scan(KEY_INSERT);
constexpr uint8_t SCAN_DELETE = key_scan(KEY_DELETE);
constexpr uint8_t SCAN_UP = key_scan(KEY_UP);
constexpr uint8_t SCAN_DOWN = key_scan(KEY_DOWN);
constexpr uint8_t SCAN_LEFT = key_scan(KEY_LEFT);
constexpr uint8_t SCAN_RIGHT = key_scan(KEY_RIGHT);
constexpr uint8_t SCAN_HOME = key_scan(KEY_HOME);
constexpr uint8_t SCAN_END = key_scan(KEY_END);
constexpr uint8_t SCAN_PGUP = key_scan(KEY_PGUP);
constexpr uint8_t SCAN_PGDN = key_scan(KEY_PGDN);
constexpr uint8_t SCAN_CTRL_LEFT = key_scan(KEY_CTRL_LEFT);
constexpr uint8_t SCAN_CTRL_RIGHT = key_scan(KEY_CTRL_RIGHT);
constexpr uint8_t SCAN_CTRL_END = key_scan(KEY_CTRL_END);
constexpr uint8_t SCAN_CTRL_PGDN = key_scan(KEY_CTRL_PGDN);
constexpr uint8_t SCAN_CTRL_HOME = key_scan(KEY_CTRL_HOME);
constexpr uint8_t SCAN_CTRL_PGUP = key_scan(KEY_CTRL_PGUP);
constexpr uint8_t scan_f(int n) { return key_scan(key_f(n)); }
constexpr uint8_t scan_alt_f(int n) { return key_scan(key_alt_f(n)); }
constexpr uint8_t scan_shift_f(int n) { return key_scan(key_shift_f(n)); }
// Gives 0 for a character that key_alt() does not know.
constexpr uint8_t scan_alt(char c) { return key_scan(key_alt(c)); }

// Characters of the keys that have one.
constexpr uint8_t ASCII_ESC = key_ascii(KEY_ESC);
constexpr uint8_t ASCII_ENTER = key_ascii(KEY_ENTER);
constexpr uint8_t ASCII_TAB = key_ascii(KEY_TAB);
constexpr uint8_t ASCII_BACKSPACE = key_ascii(KEY_BACKSPACE);
constexpr uint8_t ASCII_SPACE = key_ascii(KEY_SPACE);

// The pair a printable ASCII character (or Enter, Tab, Backspace, Esc) gives on a
// US keyboard; control characters 1-26 as Ctrl+letter; other bytes get scan 0.
constexpr KeyCode key_char(uint8_t c) {
    // Indexed by c - 32, from space to '~'. Characters on one key share its scan code, shifted or
    // not: '1' and '!' are both 02h.
    constexpr uint8_t printable[95] = {0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,
                                       0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  //  !"#$%&'()*+,-./
                                       0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                       0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 0-9:;<=>?
                                       0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,
                                       0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // @A-O
                                       0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,
                                       0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // P-Z[\]^_
                                       0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,
                                       0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // `a-o
                                       0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,
                                       0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29};  // p-z{|}~
    // Enter, Tab and Backspace must be tested before the Ctrl+letter range, which contains 13, 9
    // and 8: otherwise 13 would come out as Ctrl+M, 320Dh, instead of 1C0Dh.
    if (c == 13) return KEY_ENTER;
    if (c == 9) return KEY_TAB;
    if (c == 8) return KEY_BACKSPACE;
    // 27 lies outside both ranges below and would end up with scan 0.
    if (c == 27) return KEY_ESC;
    // Borrows the scan code of the letter's key: 3 (Ctrl+C) looks up 'c' at index 67, finds 2Eh
    // and gives 2E03h.
    if (c >= 1 && c <= 26) return key_pair(c, printable['a' + c - 1 - 32]);
    // 'A' gives 1E41h and 'a' gives 1E61h.
    if (c >= 32 && c <= 126) return key_pair(c, printable[c - 32]);
    // Left over are 0, 28 to 31 and everything from 127 up; for 0 the whole pair is 0.
    return key_pair(c, 0);
}
