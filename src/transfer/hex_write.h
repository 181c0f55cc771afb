#pragma once
// Blocks of emulation memory to Intel HEX and Motorola S-record lines.
// Upper-case digits, CR LF line ends, at most 32 data bytes a record; the
// address width follows memory_kb.
#include <cstdint>

class File;

constexpr char S_RECORD_HEADER[] = "S0030000FC\r\n";  // written by write_s_records into an empty file
constexpr char S_RECORD_END[] = "S9030000FC\r\n";     // after the last block of every Motorola save
constexpr char INTEL_END[] = ":00000001FF\r\n";       // after the last block of an Intel save

// Append the records of length bytes of data, the first at address, to the
// output file. 0 when every line was written whole, 1 when a write fell short.
int write_intel_records(File& stream, const uint8_t* data, uint16_t length, uint32_t address);
int write_s_records(File& stream, const uint8_t* data, uint16_t length, uint32_t address);

// The end lines above: 0 when written whole, 1 otherwise.
int write_intel_end(File& stream);
int write_s_end(File& stream);
