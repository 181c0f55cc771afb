#pragma once
// What a board backend does: byte-wide ports and copies to and from the 16 KB window.
// Beside the simulated bench, which implements it, below the board dispatch.
#include <cstddef>
#include <cstdint>

constexpr uint16_t WINDOW_SEGMENT_LOW = 0xD400;
constexpr uint16_t WINDOW_SEGMENT_HIGH = 0xDC00;
constexpr size_t WINDOW_BYTES = 16384;

class BoardBackend {
public:
    virtual ~BoardBackend() = default;
    virtual uint8_t in(uint16_t port) = 0;
    virtual void out(uint16_t port, uint8_t value) = 0;
    virtual void read(uint16_t segment, uint16_t offset, void* dst, size_t count) = 0;
    virtual void write(uint16_t segment, uint16_t offset, const void* src, size_t count) = 0;
};
