#include "transfer/hex_read.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/files.h"
#include "shell/settings.h"
#include "ui/message_box.h"
#include "ui/window.h"

namespace {

constexpr size_t IMAGE_BUFFER_BYTES = 32765;
constexpr size_t SOURCE_CHUNK_BYTES = 16384;
// Longer than any record (an Intel record of 255 bytes is 521 characters), so a
// record line that does not fit is broken.
constexpr size_t LINE_KEEP = 1024;

// The image file, written through one buffer of consecutive bytes.
class ImageWriter {
public:
    explicit ImageWriter(File& file) : file_(file) { buffer_.reserve(IMAGE_BUFFER_BYTES); }

    uint64_t position() const { return start_ + buffer_.size(); }
    uint64_t length() const { return std::max(length_, position()); }

    bool seek(uint64_t offset) {
        if (offset == position())
            return true;
        const bool ok = flush();
        start_ = offset;
        return ok;
    }
    bool write(const uint8_t* data, size_t count) {
        bool ok = true;
        while (count > 0) {
            if (buffer_.size() == IMAGE_BUFFER_BYTES)
                ok = flush() && ok;
            const size_t part = std::min(count, IMAGE_BUFFER_BYTES - buffer_.size());
            buffer_.insert(buffer_.end(), data, data + part);
            data += part;
            count -= part;
        }
        return ok;
    }
    bool fill(uint8_t value, uint64_t count) {
        bool ok = true;
        while (count > 0) {
            if (buffer_.size() == IMAGE_BUFFER_BYTES)
                ok = flush() && ok;
            const size_t part = static_cast<size_t>(std::min<uint64_t>(count, IMAGE_BUFFER_BYTES - buffer_.size()));
            buffer_.insert(buffer_.end(), part, value);
            count -= part;
        }
        return ok;
    }
    bool flush() {
        if (buffer_.empty())
            return true;
        length_ = length();
        const bool ok = file_.seek(start_) &&
                        file_.write(buffer_.data(), buffer_.size()) == static_cast<long>(buffer_.size());
        start_ += buffer_.size();
        buffer_.clear();
        return ok;
    }

private:
    File& file_;
    std::vector<uint8_t> buffer_;
    uint64_t start_ = 0;   // image offset of buffer_[0]
    uint64_t length_ = 0;  // image length written to the file so far
};

// Lines of the source, read whole whatever their length; only the first
// LINE_KEEP characters of a line are kept. Reading ends at the length the
// source had when it was opened, so a growing file cannot keep it going.
class LineReader {
public:
    LineReader(File& file, uint64_t length) : file_(file), chunk_(SOURCE_CHUNK_BYTES), left_(length) {}

    // False at the end of the source, or when it cannot be read (failed()).
    bool next(std::string& line, bool& overlong) {
        line.clear();
        overlong = false;
        bool any = false;
        for (;;) {
            if (at_ == have_) {
                const long got = left_ == 0 ? 0 : file_.read(chunk_.data(), std::min<uint64_t>(chunk_.size(), left_));
                if (got < 0)
                    failed_ = true;
                if (got <= 0)
                    return any;
                at_ = 0;
                have_ = static_cast<size_t>(got);
                left_ -= have_;
            }
            any = true;
            const char* begin = chunk_.data() + at_;
            const char* end = chunk_.data() + have_;
            const char* lf = std::find(begin, end, '\n');
            const size_t part = static_cast<size_t>(lf - begin);
            const size_t room = LINE_KEEP - line.size();
            line.append(begin, std::min(part, room));
            overlong = overlong || part > room;
            at_ += part;
            consumed_ += part;
            if (lf != end) {
                ++at_;
                ++consumed_;
                return true;
            }
        }
    }
    uint64_t consumed() const { return consumed_; }
    bool failed() const { return failed_; }

private:
    File& file_;
    std::vector<char> chunk_;
    size_t at_ = 0;
    size_t have_ = 0;
    uint64_t left_;
    uint64_t consumed_ = 0;
    bool failed_ = false;
};

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The progress window of a conversion, its bar scaled to at most 4096 steps.
class Progress {
public:
    Progress(const char* title, uint64_t source_length) {
        while ((source_length >> shift_) > 4096)
            ++shift_;
        const int steps = static_cast<int>(source_length >> shift_);
        window_ = progress_window_open(title, steps, bar_);
    }
    ~Progress() { window_destroy(window_); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // After each line: true when ESC asks to stop.
    bool poll(uint64_t position) {
        if (progress_escape())
            return true;
        progress_bar_set(bar_, static_cast<int>(position >> shift_));
        progress_bar_draw(bar_);
        return false;
    }

private:
    unsigned shift_ = 0;
    WindowPtr window_;
    ProgressBar* bar_ = nullptr;
};

// The state of one conversion: placing records into the image.
class Conversion {
public:
    explicit Conversion(ImageWriter& image)
        : image_(image),
          size_(static_cast<uint64_t>(memory_kb) * 1024),
          mask_(static_cast<uint32_t>(size_ - 1)),
          fill_(blank_fill ? blank_value : 0) {}

