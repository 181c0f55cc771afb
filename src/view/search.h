#pragma once
// The search over the emulation memory, walked block by block through the
// search pages. The search state (search_kind, search_pattern, search_length,
// search_offset, search_block, search_found) is declared with the pages in
// hardware/memory.h.
#include <cstdint>

// search_kind values.
constexpr int16_t SEARCH_KIND_HEX = 1;
constexpr int16_t SEARCH_KIND_TEXT = 2;

// A letter as a case-folded pattern holds it.
inline uint8_t search_upper(uint8_t ch) { return ch >= 'a' && ch <= 'z' ? static_cast<uint8_t>(ch - 32) : ch; }

// Searches from search_offset in search_pages (block search_block) to the end
// of the scope with a progress window, Esc looked for once per block; with
// ignore_case a text pattern (held in upper case) matches either case. Found:
// search_found = 1, search_block and search_offset on the match, the result is
// its address. Not found or Esc: "Not found.", search_found = 0, -1.
int32_t search_run(bool ignore_case);

// The same backwards: the last match that starts before search_offset, in the
// search pages and then in the blocks before them; the progress window
// counts the blocks gone back.
int32_t search_run_back(bool ignore_case);

// The first match from search_offset to limit in the search pages, with no
// window; false leaves search_offset past limit.
bool search_scan_pages(int limit, bool ignore_case);

// The pattern bytes of a Find Hex text (upper-case hex digits, as its field
// holds them): pairs of digits, an odd last digit giving the high nibble.
// Returns the byte count (at most 32).
int16_t hex_pattern(const char* text, uint8_t* pattern);
