#pragma once
// Real boards on an x86 Linux host: ports 300h-33Fh through ioperm and the two
// 16 KB windows at D4000h and DC000h from /dev/mem.
//
// The backend is written against a port layer (ports, window accesses,
// /dev/mem, the process's rights), so that tests build it against a recording
// layer over a memory file; the program builds it against the hardware layer.
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/board/board.h"
#include "platform/system/fd.h"

// Null with a message in error when the ports or /dev/mem cannot be reached;
// warning names what may make the board window unreliable (else empty).
std::unique_ptr<BoardBackend> board_ports_open(std::string& error, std::string& warning);

namespace board_ports {

// The four bases the boards can be set to, sixteen ports each.
constexpr unsigned long PORT_FIRST = 0x300;
constexpr unsigned long PORT_COUNT = 0x40;
// The window segments as physical addresses (segment * 16).
constexpr uint32_t WINDOW_FIRST = uint32_t{WINDOW_SEGMENT_LOW} * 16;
constexpr uint32_t WINDOW_END = uint32_t{WINDOW_SEGMENT_HIGH} * 16 + WINDOW_BYTES;

enum class Step { Ports, Memory };

// What the process has, as far as the board needs it.
struct Rights {
    bool rawio = false;            // CAP_SYS_RAWIO in effect
    bool memory_writable = false;  // /dev/mem is readable and writable by the user
    std::string lockdown;          // the kernel's active lockdown mode; "" when none
};

// The message for a failed ioperm (Ports) or open of /dev/mem (Memory) with
// error: it names what is missing.
std::string rights_message(Step step, int error, const Rights& rights);
// A warning when /proc/mtrr (its text) has a range over the windows that is
// not uncachable; empty otherwise.
std::string mtrr_warning(const std::string& mtrr);

// Layer: anything with
//   int permit(unsigned long first, unsigned long count, bool on);  // ioperm
//   uint8_t in8(uint16_t port); void out8(uint16_t port, uint8_t value);
//   uint8_t load8(const volatile uint8_t* at); void store8(volatile uint8_t* at, uint8_t value);
//   int open_memory();                                  // /dev/mem, O_RDWR | O_SYNC | O_CLOEXEC
//   MappedMemory map(int fd, size_t bytes, off_t physical);
//   Rights rights(); std::string mtrr();
//   void drop_rawio();                                  // gives CAP_SYS_RAWIO up for good
//   void release_in_children();                         // ports released in every child before exec
template <class Layer>
class PortsBackend : public BoardBackend {
public:
    PortsBackend(Layer& layer, FileDescriptor memory) : layer_(layer), memory_(std::move(memory)) {}
    ~PortsBackend() override { layer_.permit(PORT_FIRST, PORT_COUNT, false); }
    PortsBackend(const PortsBackend&) = delete;
    PortsBackend& operator=(const PortsBackend&) = delete;

    uint8_t in(uint16_t port) override { return in_range(port) ? layer_.in8(port) : 0xFF; }
    void out(uint16_t port, uint8_t value) override {
        if (in_range(port)) layer_.out8(port, value);
    }

    // Window copies go byte by byte, in ascending order, through volatile
    // accesses: the boards sit on the 8-bit ISA bus, where a wider access is
    // split into byte cycles anyway, and bytes keep the width and order of
    // every access known instead of whatever memcpy picks.
    void read(uint16_t segment, uint16_t offset, void* dst, size_t count) override {
        auto* out = static_cast<uint8_t*>(dst);
        const volatile uint8_t* window = at(segment, offset, count);
        if (!window) {
            std::memset(out, 0xFF, count);
            return;
        }
        for (size_t i = 0; i < count; ++i) out[i] = layer_.load8(window + i);
    }
    void write(uint16_t segment, uint16_t offset, const void* src, size_t count) override {
        const auto* in = static_cast<const uint8_t*>(src);
        volatile uint8_t* window = at(segment, offset, count);
        if (!window) return;
        for (size_t i = 0; i < count; ++i) layer_.store8(window + i, in[i]);
    }

private:
    static bool in_range(uint16_t port) { return port >= PORT_FIRST && port < PORT_FIRST + PORT_COUNT; }

    // The window is mapped when first used, so one the kernel refuses (the
    // firmware reporting it as RAM) fails only where it is used; it then reads
    // FFh and ignores writes, like a window without a board.
    volatile uint8_t* at(uint16_t segment, uint16_t offset, size_t count) {
        if (size_t{offset} + count > WINDOW_BYTES) return nullptr;
        Window* window = segment == WINDOW_SEGMENT_LOW ? &low_ : segment == WINDOW_SEGMENT_HIGH ? &high_ : nullptr;
        if (!window) return nullptr;
        if (!window->tried) {
            window->tried = true;
            window->mapping = layer_.map(memory_.get(), WINDOW_BYTES, static_cast<off_t>(segment) * 16);
        }
        return window->mapping ? window->mapping.data() + offset : nullptr;
    }

    struct Window {
        bool tried = false;
        MappedMemory mapping;
    };
    Layer& layer_;
    FileDescriptor memory_;
    Window low_;
    Window high_;
};

// Takes the port rights and /dev/mem, then gives up CAP_SYS_RAWIO: nothing
// later needs it (mapping an open /dev/mem and releasing ports do not).
template <class Layer>
std::unique_ptr<BoardBackend> open(Layer& layer, std::string& error, std::string& warning) {
    if (layer.permit(PORT_FIRST, PORT_COUNT, true) != 0) {
        const int cause = errno;
        error = rights_message(Step::Ports, cause, layer.rights());
        return nullptr;
    }
    FileDescriptor memory(layer.open_memory());
    if (!memory) {
        const int cause = errno;
        error = rights_message(Step::Memory, cause, layer.rights());
        layer.permit(PORT_FIRST, PORT_COUNT, false);
        return nullptr;
    }
    layer.release_in_children();
    layer.drop_rawio();
    warning = mtrr_warning(layer.mtrr());
    return std::make_unique<PortsBackend<Layer>>(layer, std::move(memory));
}

}  // namespace board_ports
