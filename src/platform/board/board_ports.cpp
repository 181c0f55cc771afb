/*
 * Gives access to real boards on an x86 Linux PC, with ioperm for the ports and a mapping of
 * /dev/mem for the window, and words the messages for when that fails. HardwareLayer holds the
 * bare system calls and single-byte accesses, and board_ports_open hands it to board_ports::open,
 * which does the opening. rights_message and mtrr_warning work only from their arguments and stand
 * outside the x86 condition, so they build on other hosts too. There, board_ports_open just
 * reports an error.
 */
#include "platform/board/board_ports.h"

#include <cstdio>

#include "platform/system/text.h"

namespace board_ports {

namespace {

const std::string PORTS = hex_text(PORT_FIRST) + "h-" + hex_text(PORT_FIRST + PORT_COUNT - 1) + "h";

std::string locked_down(const std::string& lockdown) {
    return "The kernel is locked down (\"" + lockdown +
           "\" in /sys/kernel/security/lockdown), which keeps even root from the board ports and /dev/mem; "
           "boot without lockdown (it often comes with Secure Boot) to use the boards.";
}

}  // namespace

// error is an errno value, and the order of the tests decides which cause is named. EPERM with the
// capability held and lockdown "integrity" gives the lockdown text; the same EPERM without the
// capability gives the capability text, since lockdown is blamed only once the capability is ruled
// out.
std::string rights_message(Step step, int error, const Rights& rights) {
    const bool locked = error == EPERM && rights.rawio && !rights.lockdown.empty();
    const bool no_capability = error == EPERM && !rights.rawio;
    if (locked) return locked_down(rights.lockdown);
    if (step == Step::Ports) {
        if (error == ENOSYS)
            return "This system gives no access to I/O ports (ioperm is not implemented), as in containers and "
                   "some virtual machines: run Talox on the PC that holds the boards, or use TALOX_BOARD=sim.";
        // Names both missing rights at once, so that the user does not fix the capability only to
        // fail next on /dev/mem.
        if (no_capability && !rights.memory_writable)
            return "Cannot reach the board ports " + PORTS +
                   ": Talox needs the CAP_SYS_RAWIO capability and write access to /dev/mem (run it as root, or "
                   "see the README for the capability and a group for /dev/mem).";
        if (no_capability)
            return "Cannot reach the board ports " + PORTS +
                   ": Talox needs the CAP_SYS_RAWIO capability (run it as root, or give the program the "
                   "capability with setcap cap_sys_rawio+ep, see the README).";
        return "Cannot reach the board ports " + PORTS + ": " + std::strerror(error) + ".";
    }
    if (error == ENOENT)
        return "This kernel has no /dev/mem, so the board window cannot be reached: use a kernel built with "
               "/dev/mem (CONFIG_DEVMEM).";
    // EACCES comes from the permissions of the device file, while a missing capability shows as
    // EPERM and is handled below.
    if (error == EACCES)
        return "No write access to /dev/mem for the board window: /dev/mem must be readable and writable by "
               "the user (a group or udev rule, see the README), or run Talox as root.";
    if (no_capability)
        return "Cannot open /dev/mem for the board window: Talox needs the CAP_SYS_RAWIO capability (run it as "
               "root, or give the program the capability with setcap cap_sys_rawio+ep, see the README).";
    return std::string("Cannot open /dev/mem for the board window: ") + std::strerror(error) + ".";
}

// Returns the text for the first overlapping range that is not uncachable, or an empty string when
// there is none.
std::string mtrr_warning(const std::string& mtrr) {
    std::string warning;
    for_each_line(mtrr, [&](std::string_view text) {
        if (!warning.empty()) return;
        const std::string line(text);
        unsigned long base = 0, size = 0;
        char unit = 0;
        char type[32] = "";
        // The starred fields are skipped and not counted, so a full match gives 4. "reg00:
        // base=0x000000000 (    0MB), size= 2048MB, count=1: write-back" yields base 0, size 2048,
        // unit M and type write-back, and the shift by 20 makes 80000000h bytes. The limit of 31
        // leaves room in type for the terminating zero.
        if (std::sscanf(line.c_str(), "reg%*d: base=0x%lx (%*[^)]), size=%lu%cB, count=%*d: %31s", &base, &size, &unit,
                        type) != 4)
            return;
        const unsigned long bytes = size << (unit == 'K' ? 10 : unit == 'M' ? 20 : unit == 'G' ? 30 : 0);
        // Both ranges exclude their end, so one that stops exactly at WINDOW_FIRST does not
        // overlap.
        const bool over = base < WINDOW_END && base + bytes > WINDOW_FIRST;
        if (over && std::string(type) != "uncachable")
            warning = "/proc/mtrr marks a range holding the board windows " + hex_text(WINDOW_FIRST) + "h-" +
                      hex_text(WINDOW_END - 1) + "h " + type +
                      ": unless the BIOS's fixed-range MTRRs keep them uncached, board memory is cached and reads "
                      "may be stale (see the README).";
    });
    return warning;
}

}  // namespace board_ports

