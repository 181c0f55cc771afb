#pragma once
// The load engine: one file into emulation memory from the request's start on.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/file.h"
#include "state/transfer_request.h"
#include "transfer/decoded_image.h"
#include "transfer/transfer_files.h"

// Loaded: verified and filled as asked. Nothing: nothing loaded, memory
// unchanged. Aborted: ESC or a verify error after memory was partly written.
enum class LoadResult { Loaded, Nothing, Aborted };

// What a load lost without failing: bytes cut at the end of memory, records
// the address mask folded onto other data (the memory ranges, end exclusive),
// and a record file without a data record.
struct LoadWarnings {
    uint64_t cut_bytes = 0;
    std::vector<std::pair<uint64_t, uint64_t>> folded;
    uint64_t folded_bytes = 0;
    bool no_data_records = false;

    bool any() const { return cut_bytes > 0 || folded_bytes > 0 || no_data_records; }
};

// Memory ranges, end exclusive, in address order.
using MemoryRanges = std::vector<std::pair<uint64_t, uint64_t>>;

// Where a merged load writes in a memory of memory_bytes from start on: the
// records given as (address, count) masked, cut at the end of memory and
// joined; an image without records (records_given false) covers image_bytes.
MemoryRanges merge_ranges(const std::vector<std::pair<uint32_t, uint32_t>>& records, bool records_given,
                          uint64_t image_bytes, uint64_t memory_bytes, uint64_t start);

// The masked memory ranges where records fell onto other data, and how many
// bytes were so replaced, of records given as (address, count) for a memory
// of memory_bytes.
LoadWarnings records_folded(const std::vector<std::pair<uint32_t, uint32_t>>& records, uint64_t memory_bytes);

// loaded, when given, receives the bytes of the file's image put into memory
// (not the fill). A load that loses data says so once it is done (a message
// each), and warnings, when given, receives what was lost. written, when
// given, receives the ranges a merged load wrote (empty for other loads).
LoadResult load_file(const LoadRequest& request, uint32_t* loaded = nullptr, LoadWarnings* warnings = nullptr,
                     MemoryRanges* written = nullptr);

class ElfImage;

// The image a load puts into memory, read from its start: the source itself
// for a binary load, the decoded image in memory for a record file, the
// loadable bytes of an ELF file read from it, the file an External converter
// wrote.
class LoadImage {
public:
    LoadImage();
    ~LoadImage();
    LoadImage(const LoadImage&) = delete;
    LoadImage& operator=(const LoadImage&) = delete;

    uint64_t size() const;
    // Up to count bytes at data, fewer only at the end of the image; -1 when
    // a read error comes before count bytes.
    long take(uint32_t count, const uint8_t*& data);
    // The next byte, left to be taken; false at the end of the image.
    bool peek(uint8_t& byte) const;
    // What a read error names.
    const std::string& path() const { return path_; }

private:
    friend bool load_image_open(const LoadRequest& request, LoadImage& image);
    void refill();

    std::unique_ptr<File> source_;
    TempFile temp_;
    File* file_ = nullptr;
    std::unique_ptr<DecodedImage> decoded_;
    std::unique_ptr<ElfImage> elf_;
    std::string path_;
    // What was read ahead of the file or the ELF file.
    std::unique_ptr<uint8_t[]> buffer_;
    uint32_t at_ = 0;
    uint32_t have_ = 0;
    uint64_t taken_ = 0;  // of the decoded image
    bool at_end_ = false;
    bool failed_ = false;
};

// Makes the image loading request.path gives. False, with the message shown
// (none after ESC), when there is none.
bool load_image_open(const LoadRequest& request, LoadImage& image);
