/*
 * Sends port and window accesses to whichever backend is installed, one for the whole process.
 * board_open picks it from TALOX_BOARD, and board_backend_set swaps it in and drops the bench lock
 * that went with the old one. The access functions look the backend up on every call, so a
 * replacement takes effect with the next access.
 */
#include "platform/board/board.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/board/board_ports.h"
#include "platform/sim/board_sim.h"

namespace {

std::unique_ptr<BoardBackend>& installed() {
    static std::unique_ptr<BoardBackend> backend;
    return backend;
}

// The simulated bench's lock, held as long as its backend is installed.
FileDescriptor& bench_lock() {
    static FileDescriptor lock;
    return lock;
}

}  // namespace

uint8_t port_in(uint16_t port) {
    BoardBackend* backend = installed().get();
    return backend ? backend->in(port) : 0xFF;
}

void port_out(uint16_t port, uint8_t value) {
    if (BoardBackend* backend = installed().get()) backend->out(port, value);
}

void window_read(uint16_t segment, uint16_t offset, void* dst, size_t count) {
    if (BoardBackend* backend = installed().get())
        backend->read(segment, offset, dst, count);
    else
        std::memset(dst, 0xFF, count);
}

void window_write(uint16_t segment, uint16_t offset, const void* src, size_t count) {
    if (BoardBackend* backend = installed().get()) backend->write(segment, offset, src, count);
}

// The assignment destroys the old backend before the lock is let go, so the bench does not become
// free while the old simulation still exists. Passing nullptr leaves no backend installed.
void board_backend_set(std::unique_ptr<BoardBackend> backend) {
    installed() = std::move(backend);
    bench_lock().reset();
}

BoardBackend* board_backend_get() { return installed().get(); }

bool board_open(std::string& error) {
    const char* choice = std::getenv("TALOX_BOARD");
    std::string name = choice && *choice ? choice : "sim";
    if (name == "sim") {
        // A lock of this process's own is let go first, as the bench is
        // opened anew.
        board_backend_set(nullptr);
        const std::string dir = sim_dir();
        FileDescriptor lock;
        if (!sim_bench_lock(dir, lock, error)) return false;
        auto sim = std::make_unique<SimBoard>(dir);
        if (!sim->ok()) {
            error = sim->error();
            return false;
        }
        // A long interactive run would otherwise grow the trace without end.
        sim->trace_enable(false);
        board_backend_set(std::move(sim));
        // This has to follow board_backend_set, which resets the shared lock: stored earlier, the
        // new lock would be dropped at once.
        bench_lock() = std::move(lock);
        return true;
    }
    if (name == "ports") {
        std::string warning;
        auto ports = board_ports_open(error, warning);
        // A failure here leaves the earlier backend installed, unlike the sim branch, which has
        // removed it by then.
        if (!ports) return false;
        if (!warning.empty()) std::fprintf(stderr, "talox: warning: %s\n", warning.c_str());
        board_backend_set(std::move(ports));
        return true;
    }
    error = "TALOX_BOARD must be \"sim\" or \"ports\", not \"" + name + "\".";
    return false;
}
