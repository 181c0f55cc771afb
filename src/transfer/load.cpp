#include "transfer/load.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "hardware/memory.h"
#include "platform/system/file.h"
#include "report/report.h"
#include "state/settings.h"
#include "state/work_block.h"
#include "transfer/converter.h"
#include "transfer/elf_read.h"
#include "transfer/elf_read.h"
#include "transfer/fill.h"
#include "transfer/hex_read.h"
#include "transfer/transfer_files.h"

namespace {

// Reads the image from its start on: up to count bytes, fewer only at the end,
// -1 on a read error.
using ImageRead = std::function<long(void* buffer, size_t count)>;

// The image, read ahead in large pieces and handed out step by step.
class ImageReader {
public:
    explicit ImageReader(ImageRead read)
        : read_(std::move(read)), buffer_(std::make_unique_for_overwrite<uint8_t[]>(PIECE_BYTES)) {}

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
            const long r = read_(buffer_.get() + have_, PIECE_BYTES - have_);
            if (r < 0) failed_ = true;
            if (r <= 0) {
                at_end_ = true;
                return;
            }
            have_ += static_cast<uint32_t>(r);
        }
    }

    ImageRead read_;
    std::unique_ptr<uint8_t[]> buffer_;
    uint32_t at_ = 0;
    uint32_t have_ = 0;
    bool at_end_ = false;
    bool failed_ = false;
};

ElfOptions elf_options() { return {memory_kb, blank_fill ? blank_value : uint8_t{0}, nullptr}; }

// The image of an ELF file read straight from it; false, with the message
// shown, when there is none.
bool elf_image_open(const std::string& path, ElfImage& elf) {
    std::string detail;
    const int16_t code = elf.open(path, elf_options(), &detail);
    if (code != CONVERT_OK) message_box(conversion_messages[code], detail.empty() ? nullptr : detail.c_str(), BUTTONS_OK);
    return code == CONVERT_OK;
}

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
    } else if (file_format == FORMAT_ELF) {
        code = convert_elf(path, *temp.file(), elf_options(), &detail);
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
    ElfImage elf;
    ImageRead read;
    std::string read_path = path;
    // An ELF image is read from the file itself, not from a converted copy.
    if (file_format == FORMAT_ELF) {
        if (!elf_image_open(path, elf)) return 0;
        read = [&elf](void* buffer, size_t count) { return elf.read(buffer, count); };
    } else {
        File* file = load_image_open(path, source, temp);
        if (!file) return 0;
        read = [file](void* buffer, size_t count) { return file->read(buffer, count); };
        read_path = file->path();
    }

    ProgressWindow progress(" Loading ", memory_kb);
    int16_t result = 1;
    bool aborted = false;
    const uint32_t size = memory_kb * 1024u;
    uint32_t loaded = size - load_start;
    bool wrote = false;
    PageSteps steps(load_start, size - load_start);
    PageStep step;
    ImageReader image(std::move(read));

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
            message_box("Unable to read:", read_path.c_str(), BUTTONS_OK);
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
