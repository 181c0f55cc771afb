#pragma once
// Hexadecimal text to and from 32-bit values.
#include <cstdint>

// Digits '0'-'9' and 'A'-'F', most significant first; the caller upper-cases
// and checks the text. Overflow keeps the low 32 bits (the last eight digits).
uint32_t hex_to_u32(const char* text);
// Upper-case digits and a NUL into out (at least 9 bytes): eight digits with
// leading_zeros, else without leading zeros but at least one digit.
void u32_to_hex(uint32_t value, char* out, int leading_zeros);
