/*
 * Moves 16 KB blocks between host buffers and the units' memory, and keeps the two-block windows
 * for viewing and searching on top of that. block_place turns a block number into a unit, page and
 * offset, with the block either whole in one unit or dealt out in lanes over all of them. Writes
 * are recorded in the journal before they go out. scope_set must run first, as it sets the block
 * range and the unit split the other functions use.
 */
#include "hardware/memory.h"

#include <algorithm>
#include <cstring>

#include "hardware/journal.h"
#include "hardware/registers.h"
#include "platform/board/board.h"
#include "state/work_block.h"

uint16_t max_kb;
uint16_t last_block;
uint16_t scope_bytes;
// With stacked units the bits under the mask are the page within a unit, and the bits above them,
// shifted down, are the unit.
uint16_t unit_block_mask;
uint8_t unit_block_shift;

uint16_t view_block;
int16_t dirty_low;
int16_t dirty_high;
std::bitset<2 * BLOCK_BYTES> view_edited;

int16_t search_kind;
uint8_t search_pattern[SEARCH_PATTERN_MAX];
int16_t search_length;
uint16_t search_offset;
uint16_t search_block;
int16_t search_found;

namespace {

const BenchSetup& bench = bench_setup();

// A swapped copy of outgoing data, so the caller's buffer stays as it was.
uint8_t swap_buffer[BLOCK_BYTES];

// Where one block lies: a single unit holds it whole, or every unit holds one lane.
struct BlockPlace {
    bool interleaved;
    int unit;  // -1: a unit it needs does not exist, nothing is sent
    uint16_t page;
    uint16_t offset;  // window offset of the lane (interleaved)
    uint32_t length;  // bytes per unit
    uint32_t n;       // bytes of the whole block
};

bool interleaving() { return bench.split_mode == 1 && (bench.unit_count == 2 || bench.unit_count == 4); }

bool unit_exists(int u) { return u < bench.unit_count && u < 4 && bench.io_base[u] != 0; }

uint32_t block_length() { return last_block == 0 ? scope_bytes : BLOCK_BYTES; }

// The bytes of block b's first n that lie in the memory there is. A scope
// wider than memory shows that memory again past its end; a write reaching
// there would put the old bytes back over the new ones.
uint32_t memory_part(uint16_t b, uint32_t n) {
    // With 8 KB of memory, 16384 bytes of block 0 are cut to 8192, and block 1 gives 0.
    const uint64_t start = uint64_t{b} * BLOCK_BYTES;
    const uint64_t end = uint64_t{bench.memory_kb} * 1024;
    return start >= end ? 0 : static_cast<uint32_t>(std::min<uint64_t>(n, end - start));
}

uint32_t lane_stride() { return BLOCK_BYTES / (bench.unit_count == 2 ? 2 : 4); }

BlockPlace block_place(uint16_t b) {
    BlockPlace place{};
    place.n = block_length();
    place.length = place.n;
    if (bench.unit_count == 0) {
        place.unit = -1;
    } else if (bench.unit_count == 1) {
        place.unit = unit_exists(0) ? 0 : -1;
        place.page = b;
    } else if (interleaving()) {
        place.interleaved = true;
        place.unit = 0;
        for (int u = 0; u < bench.unit_count; ++u)
            if (!unit_exists(u)) place.unit = -1;
        place.length = place.n / bench.unit_count;
        // A page holds lanes of as many blocks as there are units. With four units, block 6 lies
        // in page 6 >> 2 = 1 at offset 2 x 4096 = 8192 of each unit.
        place.page = static_cast<uint16_t>(b >> (bench.unit_count >> 1));
        place.offset = static_cast<uint16_t>((b & (bench.unit_count - 1)) * place.length);
    } else {
        // With two stacked units of 8192 KB the shift is 9 and the mask 511, so block 600 goes to
        // unit 1, page 88.
        int u = (b >> unit_block_shift) & ((bench.unit_count - 1) | 1);
        // Three stacked units over a full-size scope map a quarter of it to a fourth unit.
        place.unit = unit_exists(u) ? u : -1;
        place.page = static_cast<uint16_t>(b & unit_block_mask);
    }
    return place;
}

void window_get(uint16_t offset, void* dst, uint32_t count) {
    window_read(window_addr.segment, static_cast<uint16_t>(window_addr.offset + offset), dst, count);
}

void window_put(uint16_t offset, const void* src, uint32_t count) {
    window_write(window_addr.segment, static_cast<uint16_t>(window_addr.offset + offset), src, count);
}

// ROM-mode slots refuse host writes; they are write-enabled only around the copy.
void write_enable(int u) {
    if (bench.slot_config[1] != SLOT_OFF)
        slot_write(bench.slot_config[1] & static_cast<uint8_t>(~SLOT_WRITE_PROTECT), u, slot_map().bank[1],
                   static_cast<int8_t>(slot_map().index[1]));
    if (bench.slot_config[0] != SLOT_OFF)
        slot_write(bench.slot_config[0] & static_cast<uint8_t>(~SLOT_WRITE_PROTECT), u, slot_map().bank[0],
                   static_cast<int8_t>(slot_map().index[0]));
}

void write_protect_restore(int u) {
    slot_write(bench.slot_config[1], u, slot_map().bank[1], static_cast<int8_t>(slot_map().index[1]));
    slot_write(bench.slot_config[0], u, slot_map().bank[0], static_cast<int8_t>(slot_map().index[0]));
}

void unit_write(int u, uint16_t page, uint16_t offset, const uint8_t* src, uint32_t count) {
    access_begin(u);
    write_enable(u);
    page_select(page, u);
    window_put(offset, src, count);
    write_protect_restore(u);
    access_end(u);
}

void unit_read(int u, uint16_t page, uint16_t offset, uint8_t* dst, uint32_t count) {
    access_begin(u);
    page_select(page, u);
    window_get(offset, dst, count);
    access_end(u);
}

// Lanes of the first n bytes of a block; lane k always starts at k x 16 KB / units,
// so a block shorter than 16 KB keeps every lane in its own place.
void lanes_deal(uint8_t* lanes, const uint8_t* buf, uint32_t n) {
    int units = bench.unit_count == 2 ? 2 : 4;
    uint32_t stride = lane_stride();
    uint32_t unit_bytes = bench.data_width == 16 ? 2 : 1;
    uint32_t group = unit_bytes * units;
    // With two units at 16 bits a group is 4 bytes: bytes 0 and 1 go to lane 0, bytes 2 and 3 to
    // lane 1, which starts at 8192. A last group only partly within n is still copied whole, so
    // buf must reach to its end.
    for (uint32_t i = 0; i * group < n; ++i) {
        for (int k = 0; k < units; ++k) {
            std::memcpy(lanes + k * stride + i * unit_bytes, buf + i * group + k * unit_bytes, unit_bytes);
        }
    }
}

void lanes_gather(uint8_t* buf, const uint8_t* lanes, uint32_t n) {
    int units = bench.unit_count == 2 ? 2 : 4;
    uint32_t stride = lane_stride();
    uint32_t unit_bytes = bench.data_width == 16 ? 2 : 1;
    uint32_t group = unit_bytes * units;
    // The inverse of lanes_deal, and it too writes the last group whole.
    for (uint32_t i = 0; i * group < n; ++i) {
        for (int k = 0; k < units; ++k) {
            std::memcpy(buf + i * group + k * unit_bytes, lanes + k * stride + i * unit_bytes, unit_bytes);
        }
    }
}

}  // namespace

