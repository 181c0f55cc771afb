/*
 * Overwrites matches in the search pages and writes the blocks they touch back to the emulation
 * memory. replace_run finds a match with search_scan_pages, puts it to the question if there is
 * one, patches search_pages and leaves writing and read-back to write_match. All of it works on
 * the shared search_block and search_offset, which must be set before the call and have moved on
 * after it.
 */
#include "view/replace.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "hardware/journal.h"
#include "hardware/memory.h"
#include "report/report.h"
#include "state/work_block.h"
#include "view/search.h"

namespace {

// Writes the halves of the search pages the match at `at` lies in; false
// when one read back differs.
bool write_match(uint32_t at, bool verify, uint32_t& failed) {
    const uint32_t end = at + static_cast<uint32_t>(search_length);
    for (int half = 0; half < 2; ++half) {
        const uint32_t from = half * BLOCK_BYTES;
        // Half 0 covers page offsets from 0 and half 1 those from BLOCK_BYTES. A match across the
        // border passes both tests and is written as two blocks.
        if (at >= from + BLOCK_BYTES || end <= from) continue;
        block_write(search_pages, search_block, half);
        if (!verify) continue;
        block_read(transfer_buffer, static_cast<uint16_t>(search_block + half), 0);
        const uint32_t low = std::max(at, from);
        const uint32_t high = std::min(end, from + BLOCK_BYTES);
        // Compares just the match's share of this half, not the rest of the block.
        if (std::memcmp(transfer_buffer + (low - from), search_pages + low, high - low) != 0) {
            failed = (static_cast<uint32_t>(search_block) + half) * BLOCK_BYTES;
            return false;
        }
    }
    return true;
}

}  // namespace

// The replacement must hold at least search_length bytes, as that many are copied whatever its own
// length.
ReplaceResult replace_run(const uint8_t* replacement, bool ignore_case, bool verify, const ReplaceQuestion& ask) {
    ReplaceResult result;
    JournalStep step("Replace");
    const int limit = scope_bytes - search_length;
    const int blocks = last_block;
    const int first = search_block;
    auto progress = std::make_unique<ProgressWindow>(" Replacing ", blocks);
    for (;;) {
        progress->set(search_block - first);
        if (search_scan_pages(limit, ignore_case)) {
            ++result.found;
            const uint32_t address = static_cast<uint32_t>(search_block) * BLOCK_BYTES + search_offset;
            int answer = 1;
            if (ask) {
                // The progress window is taken down while the question is up; the new one gets its
                // position at the top of the loop.
                progress.reset();
                answer = ask(address);
                progress = std::make_unique<ProgressWindow>(" Replacing ", blocks);
            }
            if (answer < 0) {
                result.stopped = true;
                break;
            }
            if (answer == 1) {
                std::memcpy(search_pages + search_offset, replacement, static_cast<size_t>(search_length));
                if (!write_match(search_offset, verify, result.failed_address)) {
                    result.verify_failed = result.stopped = true;
                    break;
                }
                ++result.replaced;
                // Going past the new bytes keeps a replacement that itself contains the pattern
                // from being found again without end.
                search_offset = static_cast<uint16_t>(search_offset + search_length);
            } else {
                // One byte on, not a whole length: with "aa" in "aaa", leaving the match at 0
                // still offers the one at 1.
                ++search_offset;
            }
            continue;
        }
        // Not in these pages: the next block, unless they held the scope's last one.
        if (last_block <= 1 || search_block + 1 >= last_block) break;
        if (progress_escape()) {
            result.stopped = true;
            break;
        }
        search_pages_next();
        // The pages moved on by one block, so the same memory position now lies BLOCK_BYTES lower.
        search_offset = static_cast<uint16_t>(search_offset - BLOCK_BYTES);
    }
    return result;
}
