#pragma once
// Code page 437, the PC's character set, and Unicode.
#include <cstdint>
#include <string>

// The character a PC shows for the byte (0 and FFh show as blanks).
char32_t cp437_to_unicode(uint8_t byte);
// The byte showing that character, or -1 when code page 437 has none.
int cp437_from_unicode(char32_t ch);
// UTF-8 of one character, and of a string of CP437 bytes.
std::string utf8_encode(char32_t ch);
std::string cp437_to_utf8(const std::string& bytes);
