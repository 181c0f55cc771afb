#pragma once
// The one large allocation every big buffer is carved from.
#include <cstddef>
#include <cstdint>

constexpr size_t PAGE_BYTES = 16384;

extern uint8_t* view_pages;       // 32 KB: two consecutive pages
extern uint8_t* page_buffer;      // = view_pages, first half
extern uint8_t* search_pages;     // 32 KB
extern uint8_t* transfer_buffer;  // 16 KB
extern uint8_t* lane_buffer;      // 16 KB
struct SavedScreen {
    uint64_t* cells;  // the screen's cells (a Cell is 64 bits)
    int16_t cursor_column;
    int16_t cursor_row;
};
extern SavedScreen saved_screen[2];

// Allocates the block for a screen of that many bytes and sets the pointers;
// false when it cannot be had.
bool work_block_allocate(size_t screen_bytes);
void work_block_free();
