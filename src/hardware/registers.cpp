#include "hardware/registers.h"

#include <cstring>

#include "platform/board/board.h"
#include "platform/system/clock.h"
#include "report/report.h"

const uint8_t TEST_PATTERN[PROBE_BYTES] = {'T', 'e', 'S', 't', 'P', 'a', 'T', 't',
                                           'E', 'r', 'N', '1', '2', '3', '4', '5'};
uint8_t probe_backup[PROBE_BYTES];
WindowAddr window_addr = {WINDOW_SEGMENT_LOW, 0};
int16_t reset_keep;
int16_t reset_held;

namespace {

BenchSetup bench;
TargetLines lines;
SlotMap slots;

constexpr int SETTLE_SECONDS = 5;

// A unit entry without a base has no ports: the low ports belong to the host's
// own chips, so nothing is ever sent there.
bool unit_valid(int u) { return u >= 0 && u < 4 && bench.io_base[u] != 0; }

uint8_t reg_in(int u, uint16_t offset) {
    if (!unit_valid(u)) return 0xFF;
    return port_in(static_cast<uint16_t>(bench.io_base[u] + offset));
}

void reg_out(int u, uint16_t offset, uint8_t value) {
    if (!unit_valid(u)) return;
    port_out(static_cast<uint16_t>(bench.io_base[u] + offset), value);
}

// Bits 5 and 6 belong to the board, so every change is a read-modify-write.
void control_bits(int u, uint8_t mask, uint8_t bits) {
    uint8_t value = reg_in(u, REG_CONTROL);
    value = static_cast<uint8_t>((value & ~mask) | (bits & mask));
    reg_out(u, REG_CONTROL, value);
}

void window_get(void* dst) { window_read(window_addr.segment, window_addr.offset, dst, PROBE_BYTES); }

void window_put(const void* src) { window_write(window_addr.segment, window_addr.offset, src, PROBE_BYTES); }

bool pattern_seen() {
    uint8_t now[PROBE_BYTES];
    window_get(now);
    return std::memcmp(now, TEST_PATTERN, PROBE_BYTES) == 0;
}

// Keeps what the window held, writes the pattern and tells whether it reads back.
bool pattern_answers() {
    window_get(probe_backup);
    window_put(TEST_PATTERN);
    return pattern_seen();
}

void backup_restore() { window_put(probe_backup); }

// The probe shared by both slot addressings: the slot decodes from code 0
// first, then from 0Dh, where a PXA card repeats every 512 KB and a PXC card
// does not. CARD_NONE when the slot does not answer at all.
uint8_t size_probe(int u, uint8_t bank, int8_t index) {
    slot_write(SLOT_PROBE, u, bank, index);
    if (!pattern_answers()) return CARD_NONE;
    slot_write(SLOT_PROBE2, u, bank, index);
    uint8_t code = CARD_PXC;
    page_write(8, u);
    if (pattern_seen()) code = CARD_PXA;
    page_write(0, u);
    backup_restore();
    return code;
}

// The doubler path probes slot i through port base+4+i.
uint8_t doubler_slot_probe(int u, int8_t i) {
    const uint8_t code = size_probe(u, 0, i);
    slot_write(SLOT_OFF, u, 0, i);
    return code;
}

void slots_configure(int u) {
    slot_write(bench.slot_config[0], u, slots.bank[0], static_cast<int8_t>(slots.index[0]));
    slot_write(bench.slot_config[1], u, slots.bank[1], static_cast<int8_t>(slots.index[1]));
}

}  // namespace

void registers_defaults() {
    bench = BenchSetup{};
    lines = TargetLines{};
    slots = SlotMap{};
    std::memset(probe_backup, 0, sizeof probe_backup);
    window_addr = {WINDOW_SEGMENT_LOW, 0};
    reset_keep = 0;
    reset_held = 0;
}

void bench_configure(const BenchSetup& setup) { bench = setup; }

const BenchSetup& bench_setup() { return bench; }

const TargetLines& target_lines() { return lines; }

void target_lines_set(const TargetLines& states) { lines = states; }

const SlotMap& slot_map() { return slots; }

uint8_t page_read(int u) { return reg_in(u, REG_PAGE); }

void page_write(uint8_t value, int u) { reg_out(u, REG_PAGE, value); }

void page_low_write(uint8_t value, int u) { control_bits(u, CTRL_PAGE_LO, value); }

