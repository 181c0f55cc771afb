#pragma once
// Telling a HEX or S-record file from a binary one by its content.
#include <cstdint>
#include <string>

// FORMAT_ELF when the file begins as an ELF file does (a malformed one is
// then refused by its reader); FORMAT_INTEL when every line of the file is a valid Intel HEX record,
// FORMAT_MOTOROLA when every line is a valid S-record, else FORMAT_BINARY
// (also for an empty or unreadable file).
int16_t source_format_detect(const std::string& path);
