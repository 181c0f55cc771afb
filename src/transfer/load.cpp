#include "transfer/load.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "hardware/memory.h"
#include "platform/system/file.h"
#include "report/report.h"
#include "state/settings.h"
#include "state/work_block.h"
#include "transfer/converter.h"
#include "transfer/fill.h"
#include "transfer/hex_read.h"
#include "transfer/transfer_files.h"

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
// (with its message shown, unless ESC ended it).
bool convert(const std::string& path, TempFile& temp) {
    int16_t code = CONVERT_OK;
    std::string detail;
    if (!temp.create(path, true)) {
        code = CONVERT_NO_TEMP;
    } else if (file_format == FORMAT_INTEL) {
        code = convert_intel_hex(path, *temp.file(), &detail);
    } else if (file_format == FORMAT_MOTOROLA) {
        code = convert_s_records(path, *temp.file(), &detail);
    } else {
        run_converter(ext_load_program, ext_switch, path, temp.path());
    }
    if (code == CONVERT_OK) return true;
    if (code != CONVERT_ABORTED) {
        message_box(conversion_messages[code], detail.empty() ? nullptr : detail.c_str(), BUTTONS_OK);
    }
    return false;
}

}  // namespace

File* load_image_open(const std::string& path, std::unique_ptr<File>& source, TempFile& temp) {
    if (!file_is_directory(path)) source = File::open(path);
    if (!source) {
        message_box("Unable to open:", path.c_str(), BUTTONS_OK);
        return nullptr;
    }
    if (file_format == FORMAT_BINARY) return source.get();
    source.reset();
    if (!convert(path, temp)) return nullptr;
    // The image is read through the descriptor it was made with.
    File* image = temp.file();
    // A converter that wrote nothing leaves the empty file it was given.
    if (!image->seek(0) || (file_format == FORMAT_EXTERNAL && image->size() == 0)) {
        message_box("Unable to open:", temp.path().c_str(), BUTTONS_OK);
        return nullptr;
    }
    return image;
}

int16_t load_file(const std::string& path, uint32_t* loaded_out) {
    if (!file_exists(path)) {
        message_box("Unable to find:", path.c_str(), BUTTONS_OK);
        return 0;
    }
    if (load_start >= memory_kb * 1024u) {
        message_box("Load address out of range.", nullptr, BUTTONS_OK);
        return 0;
    }
    std::unique_ptr<File> source;
    TempFile temp;
    File* file = load_image_open(path, source, temp);
    if (!file) return 0;

    ProgressWindow progress(" Loading ", memory_kb);
    int16_t result = 1;
    bool aborted = false;
    const uint32_t size = memory_kb * 1024u;
    uint32_t loaded = size - load_start;
    bool wrote = false;
    PageSteps steps(load_start, size - load_start);
    PageStep step;
    ImageReader image(*file);

    while (!aborted && steps.next(step)) {
        if (progress_escape()) {
            aborted = true;
            result = -1;
        }
        progress.set(static_cast<int>(step.kilobytes));
        const uint8_t* data = nullptr;
        const long got = image.take(step.length, data);
        if (got < 0) {
            // A file that cannot be read to its end is not loaded.
            progress.hide();
            message_box("Unable to read:", file->path().c_str(), BUTTONS_OK);
            return wrote ? -1 : 0;
        }
        const uint32_t r = static_cast<uint32_t>(got);
        if (r > 0) {
            wrote = true;
            if (swap_bytes) {
                std::memcpy(transfer_buffer, data, r);
                swap_pairs(transfer_buffer, r);
                data = transfer_buffer;
            }
            if (!page_put(step.page, step.offset, data, r, verify_load != 0)) {
                aborted = true;
                result = -1;
                progress.hide();
                message_box(address_text(" Load error at ", step.page * BLOCK_BYTES).c_str(), nullptr, BUTTONS_OK);
            }
        }
        if (r != step.length) {
            loaded = step.page * BLOCK_BYTES + step.offset + r - load_start;
            steps.stop();
        }
    }

    if (loaded_out) *loaded_out = loaded;
    if (!aborted && blank_fill) {
        const uint32_t fill_start = load_start + loaded;
        result = fill_pages(fill_start, size - fill_start, progress, steps.kilobytes());
    }
    return result;
}

int batch_load() {
    if (load_start / 1024 < memory_kb) {
        const int16_t result = load_file(source_path);
        scope_set(memory_kb);
        return result == 1 ? 0 : 1;
    }
    message_box("Load address out of range.", nullptr, BUTTONS_OK);
    load_start = 0;
    return 1;
}
