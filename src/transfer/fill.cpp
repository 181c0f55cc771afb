/*
 * Fills a memory range with one byte value, writing one prepared block page step by page step
 * until the range ends, ESC is pressed or a page write fails.
 */
#include "transfer/fill.h"

#include <cstring>

#include "hardware/memory.h"
#include "report/report.h"
#include "state/work_block.h"
#include "transfer/transfer_files.h"

FillResult fill_pages(const FillRequest& request, ProgressWindow& progress, uint32_t kilobytes) {
    // Filled once for all steps; what transfer_buffer held before is lost.
    std::memset(transfer_buffer, request.value, BLOCK_BYTES);
    FillResult result = FillResult::Filled;
    bool aborted = false;
    PageSteps steps(request.from, request.length, kilobytes);
    PageStep step;
    while (!aborted && steps.next(step)) {
        // Polled before the step's write; steps already written are not undone.
        if (progress_escape()) {
            aborted = true;
            result = FillResult::Stopped;
        }
        progress.set(static_cast<int>(step.kilobytes));
        if (!page_put(step.page, step.offset, transfer_buffer, step.length, request.verify)) {
            aborted = true;
            result = FillResult::Stopped;
            progress.hide();
            // Names the start of the page, without step.offset: any failure in page 2 shows 2 *
            // BLOCK_BYTES.
            message_box(address_text(" Fill error at ", step.page * BLOCK_BYTES).c_str(), nullptr, BUTTONS_OK);
        }
    }
    return result;
}

FillResult fill_memory(const FillRequest& request) {
    ProgressWindow progress(" Filling ", static_cast<int>(request.memory_kb));
    return fill_pages(request, progress, 0);
}
