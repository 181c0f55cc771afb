#include "shell/units.h"

#include "dialogs/io_addresses_dialog.h"
#include "hardware/registers.h"
#include "state/settings.h"
#include "ui/message_box.h"

int16_t units_ready;

namespace {

constexpr int16_t BOX_CANCEL = 0;
constexpr int16_t BOX_OK = 1;

}  // namespace

int units_start() {
    units_ready = 1;
    for (int u = 0; u < unit_count && u < 4; ++u) {
        int r = unit_detect(u);
        if (r == 1) units_ready = 0;
        while (r == -1) {
            const int16_t choice = message_box("Talox System NOT detected...", "try a different I/O address?", 2);
            // Without a terminal the question is declined: the run ends.
            if (choice == BOX_CANCEL) return 0;
            if (choice != BOX_OK) break;  // Esc: passed over as if it had answered
            if (io_addresses_dialog()) {
                // A new table, detected and brought up: check it again from its first unit.
                units_ready = 1;
                u = -1;
                break;
            }
            r = unit_detect(u);
            if (r != -1) units_ready = 0;
        }
    }
    units_bring_up(units_ready ? 0 : 1);
    return 1;
}