void page_select(uint16_t p, int u) {
    page_write(static_cast<uint8_t>(p >> 2), u);
    page_low_write(static_cast<uint8_t>(p & 3), u);
}

void slot_write(uint8_t value, int u, uint8_t bank, int8_t index) {
    uint8_t saved = page_read(u);
    page_write(value, u);
    reg_out(u, static_cast<uint16_t>(index + (bank == 0 ? REG_SLOT_GROUP_0 : REG_SLOT_GROUP_1)), 0);
    page_write(saved, u);
}

void set_gbit_out(int16_t value, int u) {
    if (u >= 0 && u < 4) lines.gbit[u] = value;
    control_bits(u, CTRL_GBIT_LOW, value ? CTRL_GBIT_LOW : 0);
}

void set_reset_out(int16_t value, int u) {
    if (u >= 0 && u < 4) lines.reset[u] = value;
    control_bits(u, CTRL_RESET_LOW, value ? CTRL_RESET_LOW : 0);
}

void set_user_out(int16_t value, int u) {
    if (u >= 0 && u < 4) lines.user[u] = value;
    control_bits(u, CTRL_USER_LOW, value ? CTRL_USER_LOW : 0);
}

void set_data_width(BusWidth width, int u) { control_bits(u, CTRL_WIDE, width == BUS_16_BIT ? CTRL_WIDE : 0); }

uint8_t read_status(int u) { return reg_in(u, REG_STATUS); }

// The reset line used around host accesses is always unit 0's.
void access_begin(int u) {
    if (reset_held == 0 && bench.reset_mode >= 0) {
        set_reset_out(static_cast<int16_t>(bench.reset_mode ^ 1), 0);
        clock_delay_ms(static_cast<uint16_t>(bench.reset_hold_ms));
        reset_held = reset_keep;
    }
    reg_out(u, REG_MODE, MODE_HOST);
}

uint32_t target_runs;

void access_end(int u) {
    reg_out(u, REG_MODE, MODE_TARGET);
    if (reset_held == 0 && bench.reset_mode >= 0) set_reset_out(static_cast<int16_t>(lines.reset[0] ^ 1), 0);
    // A Reset line set drives it low; the level that holds the target
    // is the one host accesses use, low when none is set.
    const int16_t holding = bench.reset_mode >= 0 ? static_cast<int16_t>(bench.reset_mode ^ 1) : int16_t{1};
    if (lines.reset[0] != holding) ++target_runs;
}

// Closing a section releases reset only when an access in it drove the line:
// a section without accesses (a warm start's bring-up) must leave the shadow alone.
void reset_hold(ResetHold hold) {
    if (bench.reset_mode < 0) return;
    reset_keep = hold;
    if (hold == HOLD_END) {
        if (reset_held) set_reset_out(static_cast<int16_t>(lines.reset[0] ^ 1), 0);
        reset_held = 0;
    }
}

UnitDetect unit_detect(int u) {
    if (!unit_valid(u)) return UNIT_ABSENT;
    UnitDetect result = UNIT_PRESENT;
    page_write(PRESENCE_VALUE, u);
    if (page_read(u) != PRESENCE_VALUE) {
        reg_out(u, REG_INIT, INIT_VALUE);
        page_write(PRESENCE_VALUE, u);
        if (page_read(u) != PRESENCE_VALUE) return UNIT_ABSENT;
        result = UNIT_INITIALISED;
    }
    window_addr.segment = (read_status(u) & STAT_WINDOW_D400) ? WINDOW_SEGMENT_LOW : WINDOW_SEGMENT_HIGH;
    window_addr.offset = 0;
    reg_out(u, REG_MODE, MODE_TARGET);
    page_write(0, u);
    page_low_write(0, u);
    return result;
}

bool slot_doubler_detect(int u) {
    for (int8_t index = 0; index < 2; ++index) {
        slot_write(SLOT_OFF, u, 0, index);
        slot_write(SLOT_OFF, u, 1, index);
    }
    slot_write(SLOT_PROBE, u, 0, 0);
    page_write(0, u);
    page_low_write(0, u);
    window_get(probe_backup);
    window_put(TEST_PATTERN);
    // On a normal board base+5 is slot 0 again, so switching it off hides the pattern.
    slot_write(SLOT_OFF, u, 0, 1);
    const bool doubler = pattern_seen();
    slot_write(SLOT_PROBE, u, 0, 0);
    backup_restore();
    slot_write(SLOT_OFF, u, 0, 0);
    if (doubler) {
        slots.bank[0] = 0;
        slots.bank[1] = 0;
        slots.index[0] = 0;
        slots.index[1] = 1;
    } else {
        slots.bank[0] = 0;
        slots.bank[1] = 1;
        slots.index[0] = 0;
        slots.index[1] = 0;
    }
    slots.doubler = static_cast<int16_t>(doubler);
    return doubler;
}

