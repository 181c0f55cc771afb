#include "transfer/load.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "hardware/memory.h"
#include "platform/system/file.h"
#include "report/report.h"
#include "state/hex.h"
#include "state/work_block.h"
#include "transfer/converter.h"
#include "transfer/elf_read.h"
#include "transfer/fill.h"
#include "transfer/hex_read.h"
#include "transfer/record_runs.h"
#include "transfer/transfer_files.h"

namespace {

// A file image is read ahead in large pieces and handed out step by step.
constexpr uint32_t PIECE_BYTES = 64 * 1024;

// The message of a conversion that failed, unless ESC ended it. A reader's
// "Line N: reason" names the line of the file it is in.
void conversion_failed(const std::string& path, int16_t code, const std::string& detail) {
    if (code == CONVERT_ABORTED) return;
    uint64_t line = 0;
    size_t end = 0;
    if (detail.compare(0, 5, "Line ") == 0) {
        end = 5;
        while (end < detail.size() && detail[end] >= '0' && detail[end] <= '9')
            line = line * 10 + static_cast<uint64_t>(detail[end++] - '0');
    }
    if (line > 0 && detail.compare(end, 2, ": ") == 0) {
        message_at(path, line, detail.c_str() + end + 2, conversion_messages[code], detail.c_str(), BUTTONS_OK);
    } else {
        message_box(conversion_messages[code], detail.empty() ? nullptr : detail.c_str(), BUTTONS_OK);
    }
}

// Adjacent bytes of the image swapped into out, paired from the load's first
// byte whatever the page steps: relative is where data starts in the image,
// previous the byte before it, next the one after it (null at the end of what
// is loaded, where a last byte without its partner stays).
void swap_into(uint8_t* out, const uint8_t* data, uint32_t n, uint32_t relative, uint8_t previous,
               const uint8_t* next) {
    if ((relative & 1) == 0 && (n & 1) == 0) {
        std::memcpy(out, data, n);
        swap_pairs(out, n);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t partner = (relative + i) ^ 1;
        if (partner < relative) {
            out[i] = previous;
        } else if (partner - relative < n) {
            out[i] = data[partner - relative];
        } else {
            out[i] = next ? *next : data[i];
        }
    }
}

// The bytes of the records that do not reach memory: the reader keeps a record
// from its masked address to the end of memory, and the load puts the image
// from start on.
uint64_t records_cut(const std::vector<std::pair<uint32_t, uint32_t>>& records, uint64_t size, uint64_t start) {
    const uint64_t mask = std::bit_ceil(size) - 1;
    uint64_t cut = 0;
    for (const auto& [address, count] : records) {
        const uint64_t target = address & mask;
        const uint64_t kept_in_image = target < size ? std::min<uint64_t>(count, size - target) : 0;
        const uint64_t room = target + start < size ? size - target - start : 0;
        cut += count - std::min(kept_in_image, room);
    }
    return cut;
}

std::string hex_text(uint64_t value) {
    char digits[9];
    u32_to_hex(static_cast<uint32_t>(value), digits, 0);
    return std::string(digits) + "h";
}

void warnings_show(const LoadWarnings& w) {
    if (w.no_data_records) message_box("No data records.", nullptr, BUTTONS_OK);
    if (w.cut_bytes > 0) {
        message_box((std::to_string(w.cut_bytes) + " bytes cut at the end of memory.").c_str(), nullptr, BUTTONS_OK);
    }
    if (w.folded_bytes > 0) {
        std::string ranges;
        for (size_t i = 0; i < w.folded.size() && i < 4; ++i) {
            if (i > 0) ranges += ", ";
            ranges += hex_text(w.folded[i].first) + "-" + hex_text(w.folded[i].second - 1);
        }
        if (w.folded.size() > 4) ranges += ", ... " + std::to_string(w.folded.size() - 4) + " more";
        message_box((std::to_string(w.folded_bytes) + " bytes folded by the address mask onto other data:").c_str(),
                    ranges.c_str(), BUTTONS_OK);
    }
}

// Puts the bytes of a merged load into memory, step by step: only those of the
// ranges, the rest of each page as it was.
class MergeWriter {
public:
    explicit MergeWriter(const MemoryRanges& ranges) : ranges_(ranges) {}

