#pragma once
// Emulation memory: the scope, 16 KB block transfers over one, stacked or
// interleaved units, and the view and search double pages.
#include <bitset>
#include <cstddef>
#include <cstdint>

constexpr uint32_t BLOCK_BYTES = 16384;
constexpr int BLOCK_SHIFT = 14;

// Scope, recomputed by scope_set.
extern uint16_t max_kb;
extern uint16_t last_block;
extern uint16_t scope_bytes;
extern uint16_t unit_block_mask;
extern uint8_t unit_block_shift;

// View pages: blocks view_block and view_block + 1 in view_pages.
extern uint16_t view_block;
extern int16_t dirty_low;
extern int16_t dirty_high;
// The bytes of view_pages edited and not yet written back: the pages
// functions clear what they write back or reload, and move the rest with the pages.
extern std::bitset<2 * BLOCK_BYTES> view_edited;

// Search state; scope_set clears it.
constexpr int SEARCH_PATTERN_MAX = 32;
extern int16_t search_kind;  // 0 none, 1 hex, 2 text
extern uint8_t search_pattern[SEARCH_PATTERN_MAX];
extern int16_t search_length;
extern uint16_t search_offset;  // offset within search_pages of the next position tried
extern uint16_t search_block;   // block in the first half of search_pages
extern int16_t search_found;

void scope_set(uint16_t size_kb);

// buf is a 32 KB area: half 0 is block b at buf, half 1 is block b + 1 at buf + 16384.
// buf is never changed by a write. A write stops at the end of the setup's memory:
// a wider scope past it only shows that memory again.
void block_write(const uint8_t* buf, uint16_t b, int half);
void block_read(uint8_t* buf, uint16_t b, int half);

// Deal a full 16 KB block into the setup's units' lanes and gather it back.
void lanes_split(uint8_t* lanes, const uint8_t* buf);
void lanes_merge(uint8_t* buf, const uint8_t* lanes);

// Swaps the bytes of each of the n / 2 pairs from data on; an odd last byte stays.
void swap_pairs(uint8_t* data, size_t n);

void pages_load(uint16_t b);
void pages_move(uint16_t b);
void pages_flush();

void search_pages_start();
void search_pages_next();
// The scope's last two blocks (its only one below 32 KB), and one block back.
void search_pages_end();
void search_pages_prev();
