#pragma once
// ELF files to a flat binary image, the one objcopy -O binary makes, laid out
// as the record readers lay out records: the bytes of the sections each
// loadable segment (PT_LOAD with file bytes) holds, at the segment's physical
// address plus the section's place in it, AND the memory size (options.
// memory_kb) rounded up to a power of two, less one; cut at the end of the
// memory; gaps hold options.gap_value; a later segment overwrites an earlier
// one. The part of a segment without file bytes gets none. A file without
// section headers gives its segments whole. When every program header has
// physical address 0 the virtual ones are taken, as objcopy does for the
// linkers that leave them so. options.observer, when set, is told of each
// piece placed as of a record, its address unmasked (its low 32 bits).
//
// A file that is not a sound ELF file (truncated, bad headers, a segment past
// the end of the file, nothing to load) gives CONVERT_BAD_FORMAT, nothing of it
// written, and detail names the file and the reason.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/system/file.h"
#include "state/transfer_request.h"
#include "transfer/conversion.h"

// The image read straight from the ELF file, from its start on: no copy of it
// is made, so a load costs little more than a binary one.
class ElfImage {
public:
    // Reads the headers; a CONVERT_* code. detail, when given, receives the
    // second line of the message for CONVERT_BAD_FORMAT and CONVERT_NO_LIBRARY.
    int16_t open(const std::string& path, const RecordOptions& options, std::string* detail = nullptr);
    uint64_t size() const { return size_; }
    // The next count bytes at most (fewer only at the end); -1 when the file
    // cannot be read (it changed since open).
    long read(void* buffer, size_t count);

private:
    struct Run {
        uint64_t end = 0;
        uint64_t offset = 0;  // in the file, of the run's first byte
    };
    // Lays the bytes from..to (exclusive) at offset over what was there.
    void cover(uint64_t from, uint64_t to, uint64_t offset);

    std::unique_ptr<File> file_;
    std::map<uint64_t, Run> runs_;  // by image address, none overlapping
    uint64_t size_ = 0;
    uint64_t position_ = 0;
    uint8_t gap_value_ = 0;
};

// The image written into an empty file the caller has made and holds open; one
// progress window, ESC polled between pieces, no message shown. Returns a
// CONVERT_* code, detail as ElfImage::open gives it.
int16_t convert_elf(const std::string& source_path, File& image, const RecordOptions& options,
                    std::string* detail = nullptr);
