// The simulated boards: registers, slot decoding and card memory.
#include "platform/sim/board_sim.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <vector>

#include <unistd.h>

#include "platform/system/fd.h"

namespace {

constexpr uint8_t INIT_VALUE = 0x88;
constexpr uint8_t CONTROL_KEPT = 0x9F;
constexpr uint8_t CONTROL_PAGE_LO = 0x03;
constexpr uint8_t SLOT_SIZE = 0x1F;
constexpr uint8_t SLOT_PROTECT = 0x40;
constexpr uint8_t STATUS_GBIT = 0x80;
constexpr uint8_t STATUS_D400 = 0x40;
constexpr uint8_t STATUS_USER = 0x10;
constexpr uint32_t PAGE_BYTES = 16384;
constexpr uint32_t PXB_BIT = 1u << 22;
constexpr uint32_t PXA_SIZE_0D_BYTES = 512u << 10;
constexpr int UNIT_SLOTS = 4;  // one register record per possible base

// Register state of one board, as kept in registers.bin.
struct BoardRegisters {
    uint8_t initialised;
    uint8_t page;
    uint8_t control;
    uint8_t mode;
    uint8_t slot[2];
    uint8_t spare[10];
};

struct RegisterFile {
    char magic[8];
    uint32_t version;
    uint32_t spare;
    BoardRegisters boards[UNIT_SLOTS];
};

constexpr char REGISTER_MAGIC[8] = {'T', 'A', 'L', 'O', 'X', 'R', 'E', 'G'};
constexpr uint32_t REGISTER_VERSION = 1;

void power_on(BoardRegisters& regs) {
    regs = BoardRegisters{};
    regs.control = SIM_CONTROL_FIXED;
    regs.mode = SIM_MODE_TARGET;
    regs.slot[0] = regs.slot[1] = SIM_SLOT_OFF;
}

void initialise(BoardRegisters& regs) {
    power_on(regs);
    regs.initialised = 1;
}

struct ConfIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    int64_t mtime_ns = -1;
    off_t size = -1;
    bool operator==(const ConfIdentity&) const = default;
};

ConfIdentity conf_identity(const std::string& path) {
    ConfIdentity id;
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        id.device = info.st_dev;
        id.inode = info.st_ino;
        id.mtime_ns = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        id.size = info.st_size;
    }
    return id;
}

// Opens (creating) the regular file path, of exactly bytes, its disk space
// reserved so that later writes cannot find the file system full; new bytes
// read fill.
FileDescriptor sized_file(const std::string& path, size_t bytes, unsigned char fill, std::string& error) {
    FileDescriptor fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    struct stat info;
    if (!fd || fstat(fd.get(), &info) != 0) {
        error = "Cannot open " + path + ": " + std::strerror(errno) + ".";
        return {};
    }
    if (!S_ISREG(info.st_mode)) {
        error = path + " is not a regular file.";
        return {};
    }
    const size_t had = static_cast<size_t>(info.st_size);
    if (had > bytes && ftruncate(fd.get(), static_cast<off_t>(bytes)) != 0) {
        error = "Cannot size " + path + ": " + std::strerror(errno) + ".";
        return {};
    }
    // Also for a file of the right size: one made sparse holds no space yet.
    if (const int failed = posix_fallocate(fd.get(), 0, static_cast<off_t>(bytes))) {
        error = "Cannot make room for " + std::to_string(bytes >> 10) + " KB in " + path + ": " +
                std::strerror(failed) + ".";
        return {};
    }
    if (had < bytes) {
        const std::vector<unsigned char> blank(bytes - had, fill);
        if (pwrite(fd.get(), blank.data(), blank.size(), static_cast<off_t>(had)) !=
            static_cast<ssize_t>(blank.size())) {
            error = "Cannot write " + path + ": " + std::strerror(errno) + ".";
            return {};
        }
    }
    return fd;
}

bool map_file(const std::string& path, size_t bytes, MappedMemory& mapping, std::string& error) {
    FileDescriptor fd = sized_file(path, bytes, 0, error);
    if (!fd) return false;
    mapping = MappedMemory(fd.get(), bytes, 0);
    if (!mapping) {
        error = "Cannot map " + path + ": " + std::strerror(errno) + ".";
        return false;
    }
    return true;
}