    // n bytes of data for address page:offset on; false when a verify differs.
    bool put(uint16_t page, uint32_t offset, const uint8_t* data, uint32_t n, bool verify) {
        const uint64_t from = static_cast<uint64_t>(page) * BLOCK_BYTES + offset;
        const uint64_t to = from + n;
        while (next_ < ranges_.size() && ranges_[next_].second <= from) ++next_;
        size_t last = next_;
        while (last < ranges_.size() && ranges_[last].first < to) ++last;
        if (last == next_) return true;
        const auto& first = ranges_[next_];
        if (last == next_ + 1 && first.first <= from && first.second >= to) {
            return page_put(page, offset, data, n, verify);
        }
        block_read(page_buffer, page, 0);
        for (size_t i = next_; i < last; ++i) {
            const auto [a, b] = piece(i, from, to);
            std::memcpy(page_buffer + offset + (a - from), data + (a - from), b - a);
        }
        block_write(page_buffer, page, 0);
        if (!verify) return true;
        block_read(page_buffer, page, 0);
        for (size_t i = next_; i < last; ++i) {
            const auto [a, b] = piece(i, from, to);
            if (std::memcmp(page_buffer + offset + (a - from), data + (a - from), b - a) != 0) return false;
        }
        return true;
    }

private:
    std::pair<uint64_t, uint64_t> piece(size_t i, uint64_t from, uint64_t to) const {
        return {std::max(ranges_[i].first, from), std::min(ranges_[i].second, to)};
    }

    const MemoryRanges& ranges_;
    size_t next_ = 0;
};

}  // namespace

MemoryRanges merge_ranges(const std::vector<std::pair<uint32_t, uint32_t>>& records, bool records_given,
                          uint64_t image_bytes, uint64_t memory_bytes, uint64_t start) {
    MemoryRanges ranges;
    if (!records_given) {
        ranges_extend(ranges, start, std::min(start + image_bytes, memory_bytes));
        return ranges;
    }
    const uint64_t mask = std::bit_ceil(memory_bytes) - 1;
    MemoryRanges pieces;
    pieces.reserve(records.size());
    for (const auto& [address, count] : records) {
        const uint64_t target = (address & mask) + start;
        if (count == 0 || target >= memory_bytes) continue;
        pieces.push_back({target, std::min<uint64_t>(target + count, memory_bytes)});
    }
    // Records mostly come in address order: no sort then.
    if (!std::is_sorted(pieces.begin(), pieces.end())) std::sort(pieces.begin(), pieces.end());
    for (const auto& [from, to] : pieces) ranges_extend(ranges, from, to);
    return ranges;
}

LoadWarnings records_folded(const std::vector<std::pair<uint32_t, uint32_t>>& records, uint64_t memory_bytes) {
    const uint64_t mask = std::bit_ceil(memory_bytes) - 1;
    // Where two or more records land (a sweep over their masked ends), then
    // the parts of it that a folded record covers. Most files fold nothing:
    // they are not swept at all.
    std::vector<std::pair<uint64_t, uint64_t>> folded_pieces;
    for (const auto& [address, count] : records) {
        const uint64_t target = address & mask;
        if (count == 0 || target >= memory_bytes || address <= mask) continue;
        folded_pieces.push_back({target, std::min<uint64_t>(target + count, memory_bytes)});
    }
    LoadWarnings w;
    if (folded_pieces.empty()) return w;
    std::vector<std::pair<uint64_t, int>> edges;
    for (const auto& [address, count] : records) {
        const uint64_t target = address & mask;
        if (count == 0 || target >= memory_bytes) continue;
        edges.push_back({target, 1});
        edges.push_back({std::min<uint64_t>(target + count, memory_bytes), -1});
    }
    std::sort(edges.begin(), edges.end());
    std::vector<std::pair<uint64_t, uint64_t>> shared;
    int depth = 0;
    for (size_t i = 0; i < edges.size(); ++i) {
        depth += edges[i].second;
        if (i + 1 < edges.size() && edges[i + 1].first == edges[i].first) continue;
        if (depth >= 2 && i + 1 < edges.size()) ranges_extend(shared, edges[i].first, edges[i + 1].first);
    }
    std::sort(folded_pieces.begin(), folded_pieces.end());
    for (const auto& [from, to] : folded_pieces) {
        for (const auto& [s_from, s_to] : shared) {
            const uint64_t a = std::max(from, s_from);
            const uint64_t b = std::min(to, s_to);
            if (a < b) ranges_extend(w.folded, a, b);
        }
    }
    for (const auto& [from, to] : w.folded) w.folded_bytes += to - from;
    return w;
}

LoadImage::LoadImage() = default;
LoadImage::~LoadImage() = default;

