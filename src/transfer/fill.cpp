#include "transfer/fill.h"

#include <cstring>

#include "hardware/memory.h"
#include "report/report.h"
#include "state/settings.h"
#include "state/work_block.h"
#include "transfer/transfer_files.h"

int16_t fill_pages(uint32_t start, uint32_t length, ProgressWindow& progress, uint32_t kilobytes) {
    std::memset(transfer_buffer, blank_value, BLOCK_BYTES);
    int16_t result = 1;
    bool aborted = false;
    PageSteps steps(start, length, kilobytes);
    PageStep step;
    while (!aborted && steps.next(step)) {
        if (progress_escape()) {
            aborted = true;
            result = -1;
        }
        progress.set(static_cast<int>(step.kilobytes));
        if (!page_put(step.page, step.offset, transfer_buffer, step.length, verify_load != 0)) {
            aborted = true;
            result = -1;
            progress.hide();
            message_box(address_text(" Fill error at ", step.page * BLOCK_BYTES).c_str(), nullptr, BUTTONS_OK);
        }
    }
    return result;
}

int16_t fill_memory() {
    ProgressWindow progress(" Filling ", memory_kb);
    return fill_pages(0, memory_kb * 1024u, progress, 0);
}