    // Places count bytes at record address (masked); false when a write failed.
    bool place(uint32_t address, const uint8_t* data, size_t count) {
        const uint64_t target = address & mask_;
        if (target >= size_)
            return true;
        bool ok = true;
        if (current_ != target) {
            const uint64_t end = image_.length();
            if (current_ > target || end >= target) {
                ok = image_.seek(target);
            } else {
                ok = image_.seek(end);
                ok = image_.fill(fill_, target - end) && ok;
            }
            current_ = target;
        }
        // The image ends with the memory.
        count = static_cast<size_t>(std::min<uint64_t>(count, size_ - target));
        ok = image_.write(data, count) && ok;
        current_ += count;
        return ok;
    }

private:
    ImageWriter& image_;
    uint64_t size_;
    uint32_t mask_;
    uint8_t fill_;
    uint64_t current_ = 0;
};

// One record line taken apart: every character after the lead-in must be a
// hex digit, the byte count must match, and the checksum must hold.
struct Record {
    uint8_t bytes[LINE_KEEP / 2];
    size_t count = 0;  // whole bytes decoded, the checksum included
    bool odd = false;  // one digit left over
};

// Decodes the hex digits from line[from] up to the last non-blank character.
// False when a character is not a hex digit.
bool decode(const std::string& line, size_t from, Record& record) {
    size_t end = line.size();
    while (end > from && is_blank(line[end - 1]))
        --end;
    record.count = 0;
    record.odd = ((end - from) & 1) != 0;
    for (size_t i = from; i < end; ++i)
        if (hex_value(line[i]) < 0)
            return false;
    for (size_t i = from; i + 1 < end; i += 2)
        record.bytes[record.count++] = static_cast<uint8_t>(hex_value(line[i]) << 4 | hex_value(line[i + 1]));
    return true;
}

using Fault = const char*;
constexpr Fault FAULT_NONE = nullptr;

// Takes the line apart; minimum is the fewest bytes a record of its kind has.
Fault take_apart(const std::string& line, size_t from, bool overlong, size_t minimum, Record& record) {
    if (overlong)
        return "line too long.";
    if (!decode(line, from, record))
        return "invalid character.";
    if (record.count < minimum)
        return "record too short.";
    return FAULT_NONE;
}

// Checks the length promised by the count byte (record.bytes[0]) and the
// checksum; sum_target is the low byte the sum of all bytes must give.
Fault check_record(const Record& record, size_t fixed, uint8_t sum_target) {
    const size_t expected = fixed + record.bytes[0];
    if (record.count < expected)
        return "record shorter than its count.";
    if (record.count > expected || record.odd)
        return "characters after the checksum.";
    unsigned sum = 0;
    for (size_t i = 0; i < record.count; ++i)
        sum += record.bytes[i];
    if ((sum & 0xFF) != sum_target)
        return "checksum error.";
    return FAULT_NONE;
}

enum class LineAction { Next, Stop, Failed };

struct LineResult {
    LineAction action = LineAction::Next;
    Fault fault = FAULT_NONE;
    bool write_failed = false;
};

LineResult intel_line(const std::string& line, bool overlong, Conversion& conversion, uint32_t& base) {
    LineResult result;
    if (line.empty() || line[0] != ':')
        return result;
    Record record;
    // count, two address bytes, type and checksum
    result.fault = take_apart(line, 1, overlong, 5, record);
    // The sum of every byte, the checksum included, is 0.
    if (result.fault == FAULT_NONE)
        result.fault = check_record(record, 5, 0);
    if (result.fault != FAULT_NONE) {
        result.action = LineAction::Failed;
        return result;
    }
    const uint8_t count = record.bytes[0];
    const uint32_t address = static_cast<uint32_t>(record.bytes[1]) << 8 | record.bytes[2];
    const uint8_t* data = record.bytes + 4;
    switch (record.bytes[3]) {
    case 0x00:
        result.write_failed = !conversion.place(base + address, data, count);
        break;
    case 0x01:
        result.action = LineAction::Stop;
        break;
    case 0x02:
    case 0x04:
        if (count < 2) {
            result.fault = "count too small.";
            result.action = LineAction::Failed;
            break;
        }
        base = (static_cast<uint32_t>(data[0]) << 8 | data[1]) * (record.bytes[3] == 0x02 ? 16u : 65536u) + address;
        break;
    default:
        break;
    }
    return result;
}

LineResult s_record_line(const std::string& line, bool overlong, Conversion& conversion) {
    LineResult result;
    if (line.size() < 2)
        return result;
    const char type = line[1];
    const bool data_record = type >= '1' && type <= '3';
    if (line[0] != 'S') {
        if (data_record) {
            result.fault = "record does not start with S.";
            result.action = LineAction::Failed;
        }
        return result;
    }
    // Address bytes by record type; S4 is reserved and skipped like any text.
    static constexpr int address_bytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
    if (type < '0' || type > '9' || address_bytes[type - '0'] == 0)
        return result;
    const size_t width = static_cast<size_t>(address_bytes[type - '0']);
    Record record;
    result.fault = take_apart(line, 2, overlong, 1, record);
    if (result.fault == FAULT_NONE && record.bytes[0] < width + 1)
        result.fault = "count too small.";
    // The count covers the address, the data and the checksum; the sum of all
    // bytes, the checksum included, is FFh.
    if (result.fault == FAULT_NONE)
        result.fault = check_record(record, 1, 0xFF);
    if (result.fault != FAULT_NONE) {
        result.action = LineAction::Failed;
        return result;
    }
    if (data_record) {
        uint32_t address = 0;
        for (size_t i = 0; i < width; ++i)
            address = address << 8 | record.bytes[1 + i];
        const size_t count = record.bytes[0] - width - 1;
        result.write_failed = !conversion.place(address, record.bytes + 1 + width, count);
    }
    return result;
}

enum class Format { Intel, Motorola };

int16_t convert(Format format, const std::string& source_path, const std::string& temp_path, std::string* detail) {
    if (detail)
        detail->clear();
    // Only a regular file has an end to read to.
    std::unique_ptr<File> source = file_is_regular(source_path) ? File::open(source_path) : nullptr;
    if (!source)
        return CONVERT_NO_SOURCE;
    const uint64_t source_length = source->size();
    // The caller's freshly made temporary file, or a new one; never an existing file's contents.
    std::unique_ptr<File> temp =
        file_exists(temp_path) ? File::open(temp_path, File::Mode::ReadWrite) : File::create_new(temp_path);
    if (!temp || temp->size() != 0)
        return CONVERT_NO_TEMP;

    ImageWriter image(*temp);
    Conversion conversion(image);
    LineReader reader(*source, source_length);
    int16_t code = CONVERT_OK;
    {
        Progress progress(format == Format::Intel ? " Processing Intel " : " Processing Motorola ", source_length);
        uint32_t base = 0;
        uint64_t line_number = 0;
        std::string line;
        bool overlong = false;
        while (reader.next(line, overlong)) {
            ++line_number;
            const LineResult result = format == Format::Intel ? intel_line(line, overlong, conversion, base)
                                                              : s_record_line(line, overlong, conversion);
            if (result.action == LineAction::Failed) {
                code = CONVERT_BAD_FORMAT;
                if (detail)
                    *detail = "Line " + std::to_string(line_number) + ": " + result.fault;
                break;
            }
            if (result.write_failed) {
                code = CONVERT_WRITE_FAILED;
                break;
            }
            if (result.action == LineAction::Stop)
                break;
            if (progress.poll(reader.consumed())) {
                code = CONVERT_ABORTED;
                break;
            }
        }
        if (code == CONVERT_OK && reader.failed())
            code = CONVERT_NO_SOURCE;
    }
    if (!image.flush() && code == CONVERT_OK)
        code = CONVERT_WRITE_FAILED;
    return code;
}

}  // namespace

int16_t convert_intel_hex(const std::string& source_path, const std::string& temp_path, std::string* detail) {
    return convert(Format::Intel, source_path, temp_path, detail);
}

int16_t convert_s_records(const std::string& source_path, const std::string& temp_path, std::string* detail) {
    return convert(Format::Motorola, source_path, temp_path, detail);
}
