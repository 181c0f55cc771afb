#include "transfer/format_detect.h"

#include <memory>

#include "platform/system/file.h"
#include "state/settings.h"

namespace {

// No valid record is longer (255 data bytes and the frame, as hex, with CR LF).
constexpr size_t RECORD_LINE_CHARS = 1024;

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The bytes of hex text; false at an odd length or a non-hex character.
bool hex_bytes(const std::string& text, size_t from, std::string& out) {
    if ((text.size() - from) % 2 != 0) return false;
    out.clear();
    for (size_t i = from; i < text.size(); i += 2) {
        const int high = hex_value(text[i]);
        const int low = hex_value(text[i + 1]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
    }
    return true;
}

unsigned byte_sum(const std::string& bytes) {
    unsigned sum = 0;
    for (char c : bytes) sum += static_cast<uint8_t>(c);
    return sum & 0xFF;
}

// ":" count address(2) type data checksum; the bytes sum to 0.
bool intel_record(const std::string& line) {
    std::string b;
    if (line.size() < 11 || line[0] != ':' || !hex_bytes(line, 1, b)) return false;
    return b.size() == static_cast<size_t>(static_cast<uint8_t>(b[0])) + 5 && static_cast<uint8_t>(b[3]) <= 5 &&
           byte_sum(b) == 0;
}

// "S" type count address data checksum; count covers the rest, and the
// bytes from the count on sum to FFh.
bool s_record(const std::string& line) {
    std::string b;
    if (line.size() < 10 || line[0] != 'S' || line[1] < '0' || line[1] > '9' || line[1] == '4' ||
        !hex_bytes(line, 2, b))
        return false;
    return b.size() == static_cast<size_t>(static_cast<uint8_t>(b[0])) + 1 && byte_sum(b) == 0xFF;
}

}  // namespace

int16_t source_format_detect(const std::string& path) {
    if (!file_is_regular(path)) return FORMAT_BINARY;
    std::unique_ptr<File> file = File::open(path);
    if (!file) return FORMAT_BINARY;
    int16_t format = -1;
    std::string line;
    char buffer[65536];
    long got;
    auto take_line = [&]() {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) return true;
        const int16_t kind = intel_record(line) ? FORMAT_INTEL : s_record(line) ? FORMAT_MOTOROLA : -1;
        if (kind < 0 || (format >= 0 && kind != format)) return false;
        format = kind;
        line.clear();
        return true;
    };
    while ((got = file->read(buffer, sizeof buffer)) > 0) {
        for (long i = 0; i < got; ++i) {
            if (buffer[i] == '\n') {
                if (!take_line()) return FORMAT_BINARY;
            } else if (line.size() >= RECORD_LINE_CHARS) {
                return FORMAT_BINARY;
            } else {
                line += buffer[i];
            }
        }
    }
    if (got < 0 || !take_line()) return FORMAT_BINARY;
    return format < 0 ? FORMAT_BINARY : format;
}
