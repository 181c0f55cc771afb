#include "transfer/save.h"

#include <cstring>
#include <string>
#include <vector>

#include "hardware/memory.h"
#include "platform/system/file.h"
#include "platform/system/path.h"
#include "report/report.h"
#include "state/work_block.h"
#include "transfer/converter.h"
#include "transfer/hex_write.h"
#include "transfer/transfer_files.h"

namespace {

void cannot_create(const std::string& path) { message_box("Unable to create:", path.c_str(), BUTTONS_OK); }

// The reason is the system's: a full device during a copy in place, a rename refused.
void cannot_write(const std::string& path) {
    message_box("Unable to write:", (path + ": " + file_error_text()).c_str(), BUTTONS_OK);
}

// The target is replaced by a rename, so refuse what could not be written in place.
bool target_writable(const std::string& path) {
    if (!file_exists(path)) return true;
    return file_is_regular(path) && File::open(path, File::Mode::ReadWrite) != nullptr;
}

enum class Written { Done, Stopped, Failed };

// Writes request.from..request.to into file. Stopped: by ESC or a verify
// error (its message shown); Failed: a write fell short.
Written write_range(const SaveRequest& request, File& file) {
    OutputStream out(file);
    // Swapped bytes pair from the range's first byte: a step that ends within
    // a pair holds its last byte back for the next one.
    std::vector<uint8_t> chunk(request.swap ? BLOCK_BYTES + 1 : 0);
    size_t held = 0;
    ProgressWindow progress(" Saving ", static_cast<int>(request.memory_kb));
    PageSteps steps(request.from, request.to - request.from + 1);
    PageStep step;
    uint32_t address = request.from;
    bool aborted = false;
    while (!aborted && steps.next(step)) {
        aborted = progress_escape();
        const uint32_t n = step.length;
        progress.set(static_cast<int>(step.kilobytes));
        block_read(page_buffer, step.page, 0);
        std::memcpy(transfer_buffer, page_buffer + step.offset, n);
        if (request.verify) {
            block_read(page_buffer, step.page, 0);
            if (std::memcmp(page_buffer + step.offset, transfer_buffer, n) != 0) {
                progress.hide();
                message_box(address_text(" Save error at ", step.page * BLOCK_BYTES).c_str(), nullptr, BUTTONS_OK);
                return Written::Stopped;
            }
        }
        const uint8_t* data = transfer_buffer;
        size_t count = n;
        uint32_t at = address;
        if (request.swap) {
            std::memcpy(chunk.data() + held, transfer_buffer, n);
            const size_t total = held + n;
            at = address - static_cast<uint32_t>(held);
            const bool last = address + n > request.to;
            held = !last && (total & 1) != 0 ? 1 : 0;
            count = total - held;
            swap_pairs(chunk.data(), count);
            data = chunk.data();
        }
        const uint16_t length = static_cast<uint16_t>(count);
        if (request.format == FORMAT_INTEL) {
            if (write_intel_records(out, data, length, at, request.memory_kb) != 0) return Written::Failed;
        } else if (request.format == FORMAT_MOTOROLA) {
            if (write_s_records(out, data, length, at, request.memory_kb) != 0) return Written::Failed;
        } else if (!out.write(data, count)) {
            return Written::Failed;
        }
        if (held) chunk[0] = chunk[count];
        address += n;
    }
    if (aborted) return Written::Stopped;
    if (request.format == FORMAT_INTEL && write_intel_end(out) != 0) return Written::Failed;
    if (request.format == FORMAT_MOTOROLA && write_s_end(out) != 0) return Written::Failed;
    return out.flush() ? Written::Done : Written::Failed;
}

// Runs the save converter on the binary image and puts its output in place.
bool convert_into(const ConverterRequest& converter, TempFile& image, const WriteTarget& target) {
    TempFile converted;
    if (!converted.create(target.path, false)) {
        cannot_create(target.path);
        return false;
    }
    converted.close();
    const int status = run_converter(converter.program, converter.switch_text, image.path(), converted.path());
    image.remove();
    // A converter that failed may have written part of its output: the target stays as it was.
    if (status != 0) {
        message_box("Converter failed.", converter_outcome(converter.program, status).c_str(), BUTTONS_OK);
        return false;
    }
    if (!file_is_regular(converted.path()) || file_size(converted.path()) == 0) {
        message_box("Converter produced no file.", target.path.c_str(), BUTTONS_OK);
        return false;
    }
    if (!converted.commit(target)) {
        cannot_write(target.path);
        return false;
    }
    return true;
}

SaveResult save_to_file(const SaveRequest& request, const WriteTarget& destination) {
    const std::string& target = destination.path;
    const uint32_t size = request.memory_kb * 1024u;
    // The last range may predate a change of the memory size.
    if (request.from >= size || request.to >= size) {
        message_box(address_text("Valid range: 0h - ", size - 1).c_str(), nullptr, BUTTONS_OK);
        return SaveResult::NotSaved;
    }
    if (request.from > request.to) {
        message_box("\"From:\" must be less than \"To:\".", nullptr, BUTTONS_OK);
        return SaveResult::NotSaved;
    }
    TempFile image;
    if (file_is_directory(target) || !target_writable(target) || !image.create(target, false)) {
        cannot_create(target);
        return SaveResult::NotSaved;
    }
    const Written written = write_range(request, *image.file());
    if (written == Written::Failed) cannot_write(target);
    if (written != Written::Done) return SaveResult::NotSaved;
    if (request.format == FORMAT_EXTERNAL) {
        return convert_into(request.converter, image, destination) ? SaveResult::Saved : SaveResult::NotSaved;
    }
    if (!image.commit(destination)) {
        cannot_write(target);
        return SaveResult::NotSaved;
    }
    return SaveResult::Saved;
}

}  // namespace

SaveResult save_range(const SaveRequest& request) {
    // Saving through a link replaces the file it names, not the link.
    WriteTarget target;
    if (!write_target_find(request.path, target)) {
        message_box("Unable to write:", (request.path + ": " + file_error_text()).c_str(), BUTTONS_OK);
        return SaveResult::NotSaved;
    }
    const SaveResult result = save_to_file(request, target);
    pages_load(view_block);
    return result;
}
