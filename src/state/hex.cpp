/*
 * Converts digit by digit without checking the text, four bits of the value for each digit.
 */
#include "state/hex.h"

uint32_t hex_to_u32(const char* text) {
    uint32_t value = 0;
    for (; *text; ++text) {
        uint32_t c = static_cast<unsigned char>(*text);
        // 'A' is 0x41, and 0x41 - 0x37 gives 10; "1F" goes 1, then 1 * 16 + 15 = 31.
        value = value * 16 + (c > '9' ? c - 0x37 : c - '0');
    }
    return value;
}

void u32_to_hex(uint32_t value, char* out, int leading_zeros) {
    static const char digits[] = "0123456789ABCDEF";
    char all[8];
    for (int i = 7; i >= 0; --i, value >>= 4) all[i] = digits[value & 0xF];
    int first = 0;
    // Stopping at index 7 keeps the last digit, so 0 becomes "0".
    if (!leading_zeros)
        while (first < 7 && all[first] == '0') ++first;
    int n = 0;
    for (int i = first; i < 8; ++i) out[n++] = all[i];
    out[n] = '\0';
}
