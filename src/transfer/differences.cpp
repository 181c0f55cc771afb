/*
 * Compares a file image with the board's memory and records the result as a bitmap, where address
 * a is bit a % 64 of word a / 64. differences_compute fills it step by step and then counts
 * differing bytes and runs. The searches in both directions find run starts with the same helper
 * as the count, so they agree on what a run is.
 */
#include "transfer/differences.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "hardware/memory.h"
#include "transfer/load.h"
#include "state/work_block.h"
#include "transfer/transfer_files.h"

namespace {

// The run starts of word i: differing bytes whose byte before does not differ.
uint64_t starts(const std::vector<uint64_t>& bits, size_t i) {
    // The top bit of the word before is carried in, so a run crossing a word boundary starts only
    // once. Within a word, 01101110 gives 00100010: runs start at bits 1 and 5.
    const uint64_t carry = i > 0 ? bits[i - 1] >> 63 : 0;
    return bits[i] & ~(bits[i] << 1 | carry);
}

// Sets bit k of mask for each of the n bytes (n <= 64) of a and b that differ.
uint64_t differing(const uint8_t* a, const uint8_t* b, uint32_t n) {
    uint64_t mask = 0;
    uint32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        uint64_t x = 0;
        uint64_t y = 0;
        std::memcpy(&x, a + k, 8);
        std::memcpy(&y, b + k, 8);
        // Equal groups of eight are passed over at once; only a group that differs is compared
        // byte by byte.
        if (x == y) continue;
        for (uint32_t j = 0; j < 8; ++j) mask |= static_cast<uint64_t>(a[k + j] != b[k + j]) << (k + j);
    }
    for (; k < n; ++k) mask |= static_cast<uint64_t>(a[k] != b[k]) << k;
    return mask;
}

}  // namespace

int64_t Differences::next_run(uint32_t address) const {
    // Widened before adding, so the highest 32-bit address does not wrap to 0. The search excludes
    // address itself: from 63 it begins at bit 0 of word 1.
    const uint64_t from = uint64_t{address} + 1;
    for (size_t i = from / 64; i < bits.size(); ++i) {
        uint64_t s = starts(bits, i);
        if (i == from / 64) s &= ~uint64_t{0} << (from % 64);
        if (s != 0) return static_cast<int64_t>(i * 64 + static_cast<size_t>(std::countr_zero(s)));
    }
    return -1;
}

int64_t Differences::previous_run(uint32_t address) const {
    if (address == 0 || bits.empty()) return -1;
    const uint64_t last = uint64_t{address} - 1;  // the highest address looked at
    size_t i = static_cast<size_t>(last / 64);
    // Keeps bits 0 to last % 64: address 5 gives last 4 and mask 11111. Bit 63 is handled apart
    // because shifting a 64-bit value by 64 is undefined.
    uint64_t keep = last % 64 == 63 ? ~uint64_t{0} : (uint64_t{1} << (last % 64 + 1)) - 1;
    // An address beyond the bitmap searches from its last word, with no bits masked off.
    if (i >= bits.size()) {
        i = bits.size() - 1;
        keep = ~uint64_t{0};
    }
    for (;;) {
        const uint64_t s = starts(bits, i) & keep;
        if (s != 0) return static_cast<int64_t>(i * 64 + 63 - static_cast<size_t>(std::countl_zero(s)));
        if (i == 0) return -1;
        --i;
        keep = ~uint64_t{0};
    }
}

bool differences_compute(LoadImage& image, uint32_t start, uint32_t memory_bytes, Differences& out) {
    out.clear();
    if (start >= memory_bytes) return false;
    out.bits.assign((memory_bytes + 63) / 64, 0);
    const uint64_t size = image.size();
    const uint32_t room = memory_bytes - start;
    // A file longer than the room left is compared only as far as memory reaches.
    const auto length = static_cast<uint32_t>(size < room ? size : room);
    out.first = start;
    out.end = start + length;
    PageSteps steps(start, length);
    PageStep step;
    while (steps.next(step)) {
        const uint8_t* in_file = nullptr;
        if (image.take(step.length, in_file) != static_cast<long>(step.length)) {
            // A short read drops the partial result, so false always comes with a cleared out.
            out.clear();
            return false;
        }
        // Replaces what the shared page_buffer held, which is also the first half of view_pages.
        block_read(page_buffer, step.page, 0);
        const uint8_t* memory = page_buffer + step.offset;
        uint32_t address = step.page * BLOCK_BYTES + step.offset;
        uint32_t done = 0;
        while (done < step.length) {
            // Up to the next word boundary of the bitmap.
            const uint32_t n = std::min<uint32_t>(step.length - done, 64 - address % 64);
            const uint64_t mask = differing(memory + done, in_file + done, n);
            // n ends at the word boundary, so the shift loses no bit: at address 60 at most four
            // bytes are compared and land in bits 60 to 63.
            out.bits[address / 64] |= mask << (address % 64);
            done += n;
            address += n;
        }
    }
    // Counted once the bitmap is complete, since the run starts of a word depend on the word
    // before it.
    for (size_t i = 0; i < out.bits.size(); ++i) {
        out.bytes += static_cast<uint64_t>(std::popcount(out.bits[i]));
        out.runs += static_cast<uint64_t>(std::popcount(starts(out.bits, i)));
    }
    return true;
}
