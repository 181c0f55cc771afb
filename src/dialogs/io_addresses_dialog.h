#pragma once
// Choosing the I/O base of each unit, and the Info box that shows the units,
// their window and the cards of unit 0.
#include <cstdint>

#include "dialogs/command_result.h"

struct BaseChoice {
    const char* text;
    uint16_t base;  // 0: no unit
};
constexpr int BASE_CHOICE_COUNT = 5;
constexpr int BASE_NONE = 4;
extern const BaseChoice BASE_CHOICES[BASE_CHOICE_COUNT];

// The choice an entry of io_base starts on.
int base_item(uint16_t base);

// 1 when a new set of bases was confirmed, detected, brought up and packed to
// the front of io_base; 0 when cancelled. A refused set leaves the unit table
// as it was and keeps the dialog open.
CommandResult io_addresses_dialog();

// What OK of the dialog does with a set of bases (300h..330h, 0 for none),
// without the window: the same checks and messages, the boards brought up and
// the table packed. False when refused, the unit table left as it was.
// size_reminder: say that Size must be set again.
bool bases_set(const uint16_t (&bases)[4], bool size_reminder);

// The " Info " box, until OK or Esc.
void info_box();