uint64_t LoadImage::size() const {
    if (decoded_) return decoded_->length();
    if (elf_) return elf_->size();
    return file_ ? file_->size() : 0;
}

long LoadImage::take(uint32_t count, const uint8_t*& data) {
    if (decoded_) {
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(count, decoded_->length() - taken_));
        data = decoded_->bytes() + taken_;
        taken_ += n;
        return n;
    }
    // One byte more stays read ahead, so peek never refills under the bytes
    // just handed out.
    if (have_ - at_ <= count && !at_end_) refill();
    if (have_ - at_ < count && failed_) return -1;
    const uint32_t n = std::min(count, have_ - at_);
    data = buffer_.get() + at_;
    at_ += n;
    return n;
}

bool LoadImage::peek(uint8_t& byte) const {
    if (decoded_) {
        if (taken_ == decoded_->length()) return false;
        byte = decoded_->bytes()[taken_];
        return true;
    }
    if (at_ == have_) return false;
    byte = buffer_[at_];
    return true;
}

// Keeps what is left and reads to fill the buffer.
void LoadImage::refill() {
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<uint8_t[]>(PIECE_BYTES);
    std::memmove(buffer_.get(), buffer_.get() + at_, have_ - at_);
    have_ -= at_;
    at_ = 0;
    while (have_ < PIECE_BYTES) {
        const long r = elf_ ? elf_->read(buffer_.get() + have_, PIECE_BYTES - have_)
                            : file_->read(buffer_.get() + have_, PIECE_BYTES - have_);
        if (r < 0) failed_ = true;
        if (r <= 0) {
            at_end_ = true;
            return;
        }
        have_ += static_cast<uint32_t>(r);
    }
}

bool load_image_open(const LoadRequest& request, LoadImage& image) {
    const std::string& path = request.path;
    if (!file_is_directory(path)) image.source_ = File::open(path);
    if (!image.source_) {
        message_box("Unable to open:", path.c_str(), BUTTONS_OK);
        return false;
    }
    image.path_ = path;
    if (request.format == FORMAT_BINARY) {
        image.file_ = image.source_.get();
        return true;
    }
    image.source_.reset();
    // An ELF image is read from the file itself, not from a converted copy.
    if (request.format == FORMAT_ELF) {
        image.elf_ = std::make_unique<ElfImage>();
        std::string detail;
        const int16_t code = image.elf_->open(path, request.records(), &detail);
        if (code == CONVERT_OK) return true;
        image.elf_.reset();
        conversion_failed(path, code, detail);
        return false;
    }
    if (request.format == FORMAT_INTEL || request.format == FORMAT_MOTOROLA) {
        // Decoded in memory whole before anything reaches the board: a bad
        // record anywhere leaves memory as it was.
        const RecordOptions options = request.records();
        image.decoded_ = std::make_unique<DecodedImage>(static_cast<uint64_t>(options.memory_kb) * 1024,
                                                        options.gap_value);
        std::string detail;
        const int16_t code = request.format == FORMAT_INTEL
                                 ? decode_intel_hex(path, *image.decoded_, options, &detail)
                                 : decode_s_records(path, *image.decoded_, options, &detail);
        if (code == CONVERT_OK) return true;
        image.decoded_.reset();
        conversion_failed(path, code, detail);
        return false;
    }
    // The converter writes its image into a temporary file, read through the
    // descriptor it was made with.
    TempFile& temp = image.temp_;
    if (!temp.create(path, true)) {
        conversion_failed(path, CONVERT_NO_TEMP, "");
        return false;
    }
    const int status = run_converter(request.converter.program, request.converter.switch_text, path, temp.path());
    image.file_ = temp.file();
    image.path_ = temp.path();
    // A converter that wrote nothing leaves the empty file it was given.
    // A converter that failed may have written part of its output.
    if (status != 0 && image.file_->size() != 0) {
        message_box("Converter failed.", converter_outcome(request.converter.program, status).c_str(), BUTTONS_OK);
        return false;
    }
    if (image.file_->size() == 0) {
        message_box("Converter produced no file.", converter_outcome(request.converter.program, status).c_str(),
                    BUTTONS_OK);
        return false;
    }
    if (!image.file_->seek(0)) {
        message_box("Unable to open:", temp.path().c_str(), BUTTONS_OK);
        return false;
    }
    return true;
}

