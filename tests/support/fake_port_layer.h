#pragma once
// A port layer for the ports backend that touches no hardware: it records
// every call in order, stands a memory file in for /dev/mem, and answers the
// ports (and, when given one, the windows) from a board behind it, typically
// a sim board. Failures and the process's rights are set by the test.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/board/board_ports.h"
#include "platform/sim/backend.h"
#include "platform/system/clock.h"
#include "platform/system/fd.h"
#include "platform/system/program.h"

class FakePortLayer {
public:
    struct Call {
        std::string what;  // "permit", "in", "out", "load", "store", "open", "map", "drop", "children"
        unsigned long a = 0, b = 0, c = 0;
        uint64_t at_ms = clock_ms();  // when it was made; not compared
        bool operator==(const Call& other) const {
            return what == other.what && a == other.a && b == other.b && c == other.c;
        }
    };
    // The memory file holds the first megabyte of "physical memory".
    static constexpr size_t MEMORY_BYTES = 0x100000;

    explicit FakePortLayer(std::string memory_file, std::string child_log = {})
        : memory_file_(std::move(memory_file)), child_log_(std::move(child_log)), parent_(getpid()) {
        active() = this;
        FileDescriptor fd(::open(memory_file_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (fd && ftruncate(fd.get(), MEMORY_BYTES) != 0) fd.reset();
        ready_ = static_cast<bool>(fd);
    }
    ~FakePortLayer() { active() = nullptr; }
    bool ready() const { return ready_; }

    // What the test sets.
    int permit_error = 0;   // errno of a failing ioperm(on)
    int open_error = 0;     // errno of a failing open of /dev/mem
    off_t refuse_map = -1;  // a physical offset the kernel will not map
    bool rawio = true;
    bool memory_writable = true;
    std::string lockdown_mode;
    std::string mtrr_text;
    BoardBackend* board = nullptr;  // answers ports and window bytes; else ports read FFh

    std::vector<Call> calls;
    // Only the port and window calls.
    std::vector<Call> accesses() const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.what == "in" || c.what == "out" || c.what == "load" || c.what == "store") out.push_back(c);
        return out;
    }

    int permit(unsigned long first, unsigned long count, bool on) {
        if (getpid() != parent_) return child_permit(first, count, on);
        calls.push_back({"permit", first, count, on});
        if (on && permit_error) {
            errno = permit_error;
            return -1;
        }
        return 0;
    }
    uint8_t in8(uint16_t port) {
        const uint8_t value = board ? board->in(port) : 0xFF;
        calls.push_back({"in", port, value});
        return value;
    }
    void out8(uint16_t port, uint8_t value) {
        calls.push_back({"out", port, value});
        if (board) board->out(port, value);
    }
    // Window bytes: the address is physical, the last field the access width.
    uint8_t load8(const volatile uint8_t* at) {
        const uint32_t physical = physical_of(at);
        uint8_t value = *at;
        if (board) board->read(static_cast<uint16_t>(physical >> 4 & 0xFC00), physical & 0x3FFF, &value, 1);
        calls.push_back({"load", physical, value, 1});
        return value;
    }
    void store8(volatile uint8_t* at, uint8_t value) {
        const uint32_t physical = physical_of(at);
        calls.push_back({"store", physical, value, 1});
        *at = value;
        if (board) board->write(static_cast<uint16_t>(physical >> 4 & 0xFC00), physical & 0x3FFF, &value, 1);
    }
    int open_memory() {
        calls.push_back({"open"});
        if (open_error) {
            errno = open_error;
            return -1;
        }
        return ::open(memory_file_.c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
    }
    MappedMemory map(int fd, size_t bytes, off_t physical) {
        calls.push_back({"map", static_cast<unsigned long>(physical), bytes});
        if (physical == refuse_map || physical < 0 || size_t(physical) + bytes > MEMORY_BYTES) {
            errno = EPERM;
            return {};
        }
        MappedMemory mapping(fd, bytes, physical);
        if (mapping) maps_.push_back({mapping.data(), static_cast<uint32_t>(physical), bytes});
        return mapping;
    }
    board_ports::Rights rights() { return {rawio, memory_writable, lockdown_mode}; }
    std::string mtrr() { return mtrr_text; }
    void drop_rawio() {
        calls.push_back({"drop"});
        rawio = false;
    }
    void release_in_children() {
        calls.push_back({"children"});
        program_child_hook_add(+[] {
            if (active()) active()->permit(board_ports::PORT_FIRST, board_ports::PORT_COUNT, false);
        });
    }

private:
    struct Map {
        const volatile uint8_t* base;
        uint32_t physical;
        size_t bytes;
    };
    static FakePortLayer*& active() {
        static FakePortLayer* layer = nullptr;
        return layer;
    }
    uint32_t physical_of(const volatile uint8_t* at) const {
        for (const Map& m : maps_)
            if (at >= m.base && at < m.base + m.bytes) return m.physical + static_cast<uint32_t>(at - m.base);
        return 0xFFFFFFFF;
    }
    // In a child, between fork and exec: one line to the log, with write alone.
    int child_permit(unsigned long first, unsigned long count, bool on) {
        char line[64];
        const int n = std::snprintf(line, sizeof line, "permit %lX %lX %d\n", first, count, on ? 1 : 0);
        const int fd = ::open(child_log_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            (void)!::write(fd, line, static_cast<size_t>(n));
            ::close(fd);
        }
        return 0;
    }

    std::string memory_file_;
    std::string child_log_;
    pid_t parent_;
    bool ready_ = false;
    std::vector<Map> maps_;
};
