#include "transfer/hex_read.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "platform/system/file.h"
#include "report/report.h"
#include "transfer/decoded_image.h"
#include "transfer/hex_decode.h"

namespace {

using namespace hex_records;

constexpr size_t SOURCE_CHUNK_BYTES = 65536;

// Lines of the source, read whole whatever their length, in large chunks; a
// line that lies within a chunk is handed out in place. Reading ends at the
// length the source had when it was opened, so a growing file cannot keep it
// going.
class LineReader {
public:
    LineReader(File& file, uint64_t length)
        : file_(file),
          chunk_(std::make_unique_for_overwrite<char[]>(SOURCE_CHUNK_BYTES)),
          carry_(std::make_unique_for_overwrite<char[]>(LINE_KEEP)),
          left_(length) {}

    // False at the end of the source, or when it cannot be read (failed()).
    bool next(Line& line) {
        line.overlong = false;
        size_t kept = 0;
        bool any = false;
        for (;;) {
            if (at_ == have_ && !refill()) {
                line.text = carry_.get();
                line.length = kept;
                return any;
            }
            const char* begin = chunk_.get() + at_;
            const size_t available = have_ - at_;
            const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', available));
            const size_t part = lf ? static_cast<size_t>(lf - begin) : available;
            const size_t step = lf ? part + 1 : part;
            at_ += step;
            consumed_ += step;
            if (lf && !any) {
                line.text = begin;
                line.length = std::min(part, LINE_KEEP);
                line.overlong = part > LINE_KEEP;
                return true;
            }
            any = true;
            // The line goes on in the next chunk: keep what fits of it.
            const size_t room = LINE_KEEP - kept;
            std::memcpy(carry_.get() + kept, begin, std::min(part, room));
            kept += std::min(part, room);
            line.overlong = line.overlong || part > room;
            if (lf) {
                line.text = carry_.get();
                line.length = kept;
                return true;
            }
        }
    }
    uint64_t consumed() const { return consumed_; }
    bool failed() const { return failed_; }

private:
    bool refill() {
        const long got = left_ == 0 ? 0 : file_.read(chunk_.get(), std::min<uint64_t>(SOURCE_CHUNK_BYTES, left_));
        if (got < 0) failed_ = true;
        if (got <= 0) return false;
        at_ = 0;
        have_ = static_cast<size_t>(got);
        left_ -= have_;
        return true;
    }

    File& file_;
    std::unique_ptr<char[]> chunk_;
    std::unique_ptr<char[]> carry_;
    size_t at_ = 0;
    size_t have_ = 0;
    uint64_t left_;
    uint64_t consumed_ = 0;
    bool failed_ = false;
};

// The progress of a conversion, its bar scaled to at most 4096 steps.
class Progress {
public:
    Progress(const char* title, uint64_t source_length) : window_(title, steps(source_length, shift_)) {}

    // After each line: true when ESC asks to stop.
    bool poll(uint64_t position) {
        if (reporter_.escape()) return true;
        window_.set(static_cast<int>(position >> shift_));
        return false;
    }

private:
    static int steps(uint64_t source_length, unsigned& shift) {
        while ((source_length >> shift) > 4096) ++shift;
        return static_cast<int>(source_length >> shift);
    }

    unsigned shift_ = 0;
    ProgressWindow window_;
    // Looked up once, not at every line's poll.
    Reporter& reporter_ = reporter();
};

// The state of one conversion: placing records into the image.
class Conversion {
public:
    Conversion(DecodedImage& image, const RecordOptions& options)
        : image_(image),
          observer_(options.observer),
          mask_(static_cast<uint32_t>(std::bit_ceil(static_cast<uint64_t>(options.memory_kb) * 1024) - 1)) {}

