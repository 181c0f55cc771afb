#pragma once
// Work on a range of emulation memory: its CRC-32 and a copy of it to another address.
#include <cstdint>

// zlib's CRC-32 of memory from..to (inclusive), a block at a time. Only after crc32_ready.
uint32_t memory_crc(uint32_t from, uint32_t to);

// Copies length bytes at from to to, as memmove does: where the ranges overlap
// every byte gets the value the source held before. Both ranges lie inside
// memory. With verify each page is read back; false at a difference, with the
// page's address in failed_address.
bool memory_copy(uint32_t from, uint32_t length, uint32_t to, bool verify, uint32_t* failed_address = nullptr);
