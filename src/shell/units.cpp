#include "shell/units.h"

#include "dialogs/io_addresses_dialog.h"
#include "hardware/registers.h"
#include "state/settings.h"
#include "ui/message_box.h"

int16_t units_ready;

int units_start() {
    units_ready = 1;
    for (int u = 0; u < unit_count && u < 4; ++u) {
        UnitDetect r = unit_detect(u);
        if (r == UNIT_INITIALISED) units_ready = 0;
        while (r == UNIT_ABSENT) {
            const Answer choice =
                message_box("Talox System NOT detected...", "try a different I/O address?", BUTTONS_OK_CANCEL);
            // Without a terminal the question is declined: the run ends.
            if (choice == ANSWER_CANCEL) return 0;
            if (choice != ANSWER_OK) break;  // Esc: passed over as if it had answered
            if (io_addresses_dialog() == CommandResult::Done) {
                // A new table, detected and brought up: check it again from its first unit.
                units_ready = 1;
                u = -1;
                break;
            }
            r = unit_detect(u);
            if (r != UNIT_ABSENT) units_ready = 0;
        }
    }
    units_bring_up(units_ready ? UNITS_READY : UNITS_NEED_SETUP);
    return 1;
}
