#include "transfer/elf_read.h"

#include <algorithm>
#include <bit>
#include <cstring>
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

}  // namespace

int16_t ElfImage::open(const std::string& path, const RecordOptions& options, std::string* detail) {
    if (detail) detail->clear();
    *this = ElfImage();
    std::string error;
    if (!elf_library_ready(error)) {
        if (detail) *detail = error;
        return CONVERT_NO_LIBRARY;
    }
    file_ = file_is_regular(path) ? File::open(path) : nullptr;
    if (!file_) return CONVERT_NO_SOURCE;
    ElfHeaders headers;
    std::string reason;
    std::vector<Piece> loadable;
    if (elf_headers_read(*file_, headers, reason)) reason = segments_fault(headers, file_->size());
    if (reason.empty()) loadable = loadable_pieces(headers);
    if (reason.empty() && loadable.empty()) reason = "no loadable segments.";
    if (!reason.empty()) {
        file_.reset();
        if (detail) *detail = path_basename(path) + ": " + reason;
        return CONVERT_BAD_FORMAT;
    }

    gap_value_ = options.gap_value;
    const uint64_t memory = static_cast<uint64_t>(options.memory_kb) * 1024;
    const uint64_t mask = std::bit_ceil(memory) - 1;
    for (const Piece& p : loadable) {
        if (options.observer) options.observer(static_cast<uint32_t>(p.target), static_cast<uint32_t>(p.count));
        const uint64_t target = p.target & mask;
        if (target >= memory) continue;
        const uint64_t end = target + std::min(p.count, memory - target);
        cover(target, end, p.source_offset);
        size_ = std::max(size_, end);
    }
    return CONVERT_OK;
}

void ElfImage::cover(uint64_t from, uint64_t to, uint64_t offset) {
    auto at = runs_.lower_bound(from);
    // A run begun before from keeps its part before it, and after to.
    if (at != runs_.begin()) {
        const auto before = std::prev(at);
        const Run run = before->second;
        if (run.end > from) {
            before->second.end = from;
            if (run.end > to) runs_[to] = {run.end, run.offset + (to - before->first)};
        }
    }
    // Runs begun within lose all but their part after to.
    while (at != runs_.end() && at->first < to) {
        const Run run = at->second;
        if (run.end > to) runs_[to] = {run.end, run.offset + (to - at->first)};
        at = runs_.erase(at);
    }
    runs_[from] = {to, offset};
}

long ElfImage::read(void* buffer, size_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count && position_ < size_) {
        auto next = runs_.upper_bound(position_);
        const auto run = next == runs_.begin() ? runs_.end() : std::prev(next);
        const size_t want = count - done;
        if (run != runs_.end() && run->second.end > position_) {
            const uint64_t at = run->second.offset + (position_ - run->first);
            const size_t n = static_cast<size_t>(std::min<uint64_t>(want, run->second.end - position_));
            if (!file_->seek(at) || file_->read(out + done, n) != static_cast<long>(n)) return -1;
            done += n;
            position_ += n;
        } else {
            // A gap, up to the next run or the end.
            const uint64_t gap_end = next == runs_.end() ? size_ : next->first;
            const size_t n = static_cast<size_t>(std::min<uint64_t>(want, gap_end - position_));
            std::memset(out + done, gap_value_, n);
            done += n;
            position_ += n;
        }
    }
    return static_cast<long>(done);
}

int16_t convert_elf(const std::string& source_path, File& image, const RecordOptions& options, std::string* detail) {
    if (detail) detail->clear();
    // Never an existing file's contents.
    if (image.size() != 0) return CONVERT_NO_TEMP;
    ElfImage elf;
    const int16_t code = elf.open(source_path, options, detail);
    if (code != CONVERT_OK) return code;
    unsigned shift = 0;
    while ((elf.size() >> shift) > 4096) ++shift;
    ProgressWindow window(" Processing ELF ", static_cast<int>(elf.size() >> shift));
    Reporter& report = reporter();
    const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(PIECE_BYTES);
    for (uint64_t done = 0; done < elf.size();) {
        if (report.escape()) return CONVERT_ABORTED;
        const long n = elf.read(buffer.get(), PIECE_BYTES);
        if (n <= 0) return CONVERT_NO_SOURCE;
        if (image.write(buffer.get(), static_cast<size_t>(n)) != n) return CONVERT_WRITE_FAILED;
        done += static_cast<uint64_t>(n);
        window.set(static_cast<int>(done >> shift));
    }
    return CONVERT_OK;
}
