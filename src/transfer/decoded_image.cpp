#include "transfer/decoded_image.h"

#include <algorithm>
#include <cstring>

// Not value-initialised: a large allocation comes as fresh pages, and only
// those written to become resident.
DecodedImage::DecodedImage(uint64_t capacity, uint8_t gap_value)
    : capacity_(capacity),
      gap_value_(gap_value),
      bytes_(std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(capacity))) {}

void DecodedImage::place(uint64_t offset, const uint8_t* data, size_t count) {
    if (offset >= capacity_) return;
    count = static_cast<size_t>(std::min<uint64_t>(count, capacity_ - offset));
    if (offset > length_) std::memset(bytes_.get() + length_, gap_value_, static_cast<size_t>(offset - length_));
    if (count > 0) std::memcpy(bytes_.get() + offset, data, count);
    length_ = std::max(length_, offset + count);
}
