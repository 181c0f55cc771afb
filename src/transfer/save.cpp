#include "transfer/save.h"

#include <cstring>
#include <string>

#include "hardware/memory.h"
#include "platform/system/file.h"
#include "platform/system/path.h"
#include "report/report.h"
#include "state/settings.h"
#include "state/work_block.h"
#include "transfer/converter.h"
#include "transfer/hex_write.h"
#include "transfer/transfer_files.h"

namespace {

void cannot_create(const std::string& path) { message_box("Unable to create:", path.c_str(), BUTTONS_OK); }

// The target is replaced by a rename, so refuse what could not be written in place.
bool target_writable(const std::string& path) {
    if (!file_exists(path)) return true;
    return file_is_regular(path) && File::open(path, File::Mode::ReadWrite) != nullptr;
}

// Writes save_from..save_to into file; false when aborted or stopped.
bool write_range(File& file) {
    OutputStream out(file);
    ProgressWindow progress(" Saving ", memory_kb);
    PageSteps steps(save_from, save_to - save_from + 1);
    PageStep step;
    uint32_t address = save_from;
    bool aborted = false;
    while (!aborted && steps.next(step)) {
        aborted = progress_escape();
        const uint32_t n = step.length;
        progress.set(static_cast<int>(step.kilobytes));
        block_read(page_buffer, step.page, 0);
        std::memcpy(transfer_buffer, page_buffer + step.offset, n);
        if (verify_save) {
            block_read(page_buffer, step.page, 0);
            if (std::memcmp(page_buffer + step.offset, transfer_buffer, n) != 0) {
                progress.hide();
                message_box(address_text(" Save error at ", step.page * BLOCK_BYTES).c_str(), nullptr, BUTTONS_OK);
                return false;
            }
        }
        if (swap_bytes) swap_pairs(transfer_buffer, n);
        const uint16_t length = static_cast<uint16_t>(n);
        if (file_format == FORMAT_INTEL) {
            if (write_intel_records(out, transfer_buffer, length, address) != 0) return false;
        } else if (file_format == FORMAT_MOTOROLA) {
            if (write_s_records(out, transfer_buffer, length, address) != 0) return false;
        } else if (!out.write(transfer_buffer, n)) {
            return false;
        }
        address += n;
    }
    if (aborted) return false;
    if (file_format == FORMAT_INTEL && write_intel_end(out) != 0) return false;
    if (file_format == FORMAT_MOTOROLA && write_s_end(out) != 0) return false;
    return out.flush();
}

// Runs the save converter on the binary image and puts its output in place.
bool convert_into(TempFile& image, const WriteTarget& target) {
    TempFile converted;
    if (!converted.create(target.path, false)) {
        cannot_create(target.path);
        return false;
    }
    converted.close();
    run_converter(ext_save_program, ext_switch, image.path(), converted.path());
    image.remove();
    if (!file_is_regular(converted.path()) || file_size(converted.path()) == 0) {
        message_box("Converter produced no file.", target.path.c_str(), BUTTONS_OK);
        return false;
    }
    if (!converted.commit(target)) {
        cannot_create(target.path);
        return false;
    }
    return true;
}

int16_t save_to_file(const WriteTarget& written) {
    const std::string& target = written.path;
    const uint32_t size = memory_kb * 1024u;
    // The last range may predate a change of the memory size.
    if (save_from >= size || save_to >= size) {
        message_box(address_text("Valid range: 0h - ", size - 1).c_str(), nullptr, BUTTONS_OK);
        return 0;
    }
    if (save_from > save_to) {
        message_box("\"From:\" must be less than \"To:\".", nullptr, BUTTONS_OK);
        return 0;
    }
    TempFile image;
    if (file_is_directory(target) || !target_writable(target) || !image.create(target, false)) {
        cannot_create(target);
        return 0;
    }
    if (!write_range(*image.file())) return 0;
    if (file_format == FORMAT_EXTERNAL) return convert_into(image, written) ? 1 : 0;
    if (!image.commit(written)) {
        cannot_create(target);
        return 0;
    }
    return 1;
}

}  // namespace

int16_t save_range() { return save_range(file_path); }

int16_t save_range(const std::string& path) {
    // Saving through a link replaces the file it names, not the link.
    WriteTarget target;
    if (!write_target_find(path, target)) {
        message_box("Unable to write:", (path + ": " + file_error_text()).c_str(), BUTTONS_OK);
        return 0;
    }
    const int16_t result = save_to_file(target);
    pages_load(view_block);
    return result;
}
