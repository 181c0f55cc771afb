#include "transfer/format_detect.h"

#include <cstring>
#include <memory>
#include <string>

#include "platform/system/elf_headers.h"
#include "platform/system/file.h"
#include "state/settings.h"
#include "transfer/hex_decode.h"

namespace {

using namespace hex_records;

// The kind of record a line is (blank lines count as any), or -1 for none:
// the same checks the conversions make.
int16_t record_kind(const char* text, size_t length) {
    while (length > 0 && is_blank(text[length - 1])) --length;
    if (length == 0) return 0;
    const Line line{text, length, false};
    Record record;
    if (text[0] == ':' && take_apart(line, 1, 5, record) == FAULT_NONE && record.bytes[3] <= 5 &&
        check_record(record, 5, 0) == FAULT_NONE)
        return FORMAT_INTEL;
    if (text[0] == 'S' && length > 1 && text[1] >= '0' && text[1] <= '9' && text[1] != '4' &&
        take_apart(line, 2, 3, record) == FAULT_NONE && check_record(record, 1, 0xFF) == FAULT_NONE)
        return FORMAT_MOTOROLA;
    return -1;
}

}  // namespace

int16_t source_format_detect(const std::string& path) {
    if (!file_is_regular(path)) return FORMAT_BINARY;
    std::unique_ptr<File> file = File::open(path);
    if (!file) return FORMAT_BINARY;
    // An ELF file is told by its first bytes.
    uint8_t magic[4];
    if (file->read(magic, sizeof magic) == sizeof magic && elf_magic(magic, sizeof magic)) return FORMAT_ELF;
    if (!file->seek(0)) return FORMAT_BINARY;
    int16_t format = 0;
    // Each line must be a record, and all of one kind.
    auto take = [&](const char* text, size_t length) {
        if (length >= LINE_KEEP) return false;
        const int16_t kind = record_kind(text, length);
        if (kind < 0 || (kind > 0 && format > 0 && kind != format)) return false;
        if (kind > 0) format = kind;
        return true;
    };
    auto buffer = std::make_unique<char[]>(65536 + LINE_KEEP);
    size_t carried = 0;  // the start of a line the last read did not finish
    long got;
    while ((got = file->read(buffer.get() + carried, 65536)) > 0) {
        const char* at = buffer.get();
        const char* end = buffer.get() + carried + got;
        while (const char* lf = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)))) {
            if (!take(at, static_cast<size_t>(lf - at))) return FORMAT_BINARY;
            at = lf + 1;
        }
        carried = static_cast<size_t>(end - at);
        if (carried >= LINE_KEEP) return FORMAT_BINARY;
        std::memmove(buffer.get(), at, carried);
    }
    if (got < 0 || !take(buffer.get(), carried)) return FORMAT_BINARY;
    return format > 0 ? format : FORMAT_BINARY;
}
