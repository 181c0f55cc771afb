#pragma once
// The image a record or object file decodes to, held in memory until the
// whole file has proved valid, so a bad file changes no byte of the board.
//
// Room for the whole memory is reserved but not touched: the pages that cost
// anything are those up to the end of the furthest byte placed, so a decode
// grows the process by at most the memory size (rounded up to a large page
// of 2 MB where the system gives those).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/system/fd.h"

class DecodedImage {
public:
    // An image of at most capacity bytes; gap_value fills what lies between
    // and before the bytes placed.
    DecodedImage(uint64_t capacity, uint8_t gap_value);

    // Puts count bytes at offset, a later placement overwriting an earlier
    // one; what lies past the capacity is dropped. Even an empty placement
    // reaches the image to offset.
    void place(uint64_t offset, const uint8_t* data, size_t count);

    // The same without the gap filling or the length: for pieces of a file
    // decoded at once into places apart; settle() ends such a decode.
    void write(uint64_t offset, const uint8_t* data, size_t count);
    // Ends a decode by write(): written holds the ranges placed (from, to),
    // in order and apart; what lies between them up to length takes the gap
    // value.
    void settle(const std::vector<std::pair<uint64_t, uint64_t>>& written, uint64_t length);
    // As if nothing had been placed.
    void clear() { length_ = 0; }

    uint64_t capacity() const { return capacity_; }
    // From 0 to the end of the furthest byte placed.
    uint64_t length() const { return length_; }
    const uint8_t* bytes() const { return bytes_; }

private:
    uint64_t capacity_;
    uint64_t length_ = 0;
    uint8_t gap_value_;
    MappedMemory mapped_;
    // Taken from the heap when no mapping is to be had.
    std::unique_ptr<uint8_t[]> allocated_;
    uint8_t* bytes_;
};
