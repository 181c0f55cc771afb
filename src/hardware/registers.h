#pragma once
// The unit table's registers, the host-access bracket with its reset handling,
// detection of units, slot doublers and memory cards. The only code that
// touches the boards (through platform/board.h).
#include <cstdint>

#include "platform/sim/register_map.h"
#include "state/bench_setup.h"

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

// The setup every function here works with: the caller hands over a new one
// whenever a setting in it changes, before the hardware is used again.
void bench_configure(const BenchSetup& setup);
const BenchSetup& bench_setup();

// The Out: lines as last driven: set_*_out and the reset handling of host
// accesses keep them. target_lines_set gives their start-up states without
// driving them.
const TargetLines& target_lines();
void target_lines_set(const TargetLines& states);

// Unit 0's slot addressing, as slot_doubler_detect last found it.
struct SlotMap {
    uint8_t index[2] = {0, 0};
    uint8_t bank[2] = {0, 1};
    int16_t doubler = 0;
};
const SlotMap& slot_map();

// Reset handling state (the mode and hold time come with the setup).
extern int16_t reset_keep;  // a held section is open
extern int16_t reset_held;  // reset is driven now: the next access needs no new reset

// Gives the state above its initial values (default setup, lines and slot map,
// window, reset flags, probe data).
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
enum BusWidth : int16_t { BUS_8_BIT = 0, BUS_16_BIT = 1 };
void set_data_width(BusWidth width, int u);
uint8_t read_status(int u);

// Every window access is bracketed by these; several in a row by
// reset_hold(HOLD_BEGIN) / reset_hold(HOLD_END), so reset stays driven between them.
void access_begin(int u);
void access_end(int u);
enum ResetHold : int16_t { HOLD_END = 0, HOLD_BEGIN = 1 };
void reset_hold(ResetHold hold);
// Counts the times access_end gave the memory back to a target not held in
// reset: between two equal counts the target could not have written it.
extern uint32_t target_runs;

enum UnitDetect : int16_t {
    UNIT_ABSENT = -1,      // no unit answers at the setup's base of unit u
    UNIT_PRESENT = 0,      // it answered at once
    UNIT_INITIALISED = 1,  // it answered once initialised now: it needs bringing up
};
UnitDetect unit_detect(int u);
// Whether a slot doubler answers. The caller has called access_begin(u). Sets
// the slot map.
bool slot_doubler_detect(int u);
// The caller has begun the access and selected page 0; normal board only.
uint8_t card_probe(int u, int slot);
// Number of slots with a card (0..2); codes receives both card codes.
int cards_detect(int u, uint8_t codes[2]);
// Whether slot 0 of unit u answers with memory.
bool memory_present(int u);
// CARDS_FOR_CHANGE: every unit to MODE_CARD_CHANGE; CARDS_FOR_USE: to MODE_HOST, then
// back to the target.
enum CardPower : int16_t { CARDS_FOR_USE = 0, CARDS_FOR_CHANGE = 1 };
// SETTLE_WAIT: the 5-second " Wait " window in between.
enum SettleWait : int16_t { SETTLE_NO_WAIT = 0, SETTLE_WAIT = 1 };
void cards_power(CardPower power, SettleWait wait);
// Whether the n units all show the same host window.
bool units_window_common(int n);

// Start-up bring-up after unit_detect of every unit. UNITS_NEED_SETUP when a
// unit was just initialised or an I/O address changed: the settling wait and
// the slot set-up come first.
enum UnitsSetup : int16_t { UNITS_READY = 0, UNITS_NEED_SETUP = 1 };
void units_bring_up(UnitsSetup setup);
// Drives unit 0's GBit, Reset and User lines to their shadows, as the Out:
// toggles show them.
void out_lines_drive();
// Writes the configured slot bytes to every unit, after a size, mode or
// address change; SLOTS_DETECT re-detects each unit's slot addressing first.
enum SlotAddressing : int16_t { SLOTS_AS_DETECTED = 0, SLOTS_DETECT = 1 };
void units_configure(SlotAddressing addressing);
