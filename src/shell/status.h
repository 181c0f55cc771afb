#pragma once
// The status area of the main window: the Size and Width texts, and the timer
// tick that keeps the In: fields and the Reset toggle current.
#include <cstdint>

extern int16_t in_gbit_locked;  // the In: GBit field shows "LOCK"
extern int16_t in_gbit_shown;   // last level shown, FFh for nothing shown yet
extern int16_t in_user_shown;

// The In: fields as at start-up: nothing shown yet.
void status_reset();
// Writes the Size and Width texts.
void status_refresh();
// The periodic call while the main screen waits for a key: idle while a
// command runs or the screen is being drawn; otherwise one status read of
// unit 0, and a field redrawn only when its level changed.
void timer_tick_handler();
