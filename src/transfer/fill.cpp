#include "transfer/fill.h"

#include <cstring>

#include "hardware/memory.h"
#include "state/settings.h"
#include "state/work_block.h"
#include "transfer/transfer_files.h"
#include "ui/message_box.h"

int16_t fill_pages(uint32_t start, uint32_t length, ProgressWindow& progress, uint32_t& kilobytes) {
    uint16_t page = static_cast<uint16_t>(start >> BLOCK_SHIFT);
    uint32_t offset = start & (BLOCK_BYTES - 1);
    std::memset(transfer_buffer, blank_value, BLOCK_BYTES);
    int16_t result = 1;
    bool aborted = false;
    while (length > 0 && !aborted) {
        if (progress_escape()) {
            aborted = true;
            result = -1;
        }
        const uint32_t n = step_length(offset, length);
        kilobytes += n / 1024;
        progress.set(static_cast<int>(kilobytes));
        if (!page_put(page, offset, transfer_buffer, n, verify_load != 0)) {
            aborted = true;
            result = -1;
            progress.hide();
            message_box(address_text(" Fill error at ", page * BLOCK_BYTES).c_str(), nullptr, 1);
        }
        offset = 0;
        length -= n;
        ++page;
    }
    return result;
}

int16_t fill_memory() {
    ProgressWindow progress(" Filling ", memory_kb);
    uint32_t kilobytes = 0;
    return fill_pages(0, memory_kb * 1024u, progress, kilobytes);
}
