#include "transfer/load.h"

#include <memory>

#include "hardware/memory.h"
#include "platform/system/file.h"
#include "state/settings.h"
#include "state/work_block.h"
#include "transfer/converter.h"
#include "transfer/fill.h"
#include "transfer/hex_read.h"
#include "transfer/transfer_files.h"
#include "ui/message_box.h"

namespace {

// Up to count bytes, fewer only at the end of the file; -1 on a read error.
long read_step(File& file, uint8_t* buffer, uint32_t count) {
    uint32_t got = 0;
    while (got < count) {
        const long r = file.read(buffer + got, count - got);
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<uint32_t>(r);
    }
    return got;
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
    } else {
        run_converter(ext_load_program, ext_switch, path, temp.path());
    }
    if (code == CONVERT_OK) return true;
    if (code != CONVERT_ABORTED) {
        message_box(conversion_messages[code], detail.empty() ? nullptr : detail.c_str(), 1);
    }
    return false;
}

}  // namespace

File* load_image_open(const std::string& path, std::unique_ptr<File>& source, TempFile& temp) {
    if (!file_is_directory(path)) source = File::open(path);
    if (!source) {
        message_box("Unable to open:", path.c_str(), 1);
        return nullptr;
    }
    if (file_format == FORMAT_BINARY) return source.get();
    source.reset();
    if (!convert(path, temp)) return nullptr;
    // The image is read through the descriptor it was made with.
    File* image = temp.file();
    // A converter that wrote nothing leaves the empty file it was given.
    if (!image->seek(0) || (file_format == FORMAT_EXTERNAL && image->size() == 0)) {
        message_box("Unable to open:", temp.path().c_str(), 1);
        return nullptr;
    }
    return image;
}

int16_t load_file(const std::string& path, uint32_t* loaded_out) {
    if (!file_exists(path)) {
        message_box("Unable to find:", path.c_str(), 1);
        return 0;
    }
    if (load_start >= memory_kb * 1024u) {
        message_box("Load address out of range.", nullptr, 1);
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

    while (!aborted && steps.next(step)) {
        if (progress_escape()) {
            aborted = true;
            result = -1;
        }
        progress.set(static_cast<int>(step.kilobytes));
        const long got = read_step(*file, transfer_buffer, step.length);
        if (got < 0) {
            // A file that cannot be read to its end is not loaded.
            progress.hide();
            message_box("Unable to read:", file->path().c_str(), 1);
            return wrote ? -1 : 0;
        }
        const uint32_t r = static_cast<uint32_t>(got);
        if (r > 0) {
            wrote = true;
            if (swap_bytes) swap_pairs(transfer_buffer, r);
            if (!page_put(step.page, step.offset, transfer_buffer, r, verify_load != 0)) {
                aborted = true;
                result = -1;
                progress.hide();
                message_box(address_text(" Load error at ", step.page * BLOCK_BYTES).c_str(), nullptr, 1);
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
    message_box("Load address out of range.", nullptr, 1);
    load_start = 0;
    return 1;
}