LoadResult load_file(const LoadRequest& request, uint32_t* loaded_out, LoadWarnings* warnings_out,
                     MemoryRanges* written_out) {
    const std::string& path = request.path;
    const uint32_t size = request.memory_kb * 1024u;
    if (!file_exists(path)) {
        message_box("Unable to find:", path.c_str(), BUTTONS_OK);
        return LoadResult::Nothing;
    }
    if (request.start >= size) {
        message_box("Load address out of range.", nullptr, BUTTONS_OK);
        return LoadResult::Nothing;
    }
    // The records placed, for what the load loses.
    std::vector<std::pair<uint32_t, uint32_t>> records;
    LoadRequest watched = request;
    // A record that goes on where the one before ended, on the same side of
    // every fold of the address mask, is kept as part of it: the losses come
    // out the same, and a file of consecutive records keeps one entry.
    const uint64_t mask = std::bit_ceil(static_cast<uint64_t>(size)) - 1;
    watched.observer = [&records, &request, mask](uint32_t address, uint32_t count) {
        if (!records.empty() && record_follows(records.back().first, records.back().second, address, count, mask)) {
            records.back().second += count;
        } else {
            records.push_back({address, count});
        }
        if (request.observer) request.observer(address, count);
    };
    LoadImage image;
    if (!load_image_open(watched, image)) return LoadResult::Nothing;
    const uint64_t image_size = image.size();

    LoadWarnings warnings;
    // An ELF file's pieces are placed as records are, and lose data the same ways.
    const bool record_format =
        request.format == FORMAT_INTEL || request.format == FORMAT_MOTOROLA || request.format == FORMAT_ELF;
    if (record_format) {
        warnings = records_folded(records, size);
        warnings.cut_bytes = records_cut(records, size, request.start);
        warnings.no_data_records = records.empty();
    } else if (image_size > size - request.start) {
        warnings.cut_bytes = image_size - (size - request.start);
    }
    MemoryRanges written;
    if (request.merge) written = merge_ranges(records, record_format, image_size, size, request.start);
    MergeWriter merged(written);

    ProgressWindow progress(" Loading ", static_cast<int>(request.memory_kb));
    LoadResult result = LoadResult::Loaded;
    bool aborted = false;
    uint32_t loaded = size - request.start;
    bool wrote = false;
    PageSteps steps(request.start, size - request.start);
    PageStep step;
    uint8_t previous = 0;  // the image byte before this step's, for the swap

    while (!aborted && steps.next(step)) {
        if (progress_escape()) {
            aborted = true;
            result = LoadResult::Aborted;
        }
        progress.set(static_cast<int>(step.kilobytes));
        const uint8_t* data = nullptr;
        const long got = image.take(step.length, data);
        if (got < 0) {
            // A file that cannot be read to its end is not loaded.
            progress.hide();
            message_box("Unable to read:", image.path().c_str(), BUTTONS_OK);
            return wrote ? LoadResult::Aborted : LoadResult::Nothing;
        }
        const uint32_t r = static_cast<uint32_t>(got);
        if (r > 0) {
            wrote = true;
            if (request.swap) {
                const uint32_t relative = step.page * BLOCK_BYTES + step.offset - request.start;
                uint8_t next = 0;
                const bool more = r == step.length && relative + r < size - request.start;
                const bool has_next = ((relative + r) & 1) != 0 && more && image.peek(next);
                swap_into(transfer_buffer, data, r, relative, previous, has_next ? &next : nullptr);
                previous = data[r - 1];
                data = transfer_buffer;
            }
            const bool put = request.merge ? merged.put(step.page, step.offset, data, r, request.verify)
                                           : page_put(step.page, step.offset, data, r, request.verify);
            if (!put) {
                aborted = true;
                result = LoadResult::Aborted;
                progress.hide();
                message_box(address_text(" Load error at ", step.page * BLOCK_BYTES).c_str(), nullptr, BUTTONS_OK);
            }
        }
        if (r != step.length) {
            loaded = step.page * BLOCK_BYTES + step.offset + r - request.start;
            steps.stop();
        }
    }

    if (loaded_out) *loaded_out = loaded;
    if (written_out) *written_out = std::move(written);
    if (!aborted && request.blank_fill && !request.merge) {
        const uint32_t fill_start = request.start + loaded;
        const FillRequest fill{fill_start, size - fill_start, request.blank_value, request.verify, request.memory_kb};
        if (fill_pages(fill, progress, steps.kilobytes()) != FillResult::Filled) result = LoadResult::Aborted;
    }
    if (result == LoadResult::Loaded) {
        progress.hide();
        warnings_show(warnings);
        if (warnings_out) *warnings_out = warnings;
    }
    return result;
}
