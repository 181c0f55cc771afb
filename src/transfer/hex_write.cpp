#include "transfer/hex_write.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/system/file.h"
#include "state/settings.h"

namespace {

constexpr uint16_t MAX_RECORD_BYTES = 32;
constexpr size_t LINE_BYTES = 256;
// Lines are gathered and written together: a 16 KB block's records in one call.
constexpr size_t OUTPUT_BYTES = 48 * 1024;

// The two upper-case digits of every byte value.
constexpr std::array<char, 512> HEX_PAIRS = [] {
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<char, 512> pairs{};
    for (unsigned v = 0; v < 256; ++v) {
        pairs[2 * v] = digits[v >> 4];
        pairs[2 * v + 1] = digits[v & 0xF];
    }
    return pairs;
}();

#if defined(__SSE2__)
// Sixteen bytes at in to their 32 upper-case digits at out.
inline void encode16(const uint8_t* in, char* out) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i low_nibble = _mm_set1_epi8(0x0F);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), low_nibble);
    const __m128i low = _mm_and_si128(bytes, low_nibble);
    const auto digits = [](__m128i nibbles) {
        // '0' + v, and 7 more for 10-15 to land on 'A'-'F'.
        const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8(7));
        return _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters);
    };
    const __m128i h = digits(high);
    const __m128i l = digits(low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(h, l));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(h, l));
}
#endif

// Whole lines gathered for the stream. Each line is formatted completely
// before it is taken; a write that falls short fails the lot.
class Output {
public:
    explicit Output(File& stream) : stream_(stream), text_(std::make_unique_for_overwrite<char[]>(OUTPUT_BYTES)) {}
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Room for one more line of at most LINE_BYTES; false when a write fell short.
    bool make_room() { return OUTPUT_BYTES - used_ >= LINE_BYTES || flush(); }

    void text(const char* s, size_t n) {
        std::memcpy(text_.get() + used_, s, n);
        used_ += n;
    }
    void hex_byte(unsigned value) { text(&HEX_PAIRS[2 * (value & 0xFF)], 2); }
    // digits hex digits of value, most significant first (an even count).
    void hex_value(uint32_t value, unsigned digits) {
        for (unsigned shift = digits * 4; shift >= 8; shift -= 8) hex_byte(value >> (shift - 8));
    }
    void data(const uint8_t* bytes, size_t n) {
        char* out = text_.get() + used_;
        size_t i = 0;
#if defined(__SSE2__)
        for (; i + 16 <= n; i += 16) encode16(bytes + i, out + 2 * i);
#endif
        for (; i < n; ++i) std::memcpy(out + 2 * i, &HEX_PAIRS[2 * bytes[i]], 2);
        used_ += 2 * n;
    }
    void end() { text("\r\n", 2); }

    bool flush() {
        const size_t n = used_;
        used_ = 0;
        return n == 0 || stream_.write(text_.get(), n) == static_cast<long>(n);
    }

private:
    File& stream_;
    std::unique_ptr<char[]> text_;
    size_t used_ = 0;
};

unsigned byte_sum(const uint8_t* data, size_t n) {
    unsigned sum = 0;
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i halves = _mm_sad_epu8(bytes, _mm_setzero_si128());
        sum += static_cast<unsigned>(_mm_cvtsi128_si32(halves) + _mm_extract_epi16(halves, 4));
    }
#endif
    for (; i < n; ++i) sum += data[i];
    return sum;
}

bool write_whole(File& stream, const void* data, size_t length) {
    return stream.write(data, length) == static_cast<long>(length);
}

}  // namespace

int write_s_records(File& stream, const uint8_t* data, uint16_t length, uint32_t address) {
    Output out(stream);
    if (stream.tell() == 0) out.text(S_RECORD_HEADER, std::strlen(S_RECORD_HEADER));

    unsigned type;
    unsigned address_bytes;
    if (memory_kb <= 64) {
        type = 1;
        address_bytes = 2;
    } else if (memory_kb <= 16384) {
        type = 2;
        address_bytes = 3;
    } else {
        type = 3;
        address_bytes = 4;
    }

    while (length > 0) {
        if (!out.make_room()) return 1;
        const uint16_t n = std::min(length, MAX_RECORD_BYTES);
        const unsigned count = n + address_bytes + 1;
        const uint32_t shown = address_bytes == 4 ? address : address & ((1u << (8 * address_bytes)) - 1);
        const char head[2] = {'S', static_cast<char>('0' + type)};
        out.text(head, 2);
        out.hex_byte(count);
        out.hex_value(shown, 2 * address_bytes);
        unsigned sum = count;
        for (unsigned i = 0; i < address_bytes; ++i) sum += shown >> (8 * i);
        out.data(data, n);
        sum += byte_sum(data, n);
        out.hex_byte(~sum & 0xFF);
        out.end();
        data += n;
        address += n;
        length = static_cast<uint16_t>(length - n);
    }
    return out.flush() ? 0 : 1;
}

int write_intel_records(File& stream, const uint8_t* data, uint16_t length, uint32_t address) {
    uint32_t upper = address >> 16;
    uint32_t last = upper;
    if (memory_kb > 64 && (stream.tell() == 0 || (address & 0xFFFF) == 0)) last = ~upper;

    Output out(stream);
    while (length > 0) {
        if (!out.make_room()) return 1;
        if (upper != last) {
            out.text(":02000004", 9);
            out.hex_value(upper, 4);
            out.hex_byte((0x100 - ((0x02 + 0x04 + (upper >> 8) + upper) & 0xFF)) & 0xFF);
            out.end();
            last = upper;
        }
        uint16_t n = std::min(length, MAX_RECORD_BYTES);
        const uint32_t low = address & 0xFFFF;
        if (low + n > 0x10000) n = static_cast<uint16_t>(0x10000 - low);
        out.text(":", 1);
        out.hex_byte(n);
        out.hex_value(low, 4);
        out.text("00", 2);
        out.data(data, n);
        const unsigned sum = n + (low >> 8) + low + byte_sum(data, n);
        out.hex_byte((0x100 - (sum & 0xFF)) & 0xFF);
        out.end();
        data += n;
        address += n;
        length = static_cast<uint16_t>(length - n);
        upper = address >> 16;
    }
    return out.flush() ? 0 : 1;
}

int write_intel_end(File& stream) { return write_whole(stream, INTEL_END, std::strlen(INTEL_END)) ? 0 : 1; }

int write_s_end(File& stream) { return write_whole(stream, S_RECORD_END, std::strlen(S_RECORD_END)) ? 0 : 1; }
