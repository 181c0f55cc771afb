/*
 * Gathers decoded bytes in one buffer of fixed capacity, by either of two routes. place() keeps
 * everything below length_ filled as it goes; write() leaves gaps and length_ alone, so settle()
 * must follow before the image is read.
 */
#include "transfer/decoded_image.h"

#include <algorithm>
#include <cstring>

DecodedImage::DecodedImage(uint64_t capacity, uint8_t gap_value)
    : capacity_(capacity),
      gap_value_(gap_value),
      mapped_(MappedMemory::anonymous(static_cast<size_t>(capacity), true)),
      bytes_(mapped_.data()) {
    if (!bytes_ && capacity > 0) {
        // This memory starts uninitialized, so gaps have to be filled explicitly.
        allocated_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(capacity));
        bytes_ = allocated_.get();
    }
}

void DecodedImage::place(uint64_t offset, const uint8_t* data, size_t count) {
    if (offset >= capacity_) return;
    count = static_cast<size_t>(std::min<uint64_t>(count, capacity_ - offset));
    // With length_ 4 and offset 10, bytes 4 to 9 take the gap value; this also covers bytes left
    // from before a clear().
    if (offset > length_) std::memset(bytes_ + length_, gap_value_, static_cast<size_t>(offset - length_));
    if (count > 0) std::memcpy(bytes_ + offset, data, count);
    length_ = std::max(length_, offset + count);
}

void DecodedImage::write(uint64_t offset, const uint8_t* data, size_t count) {
    if (offset >= capacity_ || count == 0) return;
    std::memcpy(bytes_ + offset, data, static_cast<size_t>(std::min<uint64_t>(count, capacity_ - offset)));
}

void DecodedImage::settle(const std::vector<std::pair<uint64_t, uint64_t>>& written, uint64_t length) {
    length = std::min(length, capacity_);
    uint64_t at = 0;
    for (const auto& [from, to] : written) {
        if (from >= length) break;
        if (from > at) std::memset(bytes_ + at, gap_value_, static_cast<size_t>(from - at));
        at = std::max(at, to);
    }
    // Fills the tail after the last range, or the whole length when nothing was written.
    if (length > at) std::memset(bytes_ + at, gap_value_, static_cast<size_t>(length - at));
    length_ = length;
}
