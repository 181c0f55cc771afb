#pragma once
// Finding the configured units at start-up and bringing them up.
#include <cstdint>

extern int16_t units_ready;  // every unit answered at once: no initialisation needed

// Detects every configured unit, asking "Talox System NOT detected..." for
// one that does not answer and offering the I/O Addresses dialog, then brings
// the units up (waiting and programming
// the slots only when a board was just initialised or moved). 0 when the user
// cancelled: the run goes straight to the shutdown sequence.
int units_start();
