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
    } else {
        temp.close();
        if (file_format == FORMAT_INTEL) {
            code = convert_intel_hex(path, temp.path(), &detail);
        } else if (file_format == FORMAT_MOTOROLA) {
            code = convert_s_records(path, temp.path(), &detail);
        } else {
            run_converter(ext_load_program, ext_switch, path, temp.path());
        }
    }
    if (code == CONVERT_OK) return true;
    if (code != CONVERT_ABORTED) {
        message_box(conversion_messages[code], detail.empty() ? nullptr : detail.c_str(), 1);
    }
    return false;
}

}  // namespace

int16_t load_file(const std::string& path, uint32_t* loaded_out) {
    if (!file_exists(path)) {
        message_box("Unable to find:", path.c_str(), 1);
        return 0;
    }
    if (load_start >= memory_kb * 1024u) {
        message_box("Load address out of range.", nullptr, 1);
        return 0;
    }
    std::unique_ptr<File> file;
    if (!file_is_directory(path)) file = File::open(path);
    if (!file) {
        message_box("Unable to open:", path.c_str(), 1);
        return 0;
    }

    TempFile temp;
    if (file_format != FORMAT_BINARY) {
        file.reset();
        if (!convert(path, temp)) return 0;
        file = File::open(temp.path());
        // A converter that wrote nothing leaves the empty file it was given.
        if (!file || (file_format == FORMAT_EXTERNAL && file->size() == 0)) {
            message_box("Unable to open:", temp.path().c_str(), 1);
            return 0;
        }
    }

    TransferProgress progress(" Loading ");
    int16_t result = 1;
    bool aborted = false;
    const uint32_t size = memory_kb * 1024u;
    uint32_t remaining = size - load_start;
    uint32_t loaded = remaining;
    uint16_t page = static_cast<uint16_t>(load_start >> BLOCK_SHIFT);
    uint32_t offset = load_start & (BLOCK_BYTES - 1);
    uint32_t kilobytes = 0;
    bool wrote = false;

    while (remaining > 0 && !aborted) {
        if (progress_escape()) {
            aborted = true;
            result = -1;
        }
        const uint32_t n = step_length(offset, remaining);
        kilobytes += n / 1024;
        progress.set(kilobytes);
        const long got = read_step(*file, transfer_buffer, n);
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
            if (!page_put(page, offset, transfer_buffer, r, verify_load != 0)) {
                aborted = true;
                result = -1;
                progress.hide();
                message_box(address_text(" Load error at ", page * BLOCK_BYTES).c_str(), nullptr, 1);
            }
        }
        offset = 0;
        remaining -= r;
        ++page;
        if (r != n) {
            loaded -= remaining;
            remaining = 0;
        }
    }

    if (loaded_out) *loaded_out = loaded;
    if (!aborted && blank_fill) {
        const uint32_t fill_start = load_start + loaded;
        result = fill_pages(fill_start, size - fill_start, progress, kilobytes);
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
