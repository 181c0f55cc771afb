#include "transfer/load.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "hardware/memory.h"
#include "platform/system/file.h"
#include "state/work_block.h"
#include "transfer/converter.h"
#include "transfer/fill.h"
#include "transfer/hex_read.h"
#include "transfer/transfer_files.h"
#include "ui/message_box.h"

namespace {

// The image, read ahead in large pieces and handed out step by step.
class ImageReader {
public:
    explicit ImageReader(File& file) : file_(file), buffer_(std::make_unique_for_overwrite<uint8_t[]>(PIECE_BYTES)) {}

    // Up to count bytes at data, fewer only at the end of the file; -1 when a
    // read error comes before count bytes.
    long take(uint32_t count, const uint8_t*& data) {
        if (have_ - at_ < count && !at_end_) refill();
        if (have_ - at_ < count && failed_) return -1;
        const uint32_t n = std::min(count, have_ - at_);
        data = buffer_.get() + at_;
        at_ += n;
        return n;
    }

    // The next byte, left to be taken; false at the end of the file.
    bool peek(uint8_t& byte) {
        if (at_ == have_ && !at_end_) refill();
        if (at_ == have_) return false;
        byte = buffer_[at_];
        return true;
    }

private:
    static constexpr uint32_t PIECE_BYTES = 64 * 1024;

    // Keeps what is left and reads to fill the buffer.
    void refill() {
        std::memmove(buffer_.get(), buffer_.get() + at_, have_ - at_);
        have_ -= at_;
        at_ = 0;
        while (have_ < PIECE_BYTES) {
            const long r = file_.read(buffer_.get() + have_, PIECE_BYTES - have_);
            if (r < 0) failed_ = true;
            if (r <= 0) {
                at_end_ = true;
                return;
            }
            have_ += static_cast<uint32_t>(r);
        }
    }

    File& file_;
    std::unique_ptr<uint8_t[]> buffer_;
    uint32_t at_ = 0;
    uint32_t have_ = 0;
    bool at_end_ = false;
    bool failed_ = false;
};

// Turns the source into the binary image in temp; false when that failed
// (with its message shown, unless ESC ended it). converter_status receives the
// exit status of an External converter.
bool convert(const LoadRequest& request, TempFile& temp, int& converter_status) {
    const std::string& path = request.path;
    int16_t code = CONVERT_OK;
    std::string detail;
    if (!temp.create(path, true)) {
        code = CONVERT_NO_TEMP;
    } else if (request.format == FORMAT_INTEL) {
        code = convert_intel_hex(path, *temp.file(), request.records(), &detail);
    } else if (request.format == FORMAT_MOTOROLA) {
        code = convert_s_records(path, *temp.file(), request.records(), &detail);
    } else {
        converter_status = run_converter(request.converter.program, request.converter.switch_text, path, temp.path());
    }
    if (code == CONVERT_OK) return true;
    if (code != CONVERT_ABORTED) {
        message_box(conversion_messages[code], detail.empty() ? nullptr : detail.c_str(), 1);
    }
    return false;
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

}  // namespace

File* load_image_open(const LoadRequest& request, std::unique_ptr<File>& source, TempFile& temp) {
    const std::string& path = request.path;
    if (!file_is_directory(path)) source = File::open(path);
    if (!source) {
        message_box("Unable to open:", path.c_str(), 1);
        return nullptr;
    }
    if (request.format == FORMAT_BINARY) return source.get();
    source.reset();
    int converter_status = 0;
    if (!convert(request, temp, converter_status)) return nullptr;
    // The image is read through the descriptor it was made with.
    File* image = temp.file();
    // A converter that wrote nothing leaves the empty file it was given.
    if (request.format == FORMAT_EXTERNAL && image->size() == 0) {
        message_box("Converter produced no file.",
                    converter_outcome(request.converter.program, converter_status).c_str(), 1);
        return nullptr;
    }
    if (!image->seek(0)) {
        message_box("Unable to open:", temp.path().c_str(), 1);
        return nullptr;
    }
    return image;
}

LoadResult load_file(const LoadRequest& request, uint32_t* loaded_out) {
    const std::string& path = request.path;
    const uint32_t size = request.memory_kb * 1024u;
    if (!file_exists(path)) {
        message_box("Unable to find:", path.c_str(), 1);
        return LoadResult::Nothing;
    }
    if (request.start >= size) {
        message_box("Load address out of range.", nullptr, 1);
        return LoadResult::Nothing;
    }
    std::unique_ptr<File> source;
    TempFile temp;
    File* file = load_image_open(request, source, temp);
    if (!file) return LoadResult::Nothing;

    ProgressWindow progress(" Loading ", static_cast<int>(request.memory_kb));
    LoadResult result = LoadResult::Loaded;
    bool aborted = false;
    uint32_t loaded = size - request.start;
    bool wrote = false;
    PageSteps steps(request.start, size - request.start);
    PageStep step;
    ImageReader image(*file);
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
            message_box("Unable to read:", file->path().c_str(), 1);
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
            if (!page_put(step.page, step.offset, data, r, request.verify)) {
                aborted = true;
                result = LoadResult::Aborted;
                progress.hide();
                message_box(address_text(" Load error at ", step.page * BLOCK_BYTES).c_str(), nullptr, 1);
            }
        }
        if (r != step.length) {
            loaded = step.page * BLOCK_BYTES + step.offset + r - request.start;
            steps.stop();
        }
    }

    if (loaded_out) *loaded_out = loaded;
    if (!aborted && request.blank_fill) {
        const uint32_t fill_start = request.start + loaded;
        const FillRequest fill{fill_start, size - fill_start, request.blank_value, request.verify, request.memory_kb};
        if (fill_pages(fill, progress, steps.kilobytes()) != FillResult::Filled) result = LoadResult::Aborted;
    }
    return result;
}