void lanes_split(uint8_t* lanes, const uint8_t* buf) { lanes_deal(lanes, buf, BLOCK_BYTES); }

void lanes_merge(uint8_t* buf, const uint8_t* lanes) { lanes_gather(buf, lanes, BLOCK_BYTES); }

void scope_set(uint16_t size_kb) {
    max_kb = static_cast<uint16_t>(bench.unit_count * 8192u);
    uint32_t size = bench.rom_range_only ? size_kb : max_kb;
    unit_block_shift = 0;
    unit_block_mask = 0;
    if (size >= 32) {
        // A scope of 8192 KB gives 8191 >> 4 = 511. Below 32 KB last_block is 0, which makes
        // block_write and block_read ignore half 1.
        last_block = static_cast<uint16_t>((size - 1) >> 4);
        scope_bytes = 32768;
        if (bench.unit_count > 1) {
            // Blocks per unit less one: 16384 KB over two units gives 1024 / 2 - 1 = 511, nine one
            // bits, so the loop counts the shift to 9. The split by mask and shift is exact only
            // when the blocks per unit are a power of two.
            unit_block_mask = static_cast<uint16_t>(((((bench.memory_kb - 1) >> 4) + 1) / bench.unit_count) - 1);
            for (uint16_t m = unit_block_mask; m != 0; m = static_cast<uint16_t>(m >> 1)) ++unit_block_shift;
        }
    } else {
        last_block = 0;
        scope_bytes = static_cast<uint16_t>(size * 1024);
    }
    view_block = 0;
    // Cleared before pages_load, whose flush would otherwise write pages of the old scope into the
    // new one. Edits not flushed before this call are lost.
    dirty_low = dirty_high = 0;
    search_kind = 0;
    search_length = 0;
    search_block = 0;
    search_found = 0;
    search_pattern[0] = 0;
    pages_load(0);
}

