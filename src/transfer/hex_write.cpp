/*
 * Turns blocks of memory into hex record text and gathers it in a buffer that reaches the file in
 * aligned pieces. The record writers ask the stream for room, build whole lines there through the
 * put_ helpers while summing the checksum, then advance by what they used. When the held bytes
 * reach the piece boundary, the next request for room writes that piece and moves the tail to the
 * front. Lines still held need a flush after the end record, and a short write makes every later
 * call fail.
 */
#include "transfer/hex_write.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/system/file.h"

namespace {

constexpr uint16_t MAX_RECORD_BYTES = 32;
// The longest line: an S3 record of 32 bytes.
constexpr size_t LINE_BYTES = 256;
// write_intel_records builds an address line and a data line in one room without a check between
// them, so two lines must fit.
static_assert(2 * LINE_BYTES <= OutputStream::ROOM_BYTES);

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
// Sixteen bytes to their 32 upper-case digits at out.
inline void encode16(__m128i bytes, char* out) {
    const __m128i low_nibble = _mm_set1_epi8(0x0F);
    // The shift works on 16-bit lanes, so bits of the neighbouring byte slide into the high
    // nibble's place; the mask removes them.
    const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), low_nibble);
    const __m128i low = _mm_and_si128(bytes, low_nibble);
    const auto digits = [](__m128i nibbles) {
        // '0' + v, and 7 more for 10-15 to land on 'A'-'F'.
        const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8(7));
        return _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters);
    };
    const __m128i h = digits(high);
    const __m128i l = digits(low);
    // Interleaving puts each high digit before its low one: bytes 0-7 give the first 16
    // characters, bytes 8-15 the rest.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(h, l));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(h, l));
}
#endif

// Lines are built in place in the stream's room, each through a cursor that
// every put_ moves on.
char* put_text(char* out, const char* s, size_t n) {
    std::memcpy(out, s, n);
    return out + n;
}

char* put_byte(char* out, unsigned value) { return put_text(out, &HEX_PAIRS[2 * (value & 0xFF)], 2); }

// digits hex digits of value, most significant first (an even count).
char* put_value(char* out, uint32_t value, unsigned digits) {
    // For 6 digits shift runs 24, 16, 8, so the bytes at bits 16, 8 and 0 go out in turn.
    for (unsigned shift = digits * 4; shift >= 8; shift -= 8) out = put_byte(out, value >> (shift - 8));
    return out;
}

// The digits of n data bytes; their sum is added to sum.
char* put_data(char* out, const uint8_t* bytes, size_t n, unsigned& sum) {
    size_t i = 0;
#if defined(__SSE2__)
    __m128i sums = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        encode16(chunk, out + 2 * i);
        sums = _mm_add_epi64(sums, _mm_sad_epu8(chunk, _mm_setzero_si128()));
    }
    // The byte sums lie in two 64-bit halves. Reading 16 bits of the upper one is enough: a chunk
    // adds at most 8 * 255 = 2040 to it, and a record has at most two chunks.
    sum += static_cast<unsigned>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
#endif
    for (; i < n; ++i) {
        std::memcpy(out + 2 * i, &HEX_PAIRS[2 * bytes[i]], 2);
        sum += bytes[i];
    }
    return out + 2 * n;
}

char* put_end(char* out) { return put_text(out, "\r\n", 2); }

int append(OutputStream& stream, const char* text) { return stream.write(text, std::strlen(text)) ? 0 : 1; }

}  // namespace

OutputStream::OutputStream(File& file)
    : file_(file),
      buffer_(std::make_unique_for_overwrite<char[]>(PIECE_BYTES + ROOM_BYTES)),
      start_(file.tell()),
      boundary_(PIECE_BYTES - start_ % PIECE_BYTES) {}

char* OutputStream::spill() {
    if (!good_ || !write_out(boundary_)) return nullptr;
    used_ -= boundary_;
    // The tail may be longer than a short first piece, so source and target can overlap.
    std::memmove(buffer_.get(), buffer_.get() + boundary_, used_);
    start_ += boundary_;
    boundary_ = PIECE_BYTES;
    return buffer_.get() + used_;
}

bool OutputStream::write_out(size_t n) {
    good_ = file_.write(buffer_.get(), n) == static_cast<long>(n);
    return good_;
}

