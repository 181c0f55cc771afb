#pragma once
// What the hardware is set up with, as values: the caller builds them from the
// settings and hands them over whenever one of those settings changes, so the
// hardware never reads or changes a setting.
#include <cstdint>

constexpr int BENCH_UNITS = 4;

// Defaults are those of a fresh configuration.
struct BenchSetup {
    uint16_t unit_count = 1;
    uint16_t io_base[BENCH_UNITS] = {0x300, 0, 0, 0};
    uint16_t memory_kb = 2;
    uint8_t data_width = 8;
    int16_t split_mode = 0;  // 1: interleaved over two or four units
    bool rom_range_only = true;
    bool display_swap = false;
    uint8_t slot_config[2] = {0x40, 0x6D};  // slot bytes with their write-protect flags
    int16_t slot_rom[2] = {1, 1};           // 1: the slot is set up as ROM, 0: as RAM
    int8_t reset_mode = -1;                 // the Reset level driven around accesses; -1 none
    int16_t reset_hold_ms = 1;
};

// The Out: lines of every unit as the hardware last drove them.
struct TargetLines {
    int16_t gbit[BENCH_UNITS] = {};
    int16_t reset[BENCH_UNITS] = {};
    int16_t user[BENCH_UNITS] = {};
};

BenchSetup bench_setup_from_settings();
// The lines stored in the settings, and the lines put back there for the file.
TargetLines target_lines_from_settings();
void target_lines_store(const TargetLines& lines);
