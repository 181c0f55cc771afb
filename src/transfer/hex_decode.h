#pragma once
// The decoding of one record line shared by the conversions and the floor
// benchmark: hex digits to bytes, and the checks every record must pass.
#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The wider decoder is built for every x86-64 and used where the CPU has AVX2.
#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#define HEX_RECORDS_AVX2 1
#endif

namespace hex_records {

// Longer than any record (an Intel record of 255 bytes is 521 characters), so a
// record line that does not fit is broken.
constexpr size_t LINE_KEEP = 1024;

// One line of the source without its LF: only its first LINE_KEEP characters,
// and whether there were more.
struct Line {
    const char* text = nullptr;
    size_t length = 0;
    bool overlong = false;
    bool guessed = false;  // its end taken from its count
};

// The value of a hex digit of either case; NOT_HEX for any other character.
constexpr uint16_t NOT_HEX = 0x100;
constexpr std::array<uint16_t, 256> HEX_DIGITS = [] {
    std::array<uint16_t, 256> digit{};
    for (unsigned c = 0; c < 256; ++c) digit[c] = NOT_HEX;
    for (unsigned c = '0'; c <= '9'; ++c) digit[c] = static_cast<uint16_t>(c - '0');
    for (unsigned c = 'A'; c <= 'F'; ++c) digit[c] = static_cast<uint16_t>(c - 'A' + 10);
    for (unsigned c = 'a'; c <= 'f'; ++c) digit[c] = static_cast<uint16_t>(c - 'a' + 10);
    return digit;
}();

// The byte two digits give; NOT_HEX is set when either is no digit.
inline unsigned hex_pair(unsigned char first, unsigned char second) {
    const unsigned high = HEX_DIGITS[first];
    const unsigned low = HEX_DIGITS[second];
    return ((high | low) & NOT_HEX) | ((high << 4 | low) & 0xFF);
}

#if defined(__SSE2__)
// The values of sixteen digits as eight pairs, each 16-bit lane one byte with
// its first digit in the low half; valid has FFh for each character that is
// a digit.
inline __m128i digit_pairs(const unsigned char* p, __m128i& valid) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed compares: characters from 80h on are below every digit.
    const __m128i digit =
        _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(c, _mm_set1_epi8('9' + 1)));
    const __m128i folded = _mm_or_si128(c, _mm_set1_epi8(0x20));  // 'A'-'F' to 'a'-'f', nothing else into them
    const __m128i letter =
        _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(folded, _mm_set1_epi8('f' + 1)));
    valid = _mm_or_si128(digit, letter);
    const __m128i value = _mm_or_si128(_mm_and_si128(digit, _mm_sub_epi8(c, _mm_set1_epi8('0'))),
                                       _mm_andnot_si128(digit, _mm_sub_epi8(folded, _mm_set1_epi8('a' - 10))));
    return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(value, _mm_set1_epi16(0xFF)), 4), _mm_srli_epi16(value, 8));
}

