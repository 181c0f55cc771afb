#include "transfer/hex_write.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "shell/settings.h"

namespace {

constexpr uint16_t MAX_RECORD_BYTES = 32;
constexpr size_t LINE_BYTES = 256;

// A line built in place: formatted completely, then written with one call.
struct Line {
    char text[LINE_BYTES];
    size_t used = 0;

    void hex_byte(unsigned value) {
        static constexpr char digits[] = "0123456789ABCDEF";
        text[used++] = digits[(value >> 4) & 0xF];
        text[used++] = digits[value & 0xF];
    }
    void end() {
        text[used++] = '\r';
        text[used++] = '\n';
    }
};

bool write_whole(File& stream, const void* data, size_t length) {
    return stream.write(data, length) == static_cast<long>(length);
}

bool write_line(File& stream, const Line& line) { return write_whole(stream, line.text, line.used); }

}  // namespace

int write_s_records(File& stream, const uint8_t* data, uint16_t length, uint32_t address) {
    if (stream.tell() == 0 && !write_whole(stream, S_RECORD_HEADER, std::strlen(S_RECORD_HEADER)))
        return 1;

    unsigned type;
    unsigned address_bytes;
    const char* format;
    if (memory_kb <= 64) {
        type = 1;
        address_bytes = 2;
        format = "S%1X%02X%04lX";
    } else if (memory_kb <= 16384) {
        type = 2;
        address_bytes = 3;
        format = "S%1X%02X%06lX";
    } else {
        type = 3;
        address_bytes = 4;
        format = "S%1X%02X%08lX";
    }

    Line line;
    while (length > 0) {
        const uint16_t n = std::min(length, MAX_RECORD_BYTES);
        const unsigned count = n + address_bytes + 1;
        const uint32_t shown = address_bytes == 4 ? address : address & ((1u << (8 * address_bytes)) - 1);
        line.used = static_cast<size_t>(std::snprintf(line.text, LINE_BYTES, format, type, count,
                                                      static_cast<unsigned long>(shown)));
        unsigned sum = count;
        for (unsigned i = 0; i < address_bytes; ++i)
            sum += shown >> (8 * i);
        for (uint16_t i = 0; i < n; ++i) {
            line.hex_byte(data[i]);
            sum += data[i];
        }
        line.hex_byte(~sum & 0xFF);
        line.end();
        if (!write_line(stream, line))
            return 1;
        data += n;
        address += n;
        length = static_cast<uint16_t>(length - n);
    }
    return 0;
}

int write_intel_records(File& stream, const uint8_t* data, uint16_t length, uint32_t address) {
    uint32_t upper = address >> 16;
    uint32_t last = upper;
    if (memory_kb > 64 && (stream.tell() == 0 || (address & 0xFFFF) == 0))
        last = ~upper;

    Line line;
    while (length > 0) {
        if (upper != last) {
            line.used = static_cast<size_t>(std::snprintf(line.text, LINE_BYTES, ":02000004%04X", upper));
            line.hex_byte((0x100 - ((0x02 + 0x04 + (upper >> 8) + upper) & 0xFF)) & 0xFF);
            line.end();
            if (!write_line(stream, line))
                return 1;
            last = upper;
        }
        uint16_t n = std::min(length, MAX_RECORD_BYTES);
        const uint32_t low = address & 0xFFFF;
        if (low + n > 0x10000)
            n = static_cast<uint16_t>(0x10000 - low);
        line.used = static_cast<size_t>(std::snprintf(line.text, LINE_BYTES, ":%02X%04X00", n, low));
        unsigned sum = n + (low >> 8) + low;
        for (uint16_t i = 0; i < n; ++i) {
            line.hex_byte(data[i]);
            sum += data[i];
        }
        line.hex_byte((0x100 - (sum & 0xFF)) & 0xFF);
        line.end();
        if (!write_line(stream, line))
            return 1;
        data += n;
        address += n;
        length = static_cast<uint16_t>(length - n);
        upper = address >> 16;
    }
    return 0;
}

int write_intel_end(File& stream) { return write_whole(stream, INTEL_END, std::strlen(INTEL_END)) ? 0 : 1; }

int write_s_end(File& stream) { return write_whole(stream, S_RECORD_END, std::strlen(S_RECORD_END)) ? 0 : 1; }
