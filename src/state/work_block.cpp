#include "state/work_block.h"

#include "platform/system/fd.h"

uint8_t* view_pages;
uint8_t* page_buffer;
uint8_t* search_pages;
uint8_t* transfer_buffer;
uint8_t* lane_buffer;
SavedScreen saved_screen[2];

namespace {
MappedMemory block;
}

bool work_block_allocate(size_t screen_bytes) {
    // Zero pages from the system, not a zeroed allocation: a short batch run
    // touches only the parts it uses.
    block = MappedMemory::anonymous(2 * screen_bytes + 0x18000);
    if (!block) return false;
    uint8_t* base = block.data();
    view_pages = page_buffer = base;
    search_pages = base + 0x8000;
    transfer_buffer = base + 0x10000;
    lane_buffer = base + 0x14000;
    // Screen saves hold 16-bit cells; the offsets keep them aligned.
    saved_screen[0] = {reinterpret_cast<uint64_t*>(base + 0x18000), 0, 0};
    saved_screen[1] = {reinterpret_cast<uint64_t*>(base + 0x18000 + screen_bytes), 0, 0};
    return true;
}

void work_block_free() {
    block = MappedMemory();
    view_pages = page_buffer = search_pages = transfer_buffer = lane_buffer = nullptr;
    saved_screen[0] = saved_screen[1] = {nullptr, 0, 0};
}