// Sixteen digits at p to eight bytes at out, added to sum; NOT_HEX when any
// character is no digit.
inline unsigned decode16(const unsigned char* p, uint8_t* out, unsigned& sum) {
    __m128i valid;
    const __m128i bytes = _mm_packus_epi16(digit_pairs(p, valid), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
    sum += static_cast<unsigned>(_mm_cvtsi128_si32(_mm_sad_epu8(bytes, _mm_setzero_si128())));
    return _mm_movemask_epi8(valid) == 0xFFFF ? 0 : NOT_HEX;
}

// Eight bytes from TAIL_LANES + k keep the last k of eight lanes.
alignas(16) constexpr uint8_t TAIL_LANES[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Thirty-two digits at p to sixteen bytes at out, the same way, packed and
// summed together.
inline unsigned decode32(const unsigned char* p, uint8_t* out, unsigned& sum) {
    __m128i first_valid;
    __m128i second_valid;
    const __m128i first = digit_pairs(p, first_valid);
    const __m128i bytes = _mm_packus_epi16(first, digit_pairs(p + 16, second_valid));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    const __m128i halves = _mm_sad_epu8(bytes, _mm_setzero_si128());
    sum += static_cast<unsigned>(_mm_cvtsi128_si32(halves) + _mm_extract_epi16(halves, 4));
    return _mm_movemask_epi8(_mm_and_si128(first_valid, second_valid)) == 0xFFFF ? 0 : NOT_HEX;
}
#endif

#if defined(HEX_RECORDS_AVX2)
// Sixteen bytes from TAIL_LANES_WIDE + k keep the last k of sixteen lanes.
alignas(32) constexpr uint8_t TAIL_LANES_WIDE[32] = {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                                     0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Thirty-two digits at p as sixteen pairs, each 16-bit lane one byte. Each
// character's two nibbles are looked up: a digit is one whose high and low
// nibble both allow the same kind (0-9, A-F, a-f); classes takes the lower of
// what it held and each character's kinds, so a 0 there marks a non-digit.
__attribute__((target("avx2"))) inline __m256i digit_pairs_wide(const unsigned char* p, __m256i& classes) {
    // By low nibble: 1 where 0-9 may end, 2 where A-F or a-f may.
    const __m256i by_low = _mm256_setr_epi8(1, 3, 3, 3, 3, 3, 3, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 3, 3, 3, 3, 3, 3, 1, 1,
                                            1, 0, 0, 0, 0, 0, 0);
    // By high nibble: 1 for 30h-3Fh, 2 for 40h-4Fh and 60h-6Fh; letters add 9.
    const __m256i by_high = _mm256_setr_epi8(0, 0, 0, 1, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 2, 0,
                                             0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i letter_add = _mm256_setr_epi8(0, 0, 0, 0, 9, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 9, 0,
                                                0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i low = _mm256_and_si256(c, nibble);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(c, 4), nibble);
    const __m256i kinds = _mm256_and_si256(_mm256_shuffle_epi8(by_low, low), _mm256_shuffle_epi8(by_high, high));
    classes = _mm256_min_epu8(classes, kinds);
    const __m256i value = _mm256_add_epi8(low, _mm256_shuffle_epi8(letter_add, high));
    // First digit times 16 plus the second, in each 16-bit lane.
    return _mm256_maddubs_epi16(value, _mm256_set1_epi16(0x0110));
}

// Sixteen pairs in 16-bit lanes as sixteen bytes in order.
__attribute__((target("avx2"))) inline __m128i pairs_packed(__m256i pairs) {
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(pairs, pairs), 0x08));
}

__attribute__((target("avx2"))) inline unsigned byte_sum(__m128i bytes) {
    const __m128i halves = _mm_sad_epu8(bytes, _mm_setzero_si128());
    return static_cast<unsigned>(_mm_cvtsi128_si32(halves) + _mm_extract_epi16(halves, 4));
}

// The sum of the bytes decoded, and NOT_HEX in bad for any character that
// is no digit: returned, not stored, as the call is not inlined.
struct WideDecode {
    unsigned sum;
    unsigned bad;
};

// All of pairs (at least sixteen) pairs at p to out. The last few go with
// the fifteen before them, stored over those (the same values again) and
// summed alone.
__attribute__((target("avx2"))) inline WideDecode decode_wide(const unsigned char* p, size_t pairs, uint8_t* out) {
    unsigned sum = 0;
    __m256i classes = _mm256_set1_epi8(-1);
    __m256i sums = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 32 <= pairs; i += 32) {
        const __m256i first = digit_pairs_wide(p + 2 * i, classes);
        const __m256i second = digit_pairs_wide(p + 2 * i + 32, classes);
        // Packing works within each half: put the quarters back in order.
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), bytes);
        sums = _mm256_add_epi64(sums, _mm256_sad_epu8(bytes, _mm256_setzero_si256()));
    }
    const __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    sum += static_cast<unsigned>(_mm_cvtsi128_si32(halves) + _mm_extract_epi16(halves, 4));
    if (i + 16 <= pairs) {
        const __m128i bytes = pairs_packed(digit_pairs_wide(p + 2 * i, classes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
        sum += byte_sum(bytes);
        i += 16;
    }
    if (i < pairs) {
        const size_t left = pairs - i;
        const __m128i bytes = pairs_packed(digit_pairs_wide(p + 2 * pairs - 32, classes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + pairs - 16), bytes);
        sum += byte_sum(_mm_and_si128(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(TAIL_LANES_WIDE + left))));
    }
    return {sum, _mm256_movemask_epi8(_mm256_cmpeq_epi8(classes, _mm256_setzero_si256())) != 0 ? NOT_HEX : 0u};
}

// Looked up at the first long line, not by a constructor at every start:
// CPUID is slow under a hypervisor, and most runs decode no long line. AVX2
// needs the CPU's bit and the system saving the YMM registers.
inline bool wide_decoding() {
    static const bool avx2 = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (!__get_cpuid(1, &a, &b, &c, &d) || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return false;
        unsigned xcr0_low = 0, xcr0_high = 0;
        __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
        if ((xcr0_low & 6) != 6) return false;
        return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2) != 0;
    }();
    return avx2;
}
#endif

inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// One record line taken apart: every character after the lead-in must be a
// hex digit, the byte count must match, and the checksum must hold.
struct Record {
    uint8_t bytes[LINE_KEEP / 2];
    size_t count = 0;  // whole bytes decoded, the checksum included
    bool odd = false;  // one digit left over
    unsigned sum = 0;  // of the whole bytes
};

// Decodes the hex digits from text[from] up to the last non-blank character.
// False when a character is not a hex digit.
inline bool decode(const Line& line, size_t from, Record& record) {
    const auto* text = reinterpret_cast<const unsigned char*>(line.text);
    size_t end = line.length;
    while (end > from && is_blank(static_cast<char>(text[end - 1]))) --end;
    const size_t pairs = (end - from) / 2;
    record.count = pairs;
    record.odd = ((end - from) & 1) != 0;
    // Any character that is not a digit leaves NOT_HEX in bad.
    unsigned bad = record.odd ? HEX_DIGITS[text[end - 1]] : 0;
    unsigned sum = 0;
    const unsigned char* p = text + from;
    size_t i = 0;
#if defined(HEX_RECORDS_AVX2)
    if (pairs >= 16 && wide_decoding()) {
        const WideDecode wide = decode_wide(p, pairs, record.bytes);
        sum = wide.sum;
        bad |= wide.bad;
        i = pairs;
    }
#endif
#if defined(__SSE2__)
    for (; i + 16 <= pairs; i += 16, p += 32) bad |= decode32(p, record.bytes + i, sum);
    for (; i + 8 <= pairs; i += 8, p += 16) bad |= decode16(p, record.bytes + i, sum);
    // The last few pairs of a long line: the eight ending with them, in one
    // go, stored over the bytes before them (the same values again) and
    // summed over the new ones only.
    if (i > 0 && i < pairs) {
        const size_t left = pairs - i;
        __m128i valid;
        const __m128i last = _mm_packus_epi16(digit_pairs(p + 2 * left - 16, valid), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(record.bytes + pairs - 8), last);
        const __m128i new_ones = _mm_and_si128(last, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(TAIL_LANES + left)));
        sum += static_cast<unsigned>(_mm_cvtsi128_si32(_mm_sad_epu8(new_ones, _mm_setzero_si128())));
        if (_mm_movemask_epi8(valid) != 0xFFFF) bad |= NOT_HEX;
        i = pairs;
    }
#endif
    for (; i < pairs; ++i, p += 2) {
        const unsigned value = hex_pair(p[0], p[1]);
        bad |= value;
        record.bytes[i] = static_cast<uint8_t>(value);
        sum += value & 0xFF;
    }
    record.sum = sum;
    return (bad & NOT_HEX) == 0;
}

#if defined(HEX_RECORDS_AVX2)
// A record line that is nothing but digits from from on (a CR at its end
// aside), at least sixteen pairs of them, decoded on the wide path alone into
// record.bytes: true when every character is a digit and the bytes sum to
// sum_target. Only a line the usual way would take as it stands gives true;
// any other is left to that way.
inline bool record_wide(const Line& line, size_t from, uint8_t sum_target, Record& record) {
    size_t end = line.length;
    if (end > 0 && line.text[end - 1] == '\r') --end;
    if (line.overlong || end < from + 32 || ((end - from) & 1) != 0 || !wide_decoding()) return false;
    const size_t pairs = (end - from) / 2;
    const WideDecode wide = decode_wide(reinterpret_cast<const unsigned char*>(line.text) + from, pairs, record.bytes);
    record.count = pairs;
    record.odd = false;
    record.sum = wide.sum;
    return wide.bad == 0 && (wide.sum & 0xFF) == sum_target;
}
#endif

using Fault = const char*;
constexpr Fault FAULT_NONE = nullptr;

// Takes the line apart; minimum is the fewest bytes a record of its kind has.
inline Fault take_apart(const Line& line, size_t from, size_t minimum, Record& record) {
    if (line.overlong) return "line too long.";
    if (!decode(line, from, record)) return "invalid character.";
    if (record.count < minimum) return "record too short.";
    return FAULT_NONE;
}

// Checks the length promised by the count byte (record.bytes[0]) and the
// checksum; sum_target is the low byte the sum of all bytes must give.
inline Fault check_record(const Record& record, size_t fixed, uint8_t sum_target) {
    const size_t expected = fixed + record.bytes[0];
    if (record.count < expected) return "record shorter than its count.";
    if (record.count > expected || record.odd) return "characters after the checksum.";
    if ((record.sum & 0xFF) != sum_target) return "checksum error.";
    return FAULT_NONE;
}

}  // namespace hex_records
