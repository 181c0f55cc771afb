#pragma once
// Telling a HEX or S-record file from a binary one by its content.
#include <cstdint>
#include <string>

// FORMAT_ELF when the file begins as an ELF file does (a malformed one is then
// refused by its reader). Else FORMAT_INTEL when every line of the file begins
// as an Intel HEX record and at least as many of them are valid records as are
// not, or the bad ones hold nothing but hexadecimal digits after the mark,
// FORMAT_MOTOROLA the same for S-records, else FORMAT_BINARY (also for an
// empty or unreadable file). A record file with some bad lines is so read, and
// its reader names the first bad line.
int16_t source_format_detect(const std::string& path);
