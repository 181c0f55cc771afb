#pragma once
// A small dialog that asks for one hexadecimal number (a fill value, an address).
#include <cstdint>

// Shows title with label and a field of up to digits hex digits, starting
// with value; on OK or Enter stores the number typed in value and returns
// true. False on Cancel, Esc or an empty field. Leading zeros do not count
// towards digits; a longer number is "Out of range." and asked again, as is
// one above max.
bool hex_entry_dialog(const char* title, const char* label, int digits, uint32_t max, uint32_t& value);
