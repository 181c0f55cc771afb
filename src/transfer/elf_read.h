#pragma once
// ELF files to a flat binary image, laid out as the record readers lay out
// records: the file bytes of each loadable segment (PT_LOAD with file bytes) at
// its physical address AND the memory size, rounded up to a power of two, less
// one, cut at the end of the memory; gaps hold gap_value; a later segment
// overwrites an earlier one. The part of a segment without file bytes gets
// none. When every program header has physical address 0 the virtual ones are
// taken, as objcopy does for the linkers that leave them so.
//
// A file that is not a sound ELF file (truncated, bad headers, a segment past
// the end of the file, nothing to load) gives CONVERT_BAD_FORMAT, nothing of it
// written, and detail names the file and the reason. The image is written into
// an empty file the caller has made and holds open; one progress window, ESC
// polled between pieces, no message shown.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/system/file.h"
#include "transfer/conversion.h"

// Told of every loadable segment placed, with its physical address (not
// masked) and its file bytes, in program header order.
using SegmentObserver = std::function<void(uint64_t address, uint64_t count)>;

struct ElfOptions {
    uint32_t memory_kb = 0;  // the image ends with the memory
    uint8_t gap_value = 0;
    SegmentObserver observer;
};

// Returns a CONVERT_* code; detail, when given, receives the second line of the
// message for CONVERT_BAD_FORMAT and CONVERT_NO_LIBRARY.
int16_t convert_elf(const std::string& source_path, File& image, const ElfOptions& options,
                    std::string* detail = nullptr);