bool OutputStream::write(const void* data, size_t n) {
    const auto* bytes = static_cast<const char*>(data);
    while (n > 0) {
        // Asked for anew each round, since a spill moves the place where the next byte goes.
        char* out = room();
        if (!out) return false;
        const size_t take = std::min(n, ROOM_BYTES);
        std::memcpy(out, bytes, take);
        advance(take);
        bytes += take;
        n -= take;
    }
    return good_;
}

bool OutputStream::flush() {
    if (!good_ || used_ == 0) return good_;
    if (!write_out(used_)) return false;
    start_ += used_;
    used_ = 0;
    // A flush can end off a boundary, so the next piece is shortened to get back onto one.
    boundary_ = PIECE_BYTES - start_ % PIECE_BYTES;
    return true;
}

int write_s_records(OutputStream& stream, const uint8_t* data, uint16_t length, uint32_t address, uint32_t memory_kb) {
    if (stream.position() == 0 && append(stream, S_RECORD_HEADER) != 0) return 1;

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
        char* const line = stream.room();
        if (!line) return 1;
        const uint16_t n = std::min(length, MAX_RECORD_BYTES);
        // The count covers address, data and checksum: 32 data bytes with a 2-byte address give
        // 35, written 23.
        const unsigned count = n + address_bytes + 1;
        // Four address bytes are taken as they are, because shifting a 32-bit 1 by 32 is
        // undefined.
        const uint32_t shown = address_bytes == 4 ? address : address & ((1u << (8 * address_bytes)) - 1);
        const char head[2] = {'S', static_cast<char>('0' + type)};
        char* out = put_text(line, head, 2);
        out = put_byte(out, count);
        out = put_value(out, shown, 2 * address_bytes);
        unsigned sum = count;
        // Higher bits come along in each term, but the checksum keeps just the low byte of the
        // sum.
        for (unsigned i = 0; i < address_bytes; ++i) sum += shown >> (8 * i);
        out = put_data(out, data, n, sum);
        out = put_byte(out, ~sum & 0xFF);
        out = put_end(out);
        stream.advance(static_cast<size_t>(out - line));
        data += n;
        address += n;
        length = static_cast<uint16_t>(length - n);
    }
    // This tells of pieces written so far; lines still in the buffer are proved by flush.
    return stream.good() ? 0 : 1;
}

int write_intel_records(OutputStream& stream, const uint8_t* data, uint16_t length, uint32_t address,
                        uint32_t memory_kb) {
    uint32_t upper = address >> 16;
    uint32_t last = upper;
    // A last that differs from upper forces an address line at the file's start and at each 64 KB
    // bank. No bank is remembered between calls, so a block starting inside a bank relies on the
    // address line already written.
    if (memory_kb > 64 && (stream.position() == 0 || (address & 0xFFFF) == 0)) last = ~upper;

    while (length > 0) {
        // Room for an extended address line and a data line.
        char* const line = stream.room();
        if (!line) return 1;
        char* out = line;
        if (upper != last) {
            out = put_text(out, ":02000004", 9);
            out = put_value(out, upper, 4);
            // Two's complement of the byte sum: upper 0001 gives 2 + 4 + 1 = 7, so F9. The outer
            // mask turns 100h into 00.
            out = put_byte(out, (0x100 - ((0x02 + 0x04 + (upper >> 8) + upper) & 0xFF)) & 0xFF);
            out = put_end(out);
            last = upper;
        }
        uint16_t n = std::min(length, MAX_RECORD_BYTES);
        const uint32_t low = address & 0xFFFF;
        // A record may not cross a 64 KB bank: at low FFF0h, 32 bytes are cut to 16, and the rest
        // follows at 0000 after a new address line.
        if (low + n > 0x10000) n = static_cast<uint16_t>(0x10000 - low);
        out = put_text(out, ":", 1);
        out = put_byte(out, n);
        out = put_value(out, low, 4);
        out = put_text(out, "00", 2);
        unsigned sum = n + (low >> 8) + low;
        out = put_data(out, data, n, sum);
        out = put_byte(out, (0x100 - (sum & 0xFF)) & 0xFF);
        out = put_end(out);
        stream.advance(static_cast<size_t>(out - line));
        data += n;
        address += n;
        length = static_cast<uint16_t>(length - n);
        upper = address >> 16;
    }
    return stream.good() ? 0 : 1;
}

int write_intel_end(OutputStream& stream) { return append(stream, INTEL_END); }

int write_s_end(OutputStream& stream) { return append(stream, S_RECORD_END); }
