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
// What OK of the Size dialog does with its fields, without the window: the
// data width, then the size per unit in KB (rounded up as the field is; 0
// sets nothing) and the mode of both slots when unit 0's cards give it.
// The new memory_kb, or 0 when the size was refused (with the message).
uint16_t size_settings_apply(uint32_t size_field, bool wide, bool rom);
// The Size field's value the dialog opens with.
uint32_t size_field_current();
// The data width of every unit.
void data_width_apply(bool wide);
// The two slot modes as Advanced Setup sets them; false (with the message)
// with several units, where Advanced Setup cannot be opened.
bool slot_modes_apply(bool rom0, bool rom1);
// Adds the mode bits to the slot bytes and writes them to every unit.
void config_apply();
// Advanced Setup's OK without the window: the slot bytes for the list entries
// k0 and k1 (as SIZE_LIST numbers them), put back as they were when
// advanced_fits refuses them (with its message). The new total in KB, or 0.
uint16_t advanced_slots_apply(int k0, int k1);
// The entries Advanced Setup opens on for the slot bytes and cards.
struct SlotEntries {
    int slot0;
    int slot1;
};
SlotEntries advanced_entries();
// The two slot sizes as Advanced Setup's OK sets them, with the modes as they
// are; an entry below 0 is the one the dialog opens on. False, with the
// message, with several units, for an entry the lists do not show, or for
// what advanced_fits refuses.
bool slot_sizes_apply(int k0, int k1);
// True when the slot bytes, their mode bits apart, are those the Size field
// gives for this size per unit.
bool slots_from_size(uint32_t unit_kb);
