#pragma once
// The boards' register map, as the hardware layer drives it and the
// simulated boards answer it.
#include <cstdint>

// Register offsets from a unit's I/O base.
constexpr uint16_t REG_PAGE = 0;     // page bits 2..9; latch for slot registers
constexpr uint16_t REG_CONTROL = 1;  // read-modify-write only
constexpr uint16_t REG_MODE = 2;     // write: board state
constexpr uint16_t REG_STATUS = 2;   // read: input lines and window address
constexpr uint16_t REG_INIT = 3;     // write INIT_VALUE to initialise a freshly powered board
// A write to REG_SLOT_GROUP_0 or _1 + index latches REG_PAGE into that slot register.
constexpr uint16_t REG_SLOT_GROUP_0 = 4;
constexpr uint16_t REG_SLOT_GROUP_1 = 8;

// REG_CONTROL bits.
constexpr uint8_t CTRL_PAGE_LO = 0x03;
constexpr uint8_t CTRL_GBIT_LOW = 0x04;
constexpr uint8_t CTRL_WIDE = 0x08;
constexpr uint8_t CTRL_RESET_LOW = 0x10;
constexpr uint8_t CTRL_BOARD_BITS = 0x60;  // the board's own: writes leave them
constexpr uint8_t CTRL_USER_LOW = 0x80;

// REG_MODE board states.
constexpr uint8_t MODE_HOST = 0x08;
constexpr uint8_t MODE_TARGET = 0x09;
constexpr uint8_t MODE_CARD_CHANGE = 0x03;

// REG_STATUS bits.
constexpr uint8_t STAT_GBIT_IN = 0x80;
constexpr uint8_t STAT_WINDOW_D400 = 0x40;
constexpr uint8_t STAT_USER_IN = 0x10;

constexpr uint8_t INIT_VALUE = 0x88;

// Slot configuration bytes.
constexpr uint8_t SLOT_SIZE_MASK = 0x1F;
constexpr uint8_t SLOT_FLAG5 = 0x20;
constexpr uint8_t SLOT_WRITE_PROTECT = 0x40;
constexpr uint8_t SLOT_OFF = 0x6D;
