#include "platform/board/board_ports.h"

#if defined(__x86_64__) || defined(__i386__)

#include <fcntl.h>
#include <sys/io.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/system/fd.h"
#include "platform/system/text.h"

namespace {

// The four bases the boards can be set to, sixteen ports each.
constexpr unsigned long PORT_FIRST = 0x300;
constexpr unsigned long PORT_COUNT = 0x40;

class PortsBoard : public BoardBackend {
public:
    PortsBoard(MappedMemory low, MappedMemory high) : low_(std::move(low)), high_(std::move(high)) {}
    ~PortsBoard() override { ioperm(PORT_FIRST, PORT_COUNT, 0); }

    uint8_t in(uint16_t port) override { return in_range(port) ? inb(port) : 0xFF; }
    void out(uint16_t port, uint8_t value) override {
        if (in_range(port))
            outb(value, port);
    }
    void read(uint16_t segment, uint16_t offset, void* dst, size_t count) override {
        unsigned char* window = at(segment);
        if (window && offset + count <= WINDOW_BYTES)
            std::memcpy(dst, window + offset, count);
        else
            std::memset(dst, 0xFF, count);
    }
    void write(uint16_t segment, uint16_t offset, const void* src, size_t count) override {
        unsigned char* window = at(segment);
        if (window && offset + count <= WINDOW_BYTES)
            std::memcpy(window + offset, src, count);
    }

private:
    static bool in_range(uint16_t port) { return port >= PORT_FIRST && port < PORT_FIRST + PORT_COUNT; }
    unsigned char* at(uint16_t segment) const {
        if (segment == WINDOW_SEGMENT_LOW)
            return low_.data();
        if (segment == WINDOW_SEGMENT_HIGH)
            return high_.data();
        return nullptr;
    }
    MappedMemory low_;
    MappedMemory high_;
};

bool map_window(int fd, uint16_t segment, MappedMemory& mapping, std::string& error) {
    off_t physical = static_cast<off_t>(segment) * 16;
    mapping = MappedMemory(fd, WINDOW_BYTES, physical);
    if (!mapping) {
        error = "Cannot map the board window at " + hex_text(segment) + "0h from /dev/mem: " +
                std::strerror(errno) + ".";
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<BoardBackend> board_ports_open(std::string& error) {
    if (ioperm(PORT_FIRST, PORT_COUNT, 1) != 0) {
        error = "Cannot reach the board ports " + hex_text(PORT_FIRST) + "h-" + hex_text(PORT_FIRST + PORT_COUNT - 1) +
                "h: " + std::strerror(errno) + " (needs root or CAP_SYS_RAWIO).";
        return nullptr;
    }
    FileDescriptor mem(open("/dev/mem", O_RDWR | O_SYNC | O_CLOEXEC));
    if (mem.get() < 0) {
        error = std::string("Cannot open /dev/mem for the board window: ") + std::strerror(errno) + ".";
        ioperm(PORT_FIRST, PORT_COUNT, 0);
        return nullptr;
    }
    MappedMemory low, high;
    if (!map_window(mem.get(), WINDOW_SEGMENT_LOW, low, error) ||
        !map_window(mem.get(), WINDOW_SEGMENT_HIGH, high, error)) {
        ioperm(PORT_FIRST, PORT_COUNT, 0);
        return nullptr;
    }
    return std::make_unique<PortsBoard>(std::move(low), std::move(high));
}

#else

std::unique_ptr<BoardBackend> board_ports_open(std::string& error) {
    error = "The ports board backend needs an x86 host; use TALOX_BOARD=sim.";
    return nullptr;
}

#endif
