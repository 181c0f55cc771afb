/*
 * Derives a bench setup from the settings and configures the bench.
 */
#include "dialogs/bench_settings.h"

#include "hardware/registers.h"
#include "state/bench_setup.h"

void bench_follow_settings() { bench_configure(bench_setup_from_settings()); }
