#include "view/search.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "hardware/memory.h"
#include "report/report.h"
#include "state/hex.h"
#include "state/work_block.h"

namespace {

// Whether the pattern lies at `at`, compared from its last byte to its first.
bool matches_at(const uint8_t* at, bool fold) {
    for (int k = search_length - 1; k >= 0; --k) {
        const uint8_t m = fold ? search_upper(at[k]) : at[k];
        if (m != search_pattern[k]) return false;
    }
    return true;
}

#if defined(__SSE2__)
// Each of the first two pattern bytes as memory may hold it: itself, and its
// lower-case form when case is folded.
struct Sieve {
    __m128i first[2];
    __m128i second[2];
};

Sieve sieve_of(bool fold) {
    auto forms = [fold](uint8_t ch, __m128i(&out)[2]) {
        out[0] = _mm_set1_epi8(static_cast<char>(ch));
        out[1] = _mm_set1_epi8(static_cast<char>(fold && ch >= 'A' && ch <= 'Z' ? ch + 32 : ch));
    };
    Sieve sieve;
    forms(search_pattern[0], sieve.first);
    forms(search_length > 1 ? search_pattern[1] : 0, sieve.second);
    return sieve;
}

__m128i load16(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

template <bool Fold>
__m128i equal(__m128i bytes, const __m128i (&forms)[2]) {
    const __m128i hit = _mm_cmpeq_epi8(bytes, forms[0]);
    if constexpr (Fold) return _mm_or_si128(hit, _mm_cmpeq_epi8(bytes, forms[1]));
    return hit;
}

// The positions of 16 whose first (and second) bytes fit the pattern.
template <bool Pair, bool Fold>
__m128i sift(const uint8_t* at, const Sieve& sieve) {
    const __m128i hit = equal<Fold>(load16(at), sieve.first);
    if constexpr (Pair) return _mm_and_si128(hit, equal<Fold>(load16(at + 1), sieve.second));
    return hit;
}

template <bool Pair, bool Fold>
bool candidates_match(const uint8_t* pages, int p, const Sieve& sieve, int& found) {
    for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(sift<Pair, Fold>(pages + p, sieve))); mask != 0;
         mask &= mask - 1) {
        const int q = p + __builtin_ctz(mask);
        if (matches_at(pages + q, Fold)) {
            found = q;
            return true;
        }
    }
    return false;
}

// Sifts positions p.. up to limit 64, then 16 at a time; p ends where fewer than 16 are left.
// Every load stays within the bytes a match at limit covers.
template <bool Pair, bool Fold>
bool sift_scan(const uint8_t* pages, int& p, int limit, int& found) {
    const Sieve sieve = sieve_of(Fold);
    for (; p + 64 <= limit + 1; p += 64) {
        const __m128i any = _mm_or_si128(
            _mm_or_si128(sift<Pair, Fold>(pages + p, sieve), sift<Pair, Fold>(pages + p + 16, sieve)),
            _mm_or_si128(sift<Pair, Fold>(pages + p + 32, sieve), sift<Pair, Fold>(pages + p + 48, sieve)));
        if (_mm_movemask_epi8(any) == 0) continue;
        for (int k = 0; k < 64; k += 16)
            if (candidates_match<Pair, Fold>(pages, p + k, sieve, found)) return true;
    }
    for (; p + 16 <= limit + 1; p += 16)
        if (candidates_match<Pair, Fold>(pages, p, sieve, found)) return true;
    return false;
}
#endif

// First match at or after search_offset up to limit in the search pages; false
// leaves search_offset past limit.
bool scan_pages(int limit, bool ignore_case) {
    const uint8_t* pages = search_pages;
    const bool fold = search_kind == SEARCH_KIND_TEXT && ignore_case;
    int p = search_offset;
    int found = -1;
#if defined(__SSE2__)
    const bool pair = search_length > 1;
    const bool hit =
        pair
            ? (fold ? sift_scan<true, true>(pages, p, limit, found) : sift_scan<true, false>(pages, p, limit, found))
            : (fold ? sift_scan<false, true>(pages, p, limit, found) : sift_scan<false, false>(pages, p, limit, found));
    if (hit) {
        search_offset = static_cast<uint16_t>(found);
        return true;
    }
#endif
    for (; p <= limit; ++p) {
        if (matches_at(pages + p, fold)) {
            search_offset = static_cast<uint16_t>(p);
            return true;
        }
    }
    search_offset = static_cast<uint16_t>(std::max<int>(limit + 1, search_offset));
    return false;
}

// The last match starting at or before from; false when none.
bool scan_pages_back(int from, bool ignore_case) {
    const uint8_t* pages = search_pages;
    const bool fold = search_kind == SEARCH_KIND_TEXT && ignore_case;
    for (int p = from; p >= 0; --p) {
        if (!fold) {
            // The first byte found from the end before the whole pattern is compared.
            const void* at = memrchr(pages, search_pattern[0], static_cast<size_t>(p) + 1);
            if (!at) return false;
            p = static_cast<int>(static_cast<const uint8_t*>(at) - pages);
        }
        if (matches_at(pages + p, fold)) {
            search_offset = static_cast<uint16_t>(p);
            return true;
        }
    }
    return false;
}

// The address of the match the pages hold, or -1 after saying there is none.
int32_t search_result(bool found) {
    if (found) {
        search_found = 1;
        return static_cast<int32_t>(static_cast<uint32_t>(search_block) * BLOCK_BYTES + search_offset);
    }
    message_box("Not found.", nullptr, BUTTONS_OK);
    search_found = 0;
    return -1;
}

}  // namespace

bool search_scan_pages(int limit, bool ignore_case) { return scan_pages(limit, ignore_case); }

int16_t hex_pattern(const char* text, uint8_t* pattern) {
    int16_t n = 0;
    for (const char* p = text; p[0] && n < SEARCH_PATTERN_MAX; p += 2) {
        const char pair[3] = {p[0], p[1] ? p[1] : '0', 0};
        pattern[n++] = static_cast<uint8_t>(hex_to_u32(pair));
        if (!p[1]) break;
    }
    return n;
}

int32_t search_run(bool ignore_case) {
    const int limit = scope_bytes - search_length;
    bool found = false;
    {
        ProgressWindow progress(" Searching ", last_block);
        int k = search_block;
        do {
            progress.set(k);
            found = scan_pages(limit, ignore_case);
            // The last pass already held the scope's last block: nothing beyond it is read.
            if (!found && last_block > 1 && k + 1 < last_block) {
                search_pages_next();
                search_offset = static_cast<uint16_t>(search_offset - BLOCK_BYTES);
            }
            if (progress_escape()) k = last_block;
            ++k;
        } while (k < last_block && !found);
    }
    return search_result(found);
}

int32_t search_run_back(bool ignore_case) {
    const int limit = scope_bytes - search_length;
    int from = std::min<int>(search_offset - 1, limit);
    bool found = false;
    {
        ProgressWindow progress(" Searching ", last_block);
        const int start = search_block;
        for (;;) {
            progress.set(start - search_block);
            found = from >= 0 && scan_pages_back(from, ignore_case);
            if (found || search_block == 0 || progress_escape()) break;
            search_pages_prev();
            // Matches starting in the second half were tried with the pages before.
            from = BLOCK_BYTES - 1;
        }
    }
    return search_result(found);
}
