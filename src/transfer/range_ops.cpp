/*
 * Walks emulation memory page by page through transfer_buffer, either folding the bytes into a CRC
 * or writing them back at another address. Both functions overwrite transfer_buffer. The copy
 * writes through page_put, which does its merging and read-back in page_buffer, so the piece held
 * in transfer_buffer stays intact until it is compared.
 */
#include "transfer/range_ops.h"

#include <algorithm>

#include "hardware/memory.h"
#include "platform/system/crc.h"
#include "state/work_block.h"
#include "transfer/transfer_files.h"

uint32_t memory_crc(uint32_t from, uint32_t to) {
    uint32_t crc = 0;
    // The + 1 is there because to is inclusive: from == to still covers one byte.
    PageSteps steps(from, to - from + 1);
    PageStep step;
    while (steps.next(step)) {
        block_read(transfer_buffer, step.page, 0);
        crc = crc32_add(crc, transfer_buffer + step.offset, step.length);
    }
    return crc;
}

bool memory_copy(uint32_t from, uint32_t length, uint32_t to, bool verify, uint32_t* failed_address) {
    if (length == 0 || from == to) return true;
    // Upwards over an overlap the copy runs from the end, so no byte is
    // overwritten before it was copied.
    const bool backwards = to > from;
    uint32_t done = 0;
    while (done < length) {
        const uint32_t left = length - done;
        // A piece stays inside one page of the source and one of the target.
        uint32_t n = left;
        uint32_t source = 0;
        uint32_t target = 0;
        if (backwards) {
            const uint32_t source_end = from + left;
            const uint32_t target_end = to + left;
            // An end on a page boundary must count as a full page of room: a plain source_end %
            // BLOCK_BYTES would give 0 there, and the loop would never advance.
            const uint32_t source_room = (source_end - 1) % BLOCK_BYTES + 1;
            const uint32_t target_room = (target_end - 1) % BLOCK_BYTES + 1;
            n = std::min({left, source_room, target_room});
            source = source_end - n;
            target = target_end - n;
        } else {
            source = from + done;
            target = to + done;
            n = std::min({left, BLOCK_BYTES - source % BLOCK_BYTES, BLOCK_BYTES - target % BLOCK_BYTES});
        }
        block_read(transfer_buffer, static_cast<uint16_t>(source >> BLOCK_SHIFT), 0);
        const auto page = static_cast<uint16_t>(target >> BLOCK_SHIFT);
        if (!page_put(page, target % BLOCK_BYTES, transfer_buffer + source % BLOCK_BYTES, n, verify)) {
            // The start of the target page, not the differing byte; pieces put earlier stay
            // copied.
            if (failed_address) *failed_address = page * BLOCK_BYTES;
            return false;
        }
        done += n;
    }
    return true;
}