#if (defined(__x86_64__) || defined(__i386__)) && !defined(TALOX_PORTS_NOT_X86)

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/io.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/system/program.h"

namespace {

using namespace board_ports;

void release_ports() { ioperm(PORT_FIRST, PORT_COUNT, 0); }

// The PC itself. Port I/O is our own (glibc's inb/outb tell the compiler
// nothing), with a memory clobber so that no window access is moved across a
// port access; window accesses are volatile for the same reason.
class HardwareLayer {
public:
    int permit(unsigned long first, unsigned long count, bool on) { return ioperm(first, count, on ? 1 : 0); }
    // The "Nd" constraint lets the compiler encode a constant port up to 255 in the instruction
    // and puts any other port in DX, as the processor requires.
    uint8_t in8(uint16_t port) {
        uint8_t value;
        asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port) : "memory");
        return value;
    }
    void out8(uint16_t port, uint8_t value) { asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port) : "memory"); }
    uint8_t load8(const volatile uint8_t* at) { return *at; }
    void store8(volatile uint8_t* at, uint8_t value) { *at = value; }
    // O_SYNC asks Linux for an uncached mapping, and O_CLOEXEC closes the descriptor in programs
    // started by exec.
    int open_memory() { return ::open("/dev/mem", O_RDWR | O_SYNC | O_CLOEXEC); }
    MappedMemory map(int fd, size_t bytes, off_t physical) { return MappedMemory(fd, bytes, physical); }

    Rights rights() {
        Rights rights;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        // Version 3 of the interface spreads the capability bits over two 32-bit entries, hence
        // the array and the index and mask macros.
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        if (syscall(SYS_capget, &header, data) == 0)
            rights.rawio = (data[CAP_TO_INDEX(CAP_SYS_RAWIO)].effective & CAP_TO_MASK(CAP_SYS_RAWIO)) != 0;
        rights.memory_writable = access("/dev/mem", R_OK | W_OK) == 0;
        // The active mode is the bracketed word: "none [integrity] confidentiality".
        const std::string text = file_text("/sys/kernel/security/lockdown");
        const size_t open = text.find('['), close = text.find(']');
        if (open != std::string::npos && close != std::string::npos && open < close) {
            // For "none [integrity] confidentiality" open is 5 and close is 15, so 9 characters
            // from position 6 give "integrity". With "[none]" lockdown is not set, which
            // rights_message takes as no lockdown if it is empty.
            const std::string mode = text.substr(open + 1, close - open - 1);
            if (mode != "none") rights.lockdown = mode;
        }
        return rights;
    }
    std::string mtrr() { return file_text("/proc/mtrr"); }

    // Gives the capability up for good: once it has left the permitted set, the process cannot
    // raise it again. Ports already permitted and memory already mapped stay usable, so this
    // belongs after both steps.
    void drop_rawio() {
        prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_LOWER, CAP_SYS_RAWIO, 0, 0);
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        // Going on with the zeroed data would strip the other capabilities as well; the sets are
        // read first so that just this one bit changes.
        if (syscall(SYS_capget, &header, data) != 0) return;
        auto& set = data[CAP_TO_INDEX(CAP_SYS_RAWIO)];
        set.effective &= ~CAP_TO_MASK(CAP_SYS_RAWIO);
        set.permitted &= ~CAP_TO_MASK(CAP_SYS_RAWIO);
        set.inheritable &= ~CAP_TO_MASK(CAP_SYS_RAWIO);
        syscall(SYS_capset, &header, data);
    }
    // The I/O permission bitmap survives fork and exec.
    void release_in_children() { program_child_hook_add(release_ports); }
};

}  // namespace

std::unique_ptr<BoardBackend> board_ports_open(std::string& error, std::string& warning) {
    // Static, so the layer lasts beyond the call that passes it to open.
    static HardwareLayer layer;
    return board_ports::open(layer, error, warning);
}

#else

std::unique_ptr<BoardBackend> board_ports_open(std::string& error, std::string&) {
    error = "The ports board backend needs an x86 host; use TALOX_BOARD=sim.";
    return nullptr;
}

#endif
