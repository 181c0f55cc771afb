#pragma once
// The one way the settings reach the hardware: every change to a setting the
// bench works with is followed by this, before the hardware is used again.
void bench_follow_settings();