// A card's memory, read and written with pread and pwrite rather than through
// a mapping: a card file cut short from outside, or a file system that fills,
// then fails one access instead of killing the process with SIGBUS. Bytes the
// file no longer holds read FFh, as erased memory does.
class CardFile {
public:
    bool open(const std::string& path, uint32_t bytes, std::string& error) {
        fd_ = sized_file(path, bytes, 0xFF, error);
        bytes_ = fd_ ? bytes : 0;
        return static_cast<bool>(fd_);
    }
    explicit operator bool() const { return static_cast<bool>(fd_); }
    uint32_t size() const { return bytes_; }

    void read(uint32_t addr, void* dst, size_t count) const {
        auto* out = static_cast<uint8_t*>(dst);
        size_t done = 0;
        while (done < count) {
            const ssize_t n = pread(fd_.get(), out + done, count - done, static_cast<off_t>(addr + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        std::memset(out + done, 0xFF, count - done);
    }

    void write(uint32_t addr, const void* src, size_t count) const {
        const auto* in = static_cast<const uint8_t*>(src);
        size_t done = 0;
        while (done < count) {
            const ssize_t n = pwrite(fd_.get(), in + done, count - done, static_cast<off_t>(addr + done));
            if (n < 0 && errno == EINTR) continue;
            // Lost, as a write to a failed card is; a verify finds it.
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }

private:
    FileDescriptor fd_;
    uint32_t bytes_ = 0;
};

// Where a unit address lands: a slot and card address, for len bytes.
struct Run {
    int slot;  // -1: nobody answers
    uint32_t card_addr;
    uint32_t len;
};

}  // namespace

struct SimBoard::Impl {
    struct Unit {
        SimUnit desc;
        BoardRegisters* regs = nullptr;
        CardFile cards[2];
        std::vector<SimFault> faults[2];
    };

    std::string dir;
    std::string error;
    bool ok = false;
    SimBench bench;
    ConfIdentity conf_id;
    MappedMemory register_map;
    std::vector<Unit> units;
    std::vector<SimPortAccess> trace;
    std::vector<SimWindowAccess> window_trace;
    bool tracing = true;
    uint32_t noise = 0x9E3779B9u;

    std::string conf_path() const { return dir + "/sim.conf"; }

    RegisterFile* register_file() const { return reinterpret_cast<RegisterFile*>(register_map.data()); }

    BoardRegisters* registers_of(uint16_t base) const {
        if (base < SIM_BASE_FIRST || base > SIM_BASE_LAST || (base & 0xF) != 0) return nullptr;
        return &register_file()->boards[(base - SIM_BASE_FIRST) >> 4];
    }

    bool open_registers() {
        if (!map_file(dir + "/registers.bin", sizeof(RegisterFile), register_map, error)) return false;
        RegisterFile* file = register_file();
        if (std::memcmp(file->magic, REGISTER_MAGIC, sizeof REGISTER_MAGIC) != 0 || file->version != REGISTER_VERSION) {
            std::memset(file, 0, sizeof *file);
            std::memcpy(file->magic, REGISTER_MAGIC, sizeof REGISTER_MAGIC);
            file->version = REGISTER_VERSION;
            for (BoardRegisters& regs : file->boards) power_on(regs);
        }
        return true;
    }

    bool load(std::string& why) {
        ConfIdentity id = conf_identity(conf_path());
        SimBench next;
        return sim_bench_load(dir, next, why) && apply(std::move(next), id, why);
    }

    // Puts a freshly read bench in force, mapping every card it holds.
    bool apply(SimBench next, ConfIdentity id, std::string& why) {
        if (id.size < 0) id = conf_identity(conf_path());
        std::vector<Unit> next_units;
        for (const SimUnit& desc : next.units) {
            Unit unit;
            unit.desc = desc;
            unit.regs = registers_of(desc.base);
            for (int slot = 0; slot < 2; ++slot) {
                uint32_t bytes = sim_card_bytes(desc.cards[slot]);
                if (bytes == 0) continue;
                if (!unit.cards[slot].open(sim_card_path(dir, desc.base, slot), bytes, why)) return false;
            }
            for (const SimFault& fault : next.faults)
                if (fault.base == desc.base) unit.faults[fault.slot].push_back(fault);
            next_units.push_back(std::move(unit));
        }
        bench = std::move(next);
        units = std::move(next_units);
        conf_id = id;
        return true;
    }

    // One stat, on status reads only: the main screen's tick reads the status
    // about 18 times a second, so a running Talox sees a talox-sim change
    // within a tick, while block transfers pay nothing for it.
    void follow_conf() {
        ConfIdentity id = conf_identity(conf_path());
        if (id == conf_id) return;
        std::string ignored;
        // A half-edited file keeps the last good bench until it changes again.
        if (!load(ignored)) conf_id = id;
    }

    Unit* unit_at_port(uint16_t port) {
        for (Unit& unit : units)
            if (port >= unit.desc.base && port < unit.desc.base + 16) return &unit;
        return nullptr;
    }

    Unit* unit_of(uint16_t base) {
        for (Unit& unit : units)
            if (unit.desc.base == base) return &unit;
        return nullptr;
    }

    static uint32_t repeat_bytes(SimCard card, uint8_t code) {
        uint32_t capacity = sim_card_bytes(card);
        if (card == SimCard::PXA && code == 0x0D) return PXA_SIZE_0D_BYTES;
        uint64_t bytes = uint64_t{1024} << (code + 1);
        return bytes < capacity ? static_cast<uint32_t>(bytes) : capacity;
    }

    // The decoding of one unit address: which slot answers and for how long
    // the same answer holds (a contiguous run of card memory or of silence).
    static Run locate(const Unit& unit, uint32_t addr, uint32_t max_len) {
        const uint8_t* slot_reg = unit.regs->slot;
        bool used0 = slot_reg[0] != SIM_SLOT_OFF;
        bool used1 = slot_reg[1] != SIM_SLOT_OFF;
        uint32_t len = std::min(max_len, SIM_UNIT_BYTES - addr);
        if (!used0 && !used1) return {-1, 0, len};
        int slot = used0 ? 0 : 1;
        uint32_t start = 0;
        if (used0 && used1) {
            uint32_t split = unit.desc.cards[1] == SimCard::PXA ? 2048u << 10 : 4096u << 10;
            if (addr < split) {
                len = std::min(len, split - addr);
            } else {
                slot = 1;
                start = split;
            }
        }
        SimCard card = unit.desc.cards[slot];
        if (card == SimCard::None) return {-1, 0, len};
        if (card == SimCard::PXB && !(addr & PXB_BIT)) return {-1, 0, std::min(len, PXB_BIT - (addr & (PXB_BIT - 1)))};
        uint32_t repeat = repeat_bytes(card, slot_reg[slot] & SLOT_SIZE);
        uint32_t within = (addr - start) % repeat;
        return {slot, within, std::min(len, repeat - within)};
    }

    void fill_noise(uint8_t* dst, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            dst[i] = static_cast<uint8_t>(noise >> 24);
        }
    }

    static void apply_faults(const Unit& unit, int slot, uint32_t card_addr, uint8_t* dst, uint32_t len) {
        for (const SimFault& fault : unit.faults[slot]) {
            uint32_t from = std::max(fault.from, card_addr);
            uint32_t to = std::min<uint64_t>(fault.to, uint64_t{card_addr} + len - 1);
            uint8_t mask = static_cast<uint8_t>(1u << fault.bit);
            for (uint64_t a = from; a <= to; ++a) {
                uint8_t& byte = dst[a - card_addr];
                byte = fault.level ? byte | mask : byte & static_cast<uint8_t>(~mask);
            }
        }
    }

    // Reads unit memory; silence is noise (a floating bus) or FFh.
    void unit_read(const Unit& unit, uint32_t addr, uint8_t* dst, size_t count, bool noisy, uint8_t* answered) {
        while (count > 0) {
            addr %= SIM_UNIT_BYTES;
            Run run = locate(unit, addr, static_cast<uint32_t>(std::min<size_t>(count, SIM_UNIT_BYTES)));
            if (run.slot >= 0) {
                unit.cards[run.slot].read(run.card_addr, dst, run.len);
                apply_faults(unit, run.slot, run.card_addr, dst, run.len);
            } else if (noisy) {
                fill_noise(dst, run.len);
            } else {
                std::memset(dst, 0xFF, run.len);
            }
            if (answered) {
                std::memset(answered, run.slot >= 0, run.len);
                answered += run.len;
            }
            dst += run.len;
            addr += run.len;
            count -= run.len;
        }
    }

    void unit_write(const Unit& unit, uint32_t addr, const uint8_t* src, size_t count) {
        while (count > 0) {
            addr %= SIM_UNIT_BYTES;
            Run run = locate(unit, addr, static_cast<uint32_t>(std::min<size_t>(count, SIM_UNIT_BYTES)));
            if (run.slot >= 0 && !(unit.regs->slot[run.slot] & SLOT_PROTECT))
                unit.cards[run.slot].write(run.card_addr, src, run.len);
            src += run.len;
            addr += run.len;
            count -= run.len;
        }
    }

    static bool hosts(const Unit& unit, uint16_t segment) {
        return unit.regs->initialised && unit.regs->mode == SIM_MODE_HOST && unit.desc.window == segment;
    }

    static uint32_t window_addr(const Unit& unit, uint16_t offset) {
        uint32_t page = (uint32_t{unit.regs->page} << 2) | (unit.regs->control & CONTROL_PAGE_LO);
        return (page * PAGE_BYTES + offset) % SIM_UNIT_BYTES;
    }

    uint8_t port_read(uint16_t port) {
        if ((port & 0xF) == 2) follow_conf();
        Unit* unit = unit_at_port(port);
        if (!unit || !unit->regs->initialised) return 0xFF;
        const BoardRegisters& regs = *unit->regs;
        switch (port - unit->desc.base) {
        case 0: return regs.page;
        case 1: return regs.control;
        case 2:
            return static_cast<uint8_t>((bench.gbit_high ? STATUS_GBIT : 0) |
                                        (unit->desc.window == WINDOW_SEGMENT_LOW ? STATUS_D400 : 0) |
                                        (bench.user_on ? STATUS_USER : 0));
        default: return 0xFF;
        }
    }

    void port_write(uint16_t port, uint8_t value) {
        Unit* unit = unit_at_port(port);
        if (!unit) return;
        BoardRegisters& regs = *unit->regs;
        int offset = port - unit->desc.base;
        if (offset == 3 && value == INIT_VALUE) {
            initialise(regs);
            return;
        }
        if (!regs.initialised) return;
        switch (offset) {
        case 0: regs.page = value; break;
        case 1: regs.control = static_cast<uint8_t>((value & CONTROL_KEPT) | SIM_CONTROL_FIXED); break;
        case 2: regs.mode = value; break;
        case 4: regs.slot[0] = regs.page; break;
        case 5: regs.slot[unit->desc.doubler ? 1 : 0] = regs.page; break;
        case 8:
        case 9:
            // With a doubler both slots hang off +4/+5; nothing answers here.
            if (!unit->desc.doubler) regs.slot[1] = regs.page;
            break;
        default: break;
        }
    }
};

std::ostream& operator<<(std::ostream& os, const SimPortAccess& access) {
    char text[32];
    std::snprintf(text, sizeof text, "%s %03Xh %02Xh", access.out ? "out" : "in", access.port, access.value);
    return os << text;
}

std::ostream& operator<<(std::ostream& os, const SimWindowAccess& access) {
    char text[48];
    std::snprintf(text, sizeof text, "%s %04Xh:%04Xh %zu", access.write ? "write" : "read", access.segment,
                  access.offset, access.count);
    return os << text;
}

SimBoard::SimBoard(const std::string& dir) : impl_(std::make_unique<Impl>()) {
    impl_->dir = dir;
    ConfIdentity id = conf_identity(impl_->conf_path());
    SimBench bench;
    // Reading the bench first creates the directory the register file lives in.
    if (!sim_bench_load(dir, bench, impl_->error) || !impl_->open_registers() ||
        !impl_->apply(std::move(bench), id, impl_->error))
        return;
    impl_->ok = true;
}

SimBoard::~SimBoard() = default;

bool SimBoard::ok() const { return impl_->ok; }
const std::string& SimBoard::error() const { return impl_->error; }
const std::string& SimBoard::dir() const { return impl_->dir; }

uint8_t SimBoard::in(uint16_t port) {
    uint8_t value = impl_->ok ? impl_->port_read(port) : 0xFF;
    if (impl_->tracing) impl_->trace.push_back({port, value, false});
    return value;
}

void SimBoard::out(uint16_t port, uint8_t value) {
    if (impl_->ok) impl_->port_write(port, value);
    if (impl_->tracing) impl_->trace.push_back({port, value, true});
}

void SimBoard::read(uint16_t segment, uint16_t offset, void* dst, size_t count) {
    if (impl_->tracing) impl_->window_trace.push_back({segment, offset, count, false});
    auto* out = static_cast<uint8_t*>(dst);
    size_t inside = offset < WINDOW_BYTES ? std::min(count, WINDOW_BYTES - offset) : 0;
    std::memset(out + inside, 0xFF, count - inside);
    for (const Impl::Unit& unit : impl_->units) {
        if (Impl::hosts(unit, segment)) {
            impl_->unit_read(unit, Impl::window_addr(unit, offset), out, inside, true, nullptr);
            return;
        }
    }
    std::memset(out, 0xFF, inside);
}

void SimBoard::write(uint16_t segment, uint16_t offset, const void* src, size_t count) {
    if (impl_->tracing) impl_->window_trace.push_back({segment, offset, count, true});
    size_t inside = offset < WINDOW_BYTES ? std::min(count, WINDOW_BYTES - offset) : 0;
    for (const Impl::Unit& unit : impl_->units)
        if (Impl::hosts(unit, segment))
            impl_->unit_write(unit, Impl::window_addr(unit, offset), static_cast<const uint8_t*>(src), inside);
}

const std::vector<SimPortAccess>& SimBoard::trace() const { return impl_->trace; }
const std::vector<SimWindowAccess>& SimBoard::window_trace() const { return impl_->window_trace; }

void SimBoard::clear_trace() {
    impl_->trace.clear();
    impl_->window_trace.clear();
}

void SimBoard::trace_enable(bool on) {
    impl_->tracing = on;
    if (!on) clear_trace();
}

const SimBench& SimBoard::bench() const { return impl_->bench; }

bool SimBoard::reload(std::string& error) {
    if (!impl_->ok) {
        error = impl_->error;
        return false;
    }
    return impl_->load(error);
}

void SimBoard::power_cycle() {
    if (!impl_->ok) return;
    for (BoardRegisters& regs : impl_->register_file()->boards) power_on(regs);
}

bool SimBoard::power_cycle(uint16_t base) {
    BoardRegisters* regs = impl_->ok ? impl_->registers_of(base) : nullptr;
    if (!regs) return false;
    power_on(*regs);
    return true;
}

bool SimBoard::registers(uint16_t base, SimRegisters& out) const {
    const BoardRegisters* regs = impl_->ok ? impl_->registers_of(base) : nullptr;
    if (!regs) return false;
    out.initialised = regs->initialised != 0;
    out.page = regs->page;
    out.control = regs->control;
    out.mode = regs->mode;
    out.slot[0] = regs->slot[0];
    out.slot[1] = regs->slot[1];
    return true;
}

bool SimBoard::card_peek(uint16_t base, int slot, uint32_t addr, void* dst, size_t count) const {
    const Impl::Unit* unit = impl_->unit_of(base);
    if (!unit || slot < 0 || slot > 1 || !unit->cards[slot] || addr > unit->cards[slot].size() ||
        count > unit->cards[slot].size() - addr)
        return false;
    unit->cards[slot].read(addr, dst, count);
    return true;
}

bool SimBoard::card_poke(uint16_t base, int slot, uint32_t addr, const void* src, size_t count) {
    Impl::Unit* unit = impl_->unit_of(base);
    if (!unit || slot < 0 || slot > 1 || !unit->cards[slot] || addr > unit->cards[slot].size() ||
        count > unit->cards[slot].size() - addr)
        return false;
    unit->cards[slot].write(addr, src, count);
    return true;
}

bool SimBoard::target_read(uint16_t base, uint32_t addr, uint8_t* dst, size_t count, uint8_t* answered) {
    const Impl::Unit* unit = impl_->unit_of(base);
    if (!unit || addr >= SIM_UNIT_BYTES || count > SIM_UNIT_BYTES - addr) return false;
    impl_->unit_read(*unit, addr, dst, count, false, answered);
    return true;
}
