#pragma once
// The hardware bench for the memory scan: a board of any memory layout, and
// the map and sizes a scan fills in.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "hardware/cards.h"
#include "hardware/memory.h"
#include "hardware_fixture.h"

// A board whose unit memory is described per address, for scan layouts the
// simulated cards cannot have (memory in the middle of the range only).
struct LayoutBoard : BoardBackend {
    // cell(addr): index into memory, or -1 where nothing answers.
    LayoutBoard(std::function<int(uint32_t)> where, size_t bytes) : cell(std::move(where)), memory(bytes) {
        for (size_t i = 0; i < bytes; ++i) memory[i] = static_cast<uint8_t>(i * 31 + (i >> 7) + 5);
    }
    uint8_t in(uint16_t port) override {
        if (port == 0x300) return page;
        if (port == 0x301) return control;
        return 0xFF;
    }
    void out(uint16_t port, uint8_t value) override {
        if (port == 0x300) page = value;
        if (port == 0x301) control = value;
        if (port == 0x302) mode = value;
    }
    void read(uint16_t, uint16_t offset, void* dst, size_t count) override {
        auto* bytes = static_cast<uint8_t*>(dst);
        for (size_t i = 0; i < count; ++i) {
            int c = mode == MODE_HOST ? cell(address(offset + i)) : -1;
            bytes[i] = c < 0 ? static_cast<uint8_t>(++noise) : memory[c];
        }
    }
    void write(uint16_t, uint16_t offset, const void* src, size_t count) override {
        const auto* bytes = static_cast<const uint8_t*>(src);
        for (size_t i = 0; i < count; ++i) {
            int c = mode == MODE_HOST ? cell(address(offset + i)) : -1;
            if (c >= 0) memory[c] = bytes[i];
        }
    }
    uint32_t address(size_t offset) const {
        uint32_t p = (uint32_t{page} << 2) | (control & 3);
        return p * BLOCK_BYTES + static_cast<uint32_t>(offset);
    }

    std::function<int(uint32_t)> cell;
    std::vector<uint8_t> memory;
    uint8_t mode = MODE_TARGET;
    uint8_t page = 0;
    uint8_t control = 0;
    uint8_t noise = 0;  // what nobody answers with: never the same twice running
};

class Scan : public HardwareTest {
protected:
    LayoutBoard* layout(std::function<int(uint32_t)> cell, size_t bytes) {
        sim_ = nullptr;
        auto board = std::make_unique<LayoutBoard>(std::move(cell), bytes);
        LayoutBoard* raw = board.get();
        board_backend_set(std::move(board));
        return raw;
    }
    // Card memory that differs from every 32 KB step to the next.
    void fill_card(uint16_t base, int slot, uint32_t bytes) {
        std::vector<uint8_t> data(bytes);
        for (uint32_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(i * 7 + (i >> 15) * 3 + (i >> 11));
        card_fill(base, slot, 0, data);
    }
    uint8_t map_[SCAN_STEPS];
    uint16_t rom_ = 0xEEEE;
    uint16_t ram_ = 0xEEEE;
};
