// The simulated boards: registers, slot decoding and card memory.
#include "platform/sim/board_sim.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "platform/system/fd.h"

namespace {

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

struct RegisterImage {
    char magic[8];
    uint32_t version;
    uint32_t generation;  // counts power cycles, so other processes see them
    BoardRegisters boards[UNIT_SLOTS];
};

constexpr char REGISTER_MAGIC[8] = {'T', 'A', 'L', 'O', 'X', 'R', 'E', 'G'};
constexpr uint32_t REGISTER_VERSION = 1;

void power_on(BoardRegisters& regs) {
    regs = BoardRegisters{};
    regs.control = SIM_CONTROL_FIXED;
    regs.mode = MODE_TARGET;
    regs.slot[0] = regs.slot[1] = SLOT_OFF;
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
    // Also for a file of the right size made sparse, which holds no space yet;
    // one whose blocks are all there (every start after the first) is left as
    // it is: reserving them again would cost every start.
    const bool held = had == bytes && static_cast<uint64_t>(info.st_blocks) * 512 >= bytes &&
                      lseek(fd.get(), 0, SEEK_HOLE) >= static_cast<off_t>(bytes);
    if (const int failed = held ? 0 : posix_fallocate(fd.get(), 0, static_cast<off_t>(bytes))) {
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

// pread and pwrite to the end; the bytes read (fewer where the file ends).
size_t read_at(int fd, uint64_t at, void* dst, size_t count) {
    auto* out = static_cast<uint8_t*>(dst);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = pread(fd, out + done, count - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

void write_at(int fd, uint64_t at, const void* src, size_t count) {
    const auto* in = static_cast<const uint8_t*>(src);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = pwrite(fd, in + done, count - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR) continue;
        // Lost, as a write to a failed board is; a verify or a read-back finds it.
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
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
        const size_t done = read_at(fd_.get(), addr, dst, count);
        std::memset(static_cast<uint8_t*>(dst) + done, 0xFF, count - done);
    }

    void write(uint32_t addr, const void* src, size_t count) const { write_at(fd_.get(), addr, src, count); }

private:
    FileDescriptor fd_;
    uint32_t bytes_ = 0;
};

// The boards' registers in registers.bin, read and written with pread and
// pwrite as the card files are: a file cut short from outside then reads as
// boards not yet initialised (zero bytes) instead of killing the process with
// SIGBUS, and the next write grows it again.
//
// Reads use the state this process holds; writes change it and reach the file
// at the next flush (the port writes a target sees, a status read, a read of
// the registers from outside, the board object's end), so a block transfer's
// dozen register writes cost one, and a transfer of many blocks none but its
// first: the window's paging waits for a status read (the idle screen makes
// one at every tick), a read from outside or the end. A power cycle from another process
// (talox-sim) counts up the file's generation; the next status read (where
// the bench is followed too) sees it, or a file that is no longer whole, and
// takes the boards' state from the file.
class RegisterFile {
public:
    RegisterFile() = default;
    RegisterFile(const RegisterFile&) = delete;
    RegisterFile& operator=(const RegisterFile&) = delete;
    ~RegisterFile() { flush(); }

    bool open(const std::string& path, std::string& error) {
        fd_ = sized_file(path, sizeof(RegisterImage), 0, error);
        if (!fd_) return false;
        RegisterImage image{};
        read_at(fd_.get(), 0, &image, sizeof image);
        if (!whole(image)) {
            image = RegisterImage{};
            std::memcpy(image.magic, REGISTER_MAGIC, sizeof REGISTER_MAGIC);
            image.version = REGISTER_VERSION;
            for (BoardRegisters& regs : image.boards) power_on(regs);
            write_at(fd_.get(), 0, &image, sizeof image);
        }
        take(image);
        return true;
    }

    const BoardRegisters& seen(int board) const { return seen_[index(board)]; }

    void store(int board, const BoardRegisters& regs) { seen_[index(board)] = regs; }

    // What a flush may leave for a later one: the window's paging, which the
    // target does not see and a block transfer changes at every block.
    enum class Paging { Now, Later };

    // Only the bytes that differ from what the file holds are written, as a
    // register write changes one register and leaves the rest; a register
    // put back as it was (the mode at the end of a host access) costs nothing.
    void flush(Paging paging = Paging::Now) {
        for (int board = 0; board < UNIT_SLOTS; ++board) {
            const auto* now = reinterpret_cast<const uint8_t*>(&seen_[index(board)]);
            auto* held = reinterpret_cast<uint8_t*>(&filed_[index(board)]);
            const auto differs = [&](size_t i) {
                uint8_t changed = now[i] ^ held[i];
                if (paging == Paging::Later && i == offsetof(BoardRegisters, page)) changed = 0;
                if (paging == Paging::Later && i == offsetof(BoardRegisters, control)) changed &= ~CTRL_PAGE_LO;
                return changed != 0;
            };
            size_t from = 0;
            size_t to = sizeof(BoardRegisters);
            while (from < to && !differs(from)) ++from;
            while (to > from && !differs(to - 1)) --to;
            if (from == to) continue;
            write_at(fd_.get(), offset(board) + from, now + from, to - from);
            std::memcpy(held + from, now + from, to - from);
        }
    }

    // Takes the boards' state from the file when another process
    // power-cycled them or the file was cut (changes not yet written are
    // lost, as on a board that loses power), else writes this process's.
    void sync() {
        RegisterImage image{};
        const size_t got = read_at(fd_.get(), 0, &image, sizeof image);
        if (got == sizeof image && whole(image) && image.generation == generation_) {
            flush();
            return;
        }
        if (got != sizeof image || !whole(image)) {
            // Made whole again as it reads now: boards not yet initialised.
            std::memcpy(image.magic, REGISTER_MAGIC, sizeof REGISTER_MAGIC);
            image.version = REGISTER_VERSION;
            write_at(fd_.get(), 0, &image, sizeof image);
        }
        take(image);
    }

    // The board's registers as the file holds them now, this process's
    // changes written first.
    const BoardRegisters& fetch(int board) {
        flush();
        BoardRegisters& regs = seen_[index(board)];
        regs = BoardRegisters{};
        read_at(fd_.get(), offset(board), &regs, sizeof regs);
        filed_[index(board)] = regs;
        return regs;
    }

    // Boards first..last back to power-on at once, with a new generation.
    void power_cycle(int first, int last) {
        BoardRegisters regs;
        power_on(regs);
        for (int board = first; board <= last; ++board) {
            fetch(board);
            store(board, regs);
        }
        flush();
        RegisterImage header{};
        read_at(fd_.get(), 0, &header, offsetof(RegisterImage, boards));
        generation_ = header.generation + 1;
        write_at(fd_.get(), offsetof(RegisterImage, generation), &generation_, sizeof generation_);
    }

private:
    static bool whole(const RegisterImage& image) {
        return std::memcmp(image.magic, REGISTER_MAGIC, sizeof REGISTER_MAGIC) == 0 &&
               image.version == REGISTER_VERSION;
    }
    static size_t index(int board) { return static_cast<size_t>(board); }
    static uint64_t offset(int board) {
        return offsetof(RegisterImage, boards) + static_cast<uint64_t>(board) * sizeof(BoardRegisters);
    }

    void take(const RegisterImage& image) {
        std::copy(std::begin(image.boards), std::end(image.boards), seen_.begin());
        filed_ = seen_;
        generation_ = image.generation;
    }

    FileDescriptor fd_;
    std::array<BoardRegisters, UNIT_SLOTS> seen_{};
    std::array<BoardRegisters, UNIT_SLOTS> filed_{};  // as this process last wrote or read the file
    uint32_t generation_ = 0;
};

// The register record of the board at base, or -1 for no valid base.
int board_of(uint16_t base) {
    if (base < SIM_BASE_FIRST || base > SIM_BASE_LAST || (base & 0xF) != 0) return -1;
    return (base - SIM_BASE_FIRST) >> 4;
}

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
        int board = 0;  // its record in registers.bin
        CardFile cards[2];
        std::vector<SimFault> faults[2];
    };

    std::string dir;
    std::string error;
    bool ok = false;
    SimBench bench;
    ConfIdentity conf_id;
    RegisterFile registers;
    std::vector<Unit> units;
    std::vector<SimPortAccess> trace;
    std::vector<SimWindowAccess> window_trace;
    bool tracing = true;
    uint32_t noise = 0x9E3779B9u;

    std::string conf_path() const { return dir + "/sim.conf"; }

    bool open_registers() { return registers.open(dir + "/registers.bin", error); }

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
            unit.board = board_of(desc.base);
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
    static Run locate(const Unit& unit, const BoardRegisters& regs, uint32_t addr, uint32_t max_len) {
        const uint8_t* slot_reg = regs.slot;
        bool used0 = slot_reg[0] != SLOT_OFF;
        bool used1 = slot_reg[1] != SLOT_OFF;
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
        uint32_t repeat = repeat_bytes(card, slot_reg[slot] & SLOT_SIZE_MASK);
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
    void unit_read(const Unit& unit, const BoardRegisters& regs, uint32_t addr, uint8_t* dst, size_t count, bool noisy,
                   uint8_t* answered) {
        while (count > 0) {
            addr %= SIM_UNIT_BYTES;
            Run run = locate(unit, regs, addr, static_cast<uint32_t>(std::min<size_t>(count, SIM_UNIT_BYTES)));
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

    void unit_write(const Unit& unit, const BoardRegisters& regs, uint32_t addr, const uint8_t* src, size_t count) {
        while (count > 0) {
            addr %= SIM_UNIT_BYTES;
            Run run = locate(unit, regs, addr, static_cast<uint32_t>(std::min<size_t>(count, SIM_UNIT_BYTES)));
            if (run.slot >= 0 && !(regs.slot[run.slot] & SLOT_WRITE_PROTECT))
                unit.cards[run.slot].write(run.card_addr, src, run.len);
            src += run.len;
            addr += run.len;
            count -= run.len;
        }
    }

    static bool hosts(const Unit& unit, const BoardRegisters& regs, uint16_t segment) {
        return regs.initialised && regs.mode == MODE_HOST && unit.desc.window == segment;
    }

    static uint32_t window_addr(const BoardRegisters& regs, uint16_t offset) {
        uint32_t page = (uint32_t{regs.page} << 2) | (regs.control & CTRL_PAGE_LO);
        return (page * PAGE_BYTES + offset) % SIM_UNIT_BYTES;
    }

    uint8_t port_read(uint16_t port) {
        if ((port & 0xF) == REG_STATUS) {
            follow_conf();
            registers.sync();
        }
        Unit* unit = unit_at_port(port);
        if (!unit) return 0xFF;
        const BoardRegisters& regs = registers.seen(unit->board);
        if (!regs.initialised) return 0xFF;
        switch (port - unit->desc.base) {
        case REG_PAGE: return regs.page;
        case REG_CONTROL: return regs.control;
        case REG_STATUS:
            return static_cast<uint8_t>((bench.gbit_high ? STAT_GBIT_IN : 0) |
                                        (unit->desc.window == WINDOW_SEGMENT_LOW ? STAT_WINDOW_D400 : 0) |
                                        (bench.user_on ? STAT_USER_IN : 0));
        default: return 0xFF;
        }
    }

    void port_write(uint16_t port, uint8_t value) {
        Unit* unit = unit_at_port(port);
        if (!unit) return;
        int offset = port - unit->desc.base;
        if (offset == REG_INIT && value == INIT_VALUE) {
            BoardRegisters regs = registers.seen(unit->board);
            initialise(regs);
            registers.store(unit->board, regs);
            registers.flush();
            return;
        }
        const BoardRegisters was = registers.seen(unit->board);
        if (!was.initialised) return;
        BoardRegisters regs = was;
        switch (offset) {
        case REG_PAGE: regs.page = value; break;
        case REG_CONTROL:
            regs.control = static_cast<uint8_t>((value & ~CTRL_BOARD_BITS) | SIM_CONTROL_FIXED);
            break;
        case REG_MODE: regs.mode = value; break;
        case REG_SLOT_GROUP_0: regs.slot[0] = regs.page; break;
        case REG_SLOT_GROUP_0 + 1: regs.slot[unit->desc.doubler ? 1 : 0] = regs.page; break;
        case REG_SLOT_GROUP_1:
        case REG_SLOT_GROUP_1 + 1:
            // With a doubler both slots hang off +4/+5; nothing answers here.
            if (!unit->desc.doubler) regs.slot[1] = regs.page;
            break;
        default: return;
        }
        registers.store(unit->board, regs);
        // Paging, slot latches and entering host mode make up a host access
        // and wait for its end; what else the target sees is written at once.
        const bool within_access = offset == REG_PAGE || offset >= REG_SLOT_GROUP_0 ||
                                   (offset == REG_MODE && value == MODE_HOST) ||
                                   (offset == REG_CONTROL && ((was.control ^ regs.control) & ~CTRL_PAGE_LO) == 0);
        if (!within_access) registers.flush(RegisterFile::Paging::Later);
    }
};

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
        const BoardRegisters& regs = impl_->registers.seen(unit.board);
        if (Impl::hosts(unit, regs, segment)) {
            impl_->unit_read(unit, regs, Impl::window_addr(regs, offset), out, inside, true, nullptr);
            return;
        }
    }
    std::memset(out, 0xFF, inside);
}

void SimBoard::write(uint16_t segment, uint16_t offset, const void* src, size_t count) {
    if (impl_->tracing) impl_->window_trace.push_back({segment, offset, count, true});
    size_t inside = offset < WINDOW_BYTES ? std::min(count, WINDOW_BYTES - offset) : 0;
    for (const Impl::Unit& unit : impl_->units) {
        const BoardRegisters& regs = impl_->registers.seen(unit.board);
        if (Impl::hosts(unit, regs, segment))
            impl_->unit_write(unit, regs, Impl::window_addr(regs, offset), static_cast<const uint8_t*>(src), inside);
    }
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
    impl_->registers.power_cycle(0, UNIT_SLOTS - 1);
}

bool SimBoard::power_cycle(uint16_t base) {
    const int board = impl_->ok ? board_of(base) : -1;
    if (board < 0) return false;
    impl_->registers.power_cycle(board, board);
    return true;
}

bool SimBoard::registers(uint16_t base, SimRegisters& out) const {
    const int board = impl_->ok ? board_of(base) : -1;
    if (board < 0) return false;
    const BoardRegisters& regs = impl_->registers.fetch(board);
    out.initialised = regs.initialised != 0;
    out.page = regs.page;
    out.control = regs.control;
    out.mode = regs.mode;
    out.slot[0] = regs.slot[0];
    out.slot[1] = regs.slot[1];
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
    impl_->unit_read(*unit, impl_->registers.fetch(unit->board), addr, dst, count, false, answered);
    return true;
}