uint8_t card_probe(int u, int slot) {
    uint8_t bank = static_cast<uint8_t>(slot & 1);
    slot_write(SLOT_OFF, u, static_cast<uint8_t>(bank ^ 1), 0);
    uint8_t code = size_probe(u, bank, 0);
    if (code == CARD_NONE) {
        // A PXB card answers only from 4 MB on.
        page_write(0x40, u);
        if (pattern_answers()) {
            code = CARD_PXB;
            backup_restore();
        }
        page_write(0, u);
    }
    slot_write(bench.slot_config[0], u, 0, 0);
    slot_write(bench.slot_config[1], u, 1, 0);
    return code;
}

int cards_detect(int u, uint8_t codes[2]) {
    access_begin(u);
    slot_doubler_detect(u);
    codes[0] = codes[1] = CARD_NONE;
    page_write(0, u);
    page_low_write(0, u);
    if (slots.doubler == 0) {
        codes[0] = card_probe(u, 0);
        codes[1] = card_probe(u, 1);
    } else {
        codes[0] = doubler_slot_probe(u, 0);
        codes[1] = doubler_slot_probe(u, 1);
        slot_write(bench.slot_config[0], u, 0, 0);
        slot_write(bench.slot_config[1], u, 0, 1);
    }
    access_end(u);
    return (codes[0] != 0) + (codes[1] != 0);
}

bool memory_present(int u) {
    bool present = false;
    access_begin(u);
    slot_write(SLOT_PROBE, u, slots.bank[0], static_cast<int8_t>(slots.index[0]));
    page_select(0, u);
    if (pattern_answers()) {
        present = true;
        backup_restore();
    }
    slot_write(bench.slot_config[0], u, slots.bank[0], static_cast<int8_t>(slots.index[0]));
    access_end(u);
    return present;
}

void cards_power(CardPower power, SettleWait wait) {
    const bool change = power == CARDS_FOR_CHANGE;
    for (int u = 0; u < 4; ++u) {
        if (bench.io_base[u] == 0) continue;
        page_select(0, u);
        reg_out(u, REG_MODE, change ? MODE_CARD_CHANGE : MODE_HOST);
    }
    if (wait == SETTLE_WAIT) wait_window(SETTLE_SECONDS, " Wait ");
    if (change) return;
    // Units left in the host state would all answer the shared window: a later
    // access to one unit would also write into the others.
    for (int u = 0; u < 4; ++u)
        if (bench.io_base[u] != 0) reg_out(u, REG_MODE, MODE_TARGET);
}

bool units_window_common(int n) {
    if (n <= 1) return true;
    int at_d400 = 0;
    for (int u = 0; u < 4; ++u) {
        if (bench.io_base[u] != 0 && (read_status(u) & STAT_WINDOW_D400)) ++at_d400;
    }
    return at_d400 == 0 || at_d400 == n;
}

void units_bring_up(UnitsSetup setup) {
    const bool needed = setup == UNITS_NEED_SETUP;
    if (needed) wait_window(SETTLE_SECONDS, " Initializing ");
    reset_hold(HOLD_BEGIN);
    for (int u = 0; u < bench.unit_count && u < 4; ++u) {
        if (needed) {
            access_begin(u);
            slot_doubler_detect(u);
            slots_configure(u);
            access_end(u);
        }
        set_data_width(bench.data_width != 8 ? BUS_16_BIT : BUS_8_BIT, u);
    }
    reset_hold(HOLD_END);
    out_lines_drive();
}

void out_lines_drive() {
    set_gbit_out(lines.gbit[0], 0);
    set_reset_out(lines.reset[0], 0);
    set_user_out(lines.user[0], 0);
}

void units_configure(SlotAddressing addressing) {
    reset_hold(HOLD_BEGIN);
    for (int u = 0; u < bench.unit_count && u < 4; ++u) {
        access_begin(u);
        if (addressing == SLOTS_DETECT) slot_doubler_detect(u);
        slots_configure(u);
        access_end(u);
    }
    reset_hold(HOLD_END);
}
