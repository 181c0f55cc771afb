#pragma once
// Which bytes of emulation memory differ from an image: one bit per byte of
// memory, so the View/Edit can show them and step from run to run.
#include <cstddef>
#include <cstdint>
#include <vector>

class LoadImage;

struct Differences {
    std::vector<uint64_t> bits;  // bit a % 64 of word a / 64: byte a differs
    uint32_t first = 0;          // the compared range, end exclusive
    uint32_t end = 0;
    uint64_t bytes = 0;  // how many differ
    uint64_t runs = 0;   // in how many runs of adjacent bytes

    bool active() const { return !bits.empty(); }
    bool differs(uint32_t address) const {
        const size_t word = address / 64;
        return word < bits.size() && (bits[word] >> (address % 64) & 1) != 0;
    }
    // The first byte of the next run starting after address, or of the last
    // run starting before it; -1 when there is none.
    int64_t next_run(uint32_t address) const;
    int64_t previous_run(uint32_t address) const;
    void clear() {
        bits.clear();
        bits.shrink_to_fit();
        first = end = 0;
        bytes = runs = 0;
    }
};

// Compares memory from start on with the image (as load_image_open gave it),
// as far as the image or memory (memory_bytes) goes, into out. Uses
// page_buffer: the view pages are to be written back before and loaded
// after. False, out cleared, when the image could not be read.
bool differences_compute(LoadImage& image, uint32_t start, uint32_t memory_bytes, Differences& out);
