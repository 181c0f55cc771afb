#include "transfer/format_detect.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/system/elf_headers.h"
#include "platform/system/file.h"
#include "state/transfer_request.h"
#include "transfer/hex_decode.h"

namespace {

using namespace hex_records;

// What one line is: a valid record of a kind (blank lines count as any), a
// damaged line that still begins as a record of a kind, or neither.
struct LineKind {
    int16_t kind = 0;  // FORMAT_INTEL, FORMAT_MOTOROLA, or 0 for a blank line
    bool damaged = false;
    bool record_like = true;
    bool only_digits = true;  // no longer than a record may be, and digits after the record's mark
};

bool hex_digits_only(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// The same checks the conversions make.
LineKind record_kind(const char* text, size_t length) {
    while (length > 0 && is_blank(text[length - 1])) --length;
    if (length == 0) return {};
    const Line line{text, std::min(length, LINE_KEEP), length > LINE_KEEP};
    Record record;
    if (text[0] == ':') {
        const bool valid = take_apart(line, 1, 5, record) == FAULT_NONE && record.bytes[3] <= 5 &&
                           check_record(record, 5, 0) == FAULT_NONE;
        return {FORMAT_INTEL, !valid, true, length <= LINE_KEEP && hex_digits_only(text + 1, length - 1)};
    }
    if (text[0] == 'S' && length > 1 && text[1] >= '0' && text[1] <= '9' && text[1] != '4') {
        const bool valid = take_apart(line, 2, 3, record) == FAULT_NONE && check_record(record, 1, 0xFF) == FAULT_NONE;
        return {FORMAT_MOTOROLA, !valid, true, length <= LINE_KEEP && hex_digits_only(text + 2, length - 2)};
    }
    return {0, false, false};
}

// Counts of the lines seen so far, by kind.
struct Tally {
    uint64_t valid[3] = {};
    uint64_t damaged[3] = {};
    uint64_t damaged_text[3] = {};  // damaged lines with more than digits in them

    // False once a line shows the file is not one kind of records.
    bool take(const char* text, size_t length) {
        const LineKind line = record_kind(text, length);
        if (!line.record_like) return false;
        if (line.kind == 0) return true;
        const int k = line.kind;
        ++(line.damaged ? damaged : valid)[k];
        if (line.damaged && !line.only_digits) ++damaged_text[k];
        const int other = k == FORMAT_INTEL ? FORMAT_MOTOROLA : FORMAT_INTEL;
        return valid[other] == 0 && damaged[other] == 0;
    }

    // Records with some bad lines are still records, read to name the bad
    // line, and so are lines of nothing but digits (a cut or a wrong checksum
    // is no binary image); bad lines with other text in them, more of them
    // than good ones, are not taken for records.
    int16_t format() const {
        for (const int16_t k : {FORMAT_INTEL, FORMAT_MOTOROLA}) {
            if (valid[k] > 0 && damaged[k] <= valid[k]) return k;
            if (damaged[k] > 0 && damaged_text[k] == 0) return k;
        }
        return FORMAT_BINARY;
    }
};

}  // namespace

int16_t source_format_detect(const std::string& path) {
    if (!file_is_regular(path)) return FORMAT_BINARY;
    std::unique_ptr<File> file = File::open(path);
    if (!file) return FORMAT_BINARY;
    // An ELF file is told by its first bytes.
    uint8_t magic[4];
    if (file->read(magic, sizeof magic) == sizeof magic && elf_magic(magic, sizeof magic)) return FORMAT_ELF;
    if (!file->seek(0)) return FORMAT_BINARY;
    Tally tally;
    auto buffer = std::make_unique<char[]>(65536 + LINE_KEEP);
    size_t carried = 0;  // the start of a line the last read did not finish
    long got;
    while ((got = file->read(buffer.get() + carried, 65536)) > 0) {
        const char* at = buffer.get();
        const char* end = buffer.get() + carried + got;
        while (const char* lf = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)))) {
            if (!tally.take(at, static_cast<size_t>(lf - at))) return FORMAT_BINARY;
            at = lf + 1;
        }
        carried = static_cast<size_t>(end - at);
        if (carried >= LINE_KEEP) return FORMAT_BINARY;
        std::memmove(buffer.get(), at, carried);
    }
    if (got < 0 || !tally.take(buffer.get(), carried)) return FORMAT_BINARY;
    return tally.format();
}
