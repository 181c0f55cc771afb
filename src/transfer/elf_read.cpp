#include "transfer/elf_read.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

#include "platform/system/elf_headers.h"
#include "platform/system/path.h"
#include "report/report.h"

namespace {

constexpr size_t PIECE_BYTES = 256 * 1024;

// A loadable segment's bytes and where they go in the image.
struct Piece {
    uint64_t source_offset = 0;
    uint64_t target = 0;
    uint64_t count = 0;
};

// The reason the loadable segments of headers cannot be read from a file of
// size bytes, or empty when they can.
std::string segments_fault(const ElfHeaders& headers, uint64_t size) {
    for (size_t i = 0; i < headers.segments.size(); ++i) {
        const ElfSegment& s = headers.segments[i];
        if (s.type != ELF_SEGMENT_LOAD) continue;
        const std::string name = "segment " + std::to_string(i);
        if (s.file_size > s.memory_size) return name + " has more file bytes than memory bytes.";
        if (s.file_size == 0) continue;
        if (s.offset > size || size - s.offset < s.file_size) return name + " lies past the end of the file.";
    }
    return {};
}

// Whether the file bytes of section lie within those of segment.
bool within(const ElfSection& section, const ElfSegment& segment) {
    return section.offset >= segment.offset && section.offset - segment.offset <= segment.file_size &&
           section.size <= segment.file_size - (section.offset - segment.offset);
}

// The bytes to load, at their physical addresses (not masked), in program
// header order. Of a segment they are those its sections with contents hold:
// what else lies in it (the ELF headers, padding) is in no program image, and
// objcopy leaves it out too. A file without section headers gives its segments
// whole.
std::vector<Piece> loadable_pieces(const ElfHeaders& headers) {
    // Some linkers leave every physical address 0: objcopy then takes the
    // virtual ones, and so does this.
    const bool physical = std::any_of(headers.segments.begin(), headers.segments.end(),
                                      [](const ElfSegment& s) { return s.physical_address != 0; });
    std::vector<Piece> pieces;
    std::vector<bool> placed(headers.sections.size());
    for (const ElfSegment& segment : headers.segments) {
        if (segment.type != ELF_SEGMENT_LOAD || segment.file_size == 0) continue;
        const uint64_t base = physical ? segment.physical_address : segment.virtual_address;
        if (headers.sections.empty()) pieces.push_back({segment.offset, base, segment.file_size});
        for (size_t i = 0; i < headers.sections.size(); ++i) {
            const ElfSection& section = headers.sections[i];
            if (placed[i] || (section.flags & ELF_SECTION_ALLOC) == 0 || section.type == ELF_SECTION_NO_BITS ||
                section.size == 0 || !within(section, segment))
                continue;
            // A section in two segments belongs to the first.
            placed[i] = true;
            const uint64_t address = physical ? base + (section.offset - segment.offset) : section.address;
            pieces.push_back({section.offset, address, section.size});
        }
    }
    return pieces;
}

// Copies the pieces into the image, the gaps before them filled; a CONVERT_* code.
int16_t write_pieces(File& source, File& image, const std::vector<Piece>& pieces, uint8_t gap_value) {
    uint64_t total = 0;
    for (const Piece& p : pieces) total += p.count;
    unsigned shift = 0;
    while ((total >> shift) > 4096) ++shift;
    ProgressWindow window(" Processing ELF ", static_cast<int>(total >> shift));
    Reporter& report = reporter();
    const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(PIECE_BYTES);
    uint64_t length = 0;  // of the image so far
    uint64_t done = 0;
    for (const Piece& p : pieces) {
        if (p.target > length) {
            std::fill_n(buffer.get(), PIECE_BYTES, gap_value);
            if (!image.seek(length)) return CONVERT_WRITE_FAILED;
            for (uint64_t left = p.target - length; left > 0;) {
                const size_t n = static_cast<size_t>(std::min<uint64_t>(left, PIECE_BYTES));
                if (image.write(buffer.get(), n) != static_cast<long>(n)) return CONVERT_WRITE_FAILED;
                left -= n;
            }
        }
        if (!source.seek(p.source_offset) || !image.seek(p.target)) return CONVERT_WRITE_FAILED;
        for (uint64_t left = p.count; left > 0;) {
            if (report.escape()) return CONVERT_ABORTED;
            const size_t n = static_cast<size_t>(std::min<uint64_t>(left, PIECE_BYTES));
            if (source.read(buffer.get(), n) != static_cast<long>(n)) return CONVERT_NO_SOURCE;
            if (image.write(buffer.get(), n) != static_cast<long>(n)) return CONVERT_WRITE_FAILED;
            left -= n;
            done += n;
            window.set(static_cast<int>(done >> shift));
        }
        length = std::max(length, p.target + p.count);
    }
    return CONVERT_OK;
}

}  // namespace

int16_t convert_elf(const std::string& source_path, File& image, const ElfOptions& options, std::string* detail) {
    if (detail) detail->clear();
    // Never an existing file's contents.
    if (image.size() != 0) return CONVERT_NO_TEMP;
    std::string error;
    if (!elf_library_ready(error)) {
        if (detail) *detail = error;
        return CONVERT_NO_LIBRARY;
    }
    const std::unique_ptr<File> source = file_is_regular(source_path) ? File::open(source_path) : nullptr;
    if (!source) return CONVERT_NO_SOURCE;
    ElfHeaders headers;
    std::string reason;
    std::vector<Piece> loadable;
    if (elf_headers_read(*source, headers, reason)) reason = segments_fault(headers, source->size());
    if (reason.empty()) loadable = loadable_pieces(headers);
    if (reason.empty() && loadable.empty()) reason = "no loadable segments.";
    if (!reason.empty()) {
        if (detail) *detail = path_basename(source_path) + ": " + reason;
        return CONVERT_BAD_FORMAT;
    }

    const uint64_t size = static_cast<uint64_t>(options.memory_kb) * 1024;
    const uint64_t mask = std::bit_ceil(size) - 1;
    std::vector<Piece> pieces;
    for (const Piece& p : loadable) {
        if (options.observer) options.observer(p.target, p.count);
        const uint64_t target = p.target & mask;
        if (target >= size) continue;
        pieces.push_back({p.source_offset, target, std::min(p.count, size - target)});
    }
    return write_pieces(*source, image, pieces, options.gap_value);
}
