#pragma once
// The platform clock: real time in the product, a virtual clock in tests.
#include <cstdint>

uint64_t clock_ms();
void clock_delay_ms(unsigned ms);

// Tests: switch to a virtual clock that moves only when told (or by delays).
void clock_use_virtual(bool on);
void clock_advance_ms(unsigned ms);
