#pragma once
// Small text helpers shared by the platform's users.
#include <cstdint>
#include <string>

// Upper-case hexadecimal digits without leading zeros (at least one).
std::string hex_text(uint32_t value);
// The text with control bytes shown as '?', for lines on a terminal: a name
// from a file or the environment must not send escape sequences.
std::string printable_text(const std::string& text);