    // Places count bytes at record address (masked). A memory size that is
    // not a power of two masks with the next one, so addresses within the
    // memory stay where they are; the image ends with the memory.
    void place(uint32_t address, const uint8_t* data, size_t count) {
        if (observer_) observer_(address, static_cast<uint32_t>(count));
        image_.place(address & mask_, data, count);
    }

private:
    DecodedImage& image_;
    const RecordObserver& observer_;
    uint32_t mask_;
};

enum class LineAction { Next, Stop, Failed };

struct LineResult {
    LineAction action = LineAction::Next;
    Fault fault = FAULT_NONE;
};

LineResult intel_line(const Line& line, Conversion& conversion, uint32_t& base) {
    LineResult result;
    if (line.length == 0 || line.text[0] != ':') return result;
    Record record;
    // count, two address bytes, type and checksum
    result.fault = take_apart(line, 1, 5, record);
    // The sum of every byte, the checksum included, is 0.
    if (result.fault == FAULT_NONE) result.fault = check_record(record, 5, 0);
    if (result.fault != FAULT_NONE) {
        result.action = LineAction::Failed;
        return result;
    }
    const uint8_t count = record.bytes[0];
    const uint32_t address = static_cast<uint32_t>(record.bytes[1]) << 8 | record.bytes[2];
    const uint8_t* data = record.bytes + 4;
    switch (record.bytes[3]) {
    case 0x00: conversion.place(base + address, data, count); break;
    case 0x01: result.action = LineAction::Stop; break;
    case 0x02:
    case 0x04:
        if (count < 2) {
            result.fault = "count too small.";
            result.action = LineAction::Failed;
            break;
        }
        base = (static_cast<uint32_t>(data[0]) << 8 | data[1]) * (record.bytes[3] == 0x02 ? 16u : 65536u) + address;
        break;
    default: break;
    }
    return result;
}

LineResult s_record_line(const Line& line, Conversion& conversion) {
    LineResult result;
    if (line.length < 2) return result;
    const char type = line.text[1];
    const bool data_record = type >= '1' && type <= '3';
    if (line.text[0] != 'S') {
        if (data_record) {
            result.fault = "record does not start with S.";
            result.action = LineAction::Failed;
        }
        return result;
    }
    // Address bytes by record type; S4 is reserved and skipped like any text.
    static constexpr int address_bytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
    if (type < '0' || type > '9' || address_bytes[type - '0'] == 0) return result;
    const size_t width = static_cast<size_t>(address_bytes[type - '0']);
    Record record;
    result.fault = take_apart(line, 2, 1, record);
    if (result.fault == FAULT_NONE && record.bytes[0] < width + 1) result.fault = "count too small.";
    // The count covers the address, the data and the checksum; the sum of all
    // bytes, the checksum included, is FFh.
    if (result.fault == FAULT_NONE) result.fault = check_record(record, 1, 0xFF);
    if (result.fault != FAULT_NONE) {
        result.action = LineAction::Failed;
        return result;
    }
    if (data_record) {
        uint32_t address = 0;
        for (size_t i = 0; i < width; ++i) address = address << 8 | record.bytes[1 + i];
        const size_t count = record.bytes[0] - width - 1;
        conversion.place(address, record.bytes + 1 + width, count);
    }
    return result;
}

enum class Format { Intel, Motorola };

// Only a regular file has an end to read to.
std::unique_ptr<File> source_open(const std::string& source_path) {
    return file_is_regular(source_path) ? File::open(source_path) : nullptr;
}

int16_t decode(Format format, File& source, DecodedImage& image, const RecordOptions& options, std::string* detail) {
    const uint64_t source_length = source.size();
    Conversion conversion(image, options);
    LineReader reader(source, source_length);
    Progress progress(format == Format::Intel ? " Processing Intel " : " Processing Motorola ", source_length);
    uint32_t base = 0;
    uint64_t line_number = 0;
    Line line;
    while (reader.next(line)) {
        ++line_number;
        const LineResult result =
            format == Format::Intel ? intel_line(line, conversion, base) : s_record_line(line, conversion);
        if (result.action == LineAction::Failed) {
            if (detail) *detail = "Line " + std::to_string(line_number) + ": " + result.fault;
            return CONVERT_BAD_FORMAT;
        }
        // The end record is a line like any other: an ESC pressed by then
        // must end the conversion, not be left for the copy that follows.
        if (progress.poll(reader.consumed())) return CONVERT_ABORTED;
        if (result.action == LineAction::Stop) break;
    }
    return reader.failed() ? CONVERT_NO_SOURCE : CONVERT_OK;
}

int16_t decode_file(Format format, const std::string& source_path, DecodedImage& image, const RecordOptions& options,
                    std::string* detail) {
    if (detail) detail->clear();
    const std::unique_ptr<File> source = source_open(source_path);
    if (!source) return CONVERT_NO_SOURCE;
    return decode(format, *source, image, options, detail);
}

// The decoded image written to an empty file.
int16_t convert(Format format, const std::string& source_path, File& temp, const RecordOptions& options,
                std::string* detail) {
    if (detail) detail->clear();
    const std::unique_ptr<File> source = source_open(source_path);
    if (!source) return CONVERT_NO_SOURCE;
    // Never an existing file's contents.
    if (temp.size() != 0) return CONVERT_NO_TEMP;
    DecodedImage image(static_cast<uint64_t>(options.memory_kb) * 1024, options.gap_value);
    const int16_t code = decode(format, *source, image, options, detail);
    // What came before a fault is written all the same, as the lines were read.
    const auto length = static_cast<size_t>(image.length());
    const bool written = temp.write(image.bytes(), length) == static_cast<long>(length);
    return code != CONVERT_OK || written ? code : CONVERT_WRITE_FAILED;
}

int16_t convert_path(Format format, const std::string& source_path, const std::string& temp_path,
                     const RecordOptions& options, std::string* detail) {
    if (detail) detail->clear();
    if (!file_is_regular(source_path)) return CONVERT_NO_SOURCE;
    // The caller's freshly made temporary file, or a new one.
    const std::unique_ptr<File> temp =
        file_exists(temp_path) ? File::open(temp_path, File::Mode::ReadWrite) : File::create_new(temp_path);
    if (!temp) return CONVERT_NO_TEMP;
    return convert(format, source_path, *temp, options, detail);
}

}  // namespace

int16_t decode_intel_hex(const std::string& source_path, DecodedImage& image, const RecordOptions& options,
                         std::string* detail) {
    return decode_file(Format::Intel, source_path, image, options, detail);
}

int16_t decode_s_records(const std::string& source_path, DecodedImage& image, const RecordOptions& options,
                         std::string* detail) {
    return decode_file(Format::Motorola, source_path, image, options, detail);
}

int16_t convert_intel_hex(const std::string& source_path, File& image, const RecordOptions& options,
                          std::string* detail) {
    return convert(Format::Intel, source_path, image, options, detail);
}

int16_t convert_s_records(const std::string& source_path, File& image, const RecordOptions& options,
                          std::string* detail) {
    return convert(Format::Motorola, source_path, image, options, detail);
}

int16_t convert_intel_hex(const std::string& source_path, const std::string& temp_path, const RecordOptions& options,
                          std::string* detail) {
    return convert_path(Format::Intel, source_path, temp_path, options, detail);
}

int16_t convert_s_records(const std::string& source_path, const std::string& temp_path, const RecordOptions& options,
                          std::string* detail) {
    return convert_path(Format::Motorola, source_path, temp_path, options, detail);
}
