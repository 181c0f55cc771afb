#pragma once
// The unit table's registers, the host-access bracket with its reset handling,
// detection of units, slot doublers and memory cards. The only code that
// touches the boards (through platform/board.h).
#include <cstdint>

#include "platform/sim/register_map.h"

// Host-chosen values: any byte echoes for the presence test; the probes set
// these slot bytes.
constexpr uint8_t PRESENCE_VALUE = 0x19;
constexpr uint8_t SLOT_PROBE = 0x00;
constexpr uint8_t SLOT_PROBE2 = 0x0D;

// Card codes reported by the probes.
constexpr uint8_t CARD_NONE = 0;
constexpr uint8_t CARD_PXA = 20;
constexpr uint8_t CARD_PXB = 40;
constexpr uint8_t CARD_PXC = 80;

constexpr int PROBE_BYTES = 16;
extern const uint8_t TEST_PATTERN[PROBE_BYTES];  // "TeStPaTtErN12345"
extern uint8_t probe_backup[PROBE_BYTES];

// The host window: a real-mode segment:offset address, 16 KB long.
struct WindowAddr {
    uint16_t segment;
    uint16_t offset;
};
extern WindowAddr window_addr;  // D400h:0000h until a unit is detected

// Reset handling state (reset_mode and reset_hold_ms are settings).
extern int16_t reset_keep;  // a held section is open
extern int16_t reset_held;  // reset is driven now: the next access needs no new reset

// Gives the state above its initial values (window, reset flags, probe data).
void registers_defaults();

uint8_t page_read(int u);
void page_write(uint8_t value, int u);
void page_low_write(uint8_t value, int u);
// Selects 16 KB page p (0..1023) of unit u in the window.
void page_select(uint16_t p, int u);
// Latches value into the slot register at base + 4 + 4 x bank + index; REG_PAGE is kept.
void slot_write(uint8_t value, int u, uint8_t bank, int8_t index);

void set_gbit_out(int16_t value, int u);
void set_reset_out(int16_t value, int u);
void set_user_out(int16_t value, int u);
void set_data_width(int wide, int u);
uint8_t read_status(int u);

// Every window access is bracketed by these; several in a row by reset_hold(1) / reset_hold(0).
void access_begin(int u);
void access_end(int u);
void reset_hold(int keep);

// 0: present, 1: present and initialised now, -1: no unit answers at io_base[u].
int unit_detect(int u);
// The caller has called access_begin(u). Sets slot_bank, slot_index, slot_doubler.
int slot_doubler_detect(int u);
// The caller has begun the access and selected page 0; normal board only.
uint8_t card_probe(int u, int slot);
// Number of slots with a card (0..2); codes receives both card codes.
int cards_detect(int u, uint8_t codes[2]);
int memory_present(int u);
// change 1: every unit to MODE_CARD_CHANGE, 0: to MODE_HOST; wait 1: 5-second " Wait ".
void cards_power(int change, int wait);
int units_window_common(int n);

// Start-up bring-up after unit_detect of every unit; needed when a unit was
// just initialised or an I/O address changed.
void units_bring_up(int needed);
// Drives unit 0's GBit, Reset and User lines to their shadows, as the Out:
// toggles show them.
void out_lines_drive();
// Writes the configured slot bytes to every unit, after a size, mode or
// address change; detect_doubler re-detects each unit's slot addressing first.
void units_configure(int detect_doubler);