void block_write(const uint8_t* buf, uint16_t b, int half) {
    if (last_block == 0 && half == 1) return;
    const uint8_t* src = buf;
    // Half 1 is the second 16 KB of buf and the block after b, so both pages of a pair are written
    // with the same b.
    if (half == 1) {
        src += BLOCK_BYTES;
        ++b;
    }
    BlockPlace place = block_place(b);
    const uint32_t n = memory_part(b, place.n);
    if (place.unit < 0 || n == 0) return;
    // Must come before lanes_deal: the capture reads the old block through block_read, which fills
    // lane_buffer as well. It also has to see the data before the display swap.
    journal_capture(b, n, src);
    if (bench.display_swap) {
        std::memcpy(swap_buffer, src, n);
        swap_pairs(swap_buffer, n);
        src = swap_buffer;
    }
    if (!place.interleaved) {
        unit_write(place.unit, place.page, 0, src, n);
        return;
    }
    lanes_deal(lane_buffer, src, n);
    uint32_t stride = lane_stride();
    reset_hold(HOLD_BEGIN);
    for (int u = 0; u < bench.unit_count; ++u)
        unit_write(u, place.page, place.offset, lane_buffer + u * stride, n / bench.unit_count);
    reset_hold(HOLD_END);
}

void block_read(uint8_t* buf, uint16_t b, int half) {
    if (last_block == 0 && half == 1) return;
    uint8_t* dst = buf;
    if (half == 1) {
        dst += BLOCK_BYTES;
        ++b;
    }
    BlockPlace place = block_place(b);
    if (place.unit < 0) {
        // A block whose unit is missing reads as FFh, so the buffer keeps no stale bytes.
        std::memset(dst, 0xFF, place.n);
    } else if (!place.interleaved) {
        unit_read(place.unit, place.page, 0, dst, place.n);
    } else {
        uint32_t stride = lane_stride();
        reset_hold(HOLD_BEGIN);
        for (int u = 0; u < bench.unit_count; ++u)
            unit_read(u, place.page, place.offset, lane_buffer + u * stride, place.length);
        reset_hold(HOLD_END);
        lanes_gather(dst, lane_buffer, place.n);
    }
    if (bench.display_swap) swap_pairs(dst, place.n);
}

void swap_pairs(uint8_t* data, size_t n) {
    for (size_t i = 0; i + 1 < n; i += 2) std::swap(data[i], data[i + 1]);
}

void pages_load(uint16_t b) {
    // The flush comes first and view_block changes last, because the old pages belong to the old
    // view_block.
    pages_flush();
    block_read(view_pages, b, 1);
    block_read(view_pages, b, 0);
    view_block = b;
}

void pages_move(uint16_t b) {
    // One or two blocks are already in view as a whole.
    if (last_block < 2) return;
    // Keeps block b + 1 within the scope: with last_block 511 the highest view is 510 and 511.
    if (b >= last_block) b = static_cast<uint16_t>(last_block - 1);
    int d = view_block - b;
    if (d == 0) return;
    if (d < -1 || d > 1) {
        pages_load(b);
        return;
    }
    JournalStep step("Edit");  // the view's edits reach memory as one step
    // Going from block 4 to 5, only block 4 leaves the view and is written if dirty. Block 5 moves
    // to the low half with its dirty flag and edit bits, still unwritten, and block 6 is read in
    // above it.
    if (d == -1) {
        if (dirty_low) block_write(view_pages, view_block, 0);
        std::memcpy(view_pages, view_pages + BLOCK_BYTES, BLOCK_BYTES);
        dirty_low = dirty_high;
        dirty_high = 0;
        view_edited >>= BLOCK_BYTES;
        block_read(view_pages, b, 1);
    } else {
        if (dirty_high) block_write(view_pages, view_block, 1);
        std::memcpy(view_pages + BLOCK_BYTES, view_pages, BLOCK_BYTES);
        dirty_high = dirty_low;
        dirty_low = 0;
        view_edited <<= BLOCK_BYTES;
        block_read(view_pages, b, 0);
    }
    view_block = b;
}

void pages_flush() {
    JournalStep step("Edit");  // the view's edits reach memory as one step
    // With both flags clear nothing is written, so no step is kept and undone steps can still be
    // redone.
    if (dirty_high) {
        block_write(view_pages, view_block, 1);
        dirty_high = 0;
    }
    if (dirty_low) {
        block_write(view_pages, view_block, 0);
        dirty_low = 0;
    }
    view_edited.reset();
}

// Two neighbouring blocks are held at once, so bytes on both sides of a block border lie next to
// each other in search_pages.
void search_pages_start() {
    search_block = 0;
    search_offset = 0;
    block_read(search_pages, 0, 0);
    block_read(search_pages, 0, 1);
}

void search_pages_next() {
    std::memcpy(search_pages, search_pages + BLOCK_BYTES, BLOCK_BYTES);
    // The end is not checked here: the caller must not go on once search_block + 1 is last_block.
    ++search_block;
    block_read(search_pages, search_block, 1);
}

void search_pages_end() {
    // Takes the last pair of blocks, 510 and 511 when last_block is 511. search_offset is left as
    // it was.
    search_block = static_cast<uint16_t>(last_block >= 2 ? last_block - 1 : 0);
    block_read(search_pages, search_block, 0);
    block_read(search_pages, search_block, 1);
}

void search_pages_prev() {
    std::memcpy(search_pages + BLOCK_BYTES, search_pages, BLOCK_BYTES);
    // At block 0 this would wrap to 65535, so the caller must stop there.
    --search_block;
    block_read(search_pages, search_block, 0);
}
