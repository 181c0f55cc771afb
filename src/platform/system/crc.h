#pragma once
// zlib's CRC-32, with zlib opened on first use rather than linked: most runs,
// short batch loads, ask for no CRC and never pay for loading it.
#include <cstddef>
#include <cstdint>
#include <string>

// Loads zlib; false, with the reason in error, when it cannot be loaded.
bool crc32_ready(std::string& error);
// The CRC-32 of what crc covered followed by length bytes at data; 0 starts
// one. Only after crc32_ready.
uint32_t crc32_add(uint32_t crc, const uint8_t* data, size_t length);
