#pragma once
// Records taken together as runs, and ranges of memory joined where they meet.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

// Whether a record of count bytes at address goes on where the run of
// run_count bytes at run_address ends, on the same side of every fold of the
// address mask, with the joined count still a 32-bit one.
inline bool record_follows(uint32_t run_address, uint32_t run_count, uint32_t address, uint32_t count, uint64_t mask) {
    return uint64_t{run_address} + run_count == address && (address & mask) == (run_address & mask) + uint64_t{run_count} &&
           uint64_t{run_count} + count <= UINT32_MAX;
}

// Adds from..to (exclusive) to ranges, joining it to the last one when they meet.
inline void ranges_extend(std::vector<std::pair<uint64_t, uint64_t>>& ranges, uint64_t from, uint64_t to) {
    if (from >= to) return;
    if (!ranges.empty() && ranges.back().second >= from) {
        ranges.back().second = std::max(ranges.back().second, to);
    } else {
        ranges.push_back({from, to});
    }
}
