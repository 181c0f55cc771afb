#pragma once
// The set-up talox's batch run makes before a load, for the benchmark programs
// that work on a bench transfer_bench set up.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hardware/memory.h"
#include "hardware/registers.h"
#include "platform/board/board.h"
#include "platform/display/screen.h"
#include "platform/system/clock.h"
#include "platform/system/file.h"
#include "report/report.h"
#include "state/bench_setup.h"
#include "state/settings.h"
#include "state/work_block.h"
#include "ui/message_box.h"

inline void bench_use_dir(const std::string& dir) {
    setenv("TALOX_SIM", (dir + "/sim").c_str(), 1);
    setenv("TALOX_INF", (dir + "/talox.inf").c_str(), 1);
}

// What talox does before its batch load: board, work block, settings, units, scope.
inline bool bench_start(const std::string& dir) {
    bench_use_dir(dir);
    reporter_set(stderr_reporter());
    std::string error;
    if (!board_open(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    if (!work_block_allocate(80 * 25 * sizeof(Cell))) return false;
    settings_defaults();
    registers_defaults();
    if (!settings_read(settings_default_path())) {
        std::fprintf(stderr, "no configuration in %s\n", dir.c_str());
        return false;
    }
    verify_flag_set(verify_save != 0);
    // The hardware layer works from the bench the settings describe.
    bench_configure(bench_setup_from_settings());
    UnitsSetup setup = UNITS_READY;
    for (int u = 0; u < unit_count; ++u) {
        const UnitDetect r = unit_detect(u);
        if (r == UNIT_ABSENT) {
            std::fprintf(stderr, "no unit at %Xh\n", io_base[u]);
            return false;
        }
        if (r == UNIT_INITIALISED) setup = UNITS_NEED_SETUP;
    }
    // The five-second settling wait of a fresh board is not what is measured.
    clock_use_virtual(true);
    units_bring_up(setup);
    clock_use_virtual(false);
    scope_set(memory_kb);
    return true;
}

