#pragma once
// The size per unit, the data width and the ROM/RAM mode of the slots, and
// the slot bytes they give; " Advanced Setup " sets the two slots of a
// single unit one by one.
#include <cstdint>

// Entry k (1..13) stands for 2^k KB; entry 0 is "None".
constexpr int SIZE_LIST_COUNT = 14;
constexpr int SIZE_LIST_TEXT = 11;
extern const char SIZE_LIST[SIZE_LIST_COUNT][SIZE_LIST_TEXT];
// How many entries a list shows: up to 2048, 4096 or 8192 KB.
constexpr int SIZE_LIST_2048 = 12;
constexpr int SIZE_LIST_4096 = 13;
constexpr int SIZE_LIST_8192 = 14;

// Advanced Setup state while its dialog is open.
extern int16_t card_combination;  // slot 0: PXA/PXB 1, PXC 5; slot 1 adds PXA 1, PXB 3, PXC 5
extern int16_t slot1_list_filled;

// The slot code of a power of two from 2 to 8192 KB: 2 KB is 0, 8192 KB is 12.
uint8_t size_code(uint32_t size_kb);

// The new memory_kb, or 0 when nothing was set.
uint16_t size_dialog();
// The new total size in KB, or 0 when cancelled.
uint16_t advanced_setup_dialog();
// Adds the mode bits to the slot bytes and writes them to every unit.
void config_apply();
