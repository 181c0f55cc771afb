/*
 * Copies the global settings into plain structs and, for the output lines alone, back again. Each
 * struct is a snapshot: a later change to a setting does not reach it.
 */
#include "state/bench_setup.h"

#include <algorithm>
#include <iterator>

#include "state/settings.h"

BenchSetup bench_setup_from_settings() {
    BenchSetup setup;
    setup.unit_count = unit_count;
    // Every entry is copied, whatever unit_count is; the source array sets the length, so the
    // destination must be at least as long.
    std::copy(std::begin(io_base), std::end(io_base), setup.io_base);
    setup.memory_kb = memory_kb;
    setup.data_width = data_width;
    setup.split_mode = split_mode;
    setup.rom_range_only = rom_range_only != 0;
    setup.display_swap = display_swap != 0;
    std::copy(std::begin(slot_config), std::end(slot_config), setup.slot_config);
    std::copy(std::begin(slot_rom), std::end(slot_rom), setup.slot_rom);
    setup.reset_mode = reset_mode;
    setup.reset_hold_ms = reset_hold_ms;
    return setup;
}

TargetLines target_lines_from_settings() {
    TargetLines lines;
    std::copy(std::begin(out_gbit), std::end(out_gbit), lines.gbit);
    std::copy(std::begin(out_reset), std::end(out_reset), lines.reset);
    std::copy(std::begin(out_user), std::end(out_user), lines.user);
    return lines;
}

// Reverses target_lines_from_settings in memory only; the file changes when settings_write runs
// afterwards.
void target_lines_store(const TargetLines& lines) {
    std::copy(std::begin(lines.gbit), std::end(lines.gbit), out_gbit);
    std::copy(std::begin(lines.reset), std::end(lines.reset), out_reset);
    std::copy(std::begin(lines.user), std::end(lines.user), out_user);
}
