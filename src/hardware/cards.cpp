/*
 * Matches the memory cards in each unit's two slots against the combination rules and the
 * configured memory size, and scans unit 0 for RAM, ROM and empty steps. Detected codes become
 * types, the pair of types picks a rule, and the types and slot bytes then give sizes.
 * memory_check leaves its verdict in memory_mismatch with a private hint that memory_mismatch_line
 * adds. The scan's results go to scan_texts for display.
 */
#include "hardware/cards.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "hardware/registers.h"
#include "platform/board/board.h"
#include "report/report.h"

// A PXB card in slot 1 with slot 0 empty reads row 2, column 0 and gives 2, the message at index
// 1.
const uint8_t CARD_RULES[4][4] = {
    {5, 0, 2, 0},
    {1, 0, 4, 3},
    {2, 0, 2, 0},
    {1, 3, 4, 0},
};

const char* const CARD_RULE_MESSAGES[5] = {
    "Memory card must be in SLOT 0.",
    "PXB memory card must be used with PXA or PXC card.",
    "PXC memory card cannot be used with PXA card.",
    "PXB memory card must be in SLOT 1.",
    "No memory card found.",
};

uint8_t card_codes[2];
std::string memory_mismatch;

namespace {

const BenchSetup& bench = bench_setup();
const char* mismatch_fix = "";

}  // namespace

const uint8_t SCAN_PATTERN[16] = {'T', 't', 'E', 'e', 'S', 's', 'T', 't', '-', '-', '1', '1', '2', '2', '3', '3'};

namespace {

constexpr int RULE_NO_CARD = 5;
constexpr uint32_t SMALL_CARD_KB = 2048;
constexpr uint32_t LARGE_CARD_KB = 8192;
constexpr uint8_t LAST_SIZE_CODE = 12;
constexpr uint32_t UNIT_KB = 8192;
constexpr int REF_BYTES = 512;
constexpr int SAVE_BYTES = 16;
constexpr int UNSTABLE_READS = 256;
constexpr uint16_t RAM_NO_REPEAT = 16384;
constexpr uint16_t REPEAT_OFFSETS[3] = {2048, 4096, 8192};

uint8_t scan_ref_a[REF_BYTES];
uint8_t scan_ref_b[REF_BYTES];

void scan_get(uint16_t offset, void* dst, size_t count) {
    window_read(window_addr.segment, static_cast<uint16_t>(window_addr.offset + offset), dst, count);
}

void scan_put(const void* src, size_t count) { window_write(window_addr.segment, window_addr.offset, src, count); }

bool window_equals(uint16_t offset, const uint8_t* data, size_t count) {
    uint8_t now[REF_BYTES];
    scan_get(offset, now, count);
    return std::memcmp(now, data, count) == 0;
}

// Each page covers two 32 KB steps, told apart by the low register: step 5 selects page 2 with low
// value 2.
void step_select(int i) {
    page_write(static_cast<uint8_t>(i >> 1), 0);
    page_low_write(static_cast<uint8_t>((i & 1) * 2), 0);
}

// Reads that do not hold still mean nothing answers there.
bool step_unstable(bool wrapped) {
    uint8_t first[SAVE_BYTES];
    scan_get(0, first, SAVE_BYTES);
    bool unstable = false;
    // Once the scan has wrapped the loop is skipped and the step counts as stable, so it still
    // gets the write test.
    for (int reads = 1; reads < UNSTABLE_READS && !unstable && !wrapped; ++reads)
        unstable = !window_equals(0, first, SAVE_BYTES);
    return unstable;
}

// Works only while SCAN_PATTERN stands at the start of the window, so it must run before the saved
// bytes go back. The result is never 0, which leaves 0 free to mean no RAM.
uint16_t repeat_distance() {
    for (uint16_t offset : REPEAT_OFFSETS)
        if (window_equals(offset, SCAN_PATTERN, SAVE_BYTES)) return offset;
    return RAM_NO_REPEAT;
}

void references_refresh(int i) {
    // Even steps are compared with scan_ref_a, odd ones with scan_ref_b. At step 62 the low
    // register already holds 0, so page 0 brings back step 0, and step 64 is compared with the
    // start of memory before it becomes the reference itself.
    if (i % 64 == 62) {
        page_write(0, 0);
        scan_get(0, scan_ref_a, REF_BYTES);
    } else if (i % 32 == 0) {
        scan_get(0, scan_ref_a, REF_BYTES);
    }
    if (i % 64 == 63) {
        // The low register still holds 2 from the odd step, so this reads step 1.
        page_write(0, 0);
        scan_get(0, scan_ref_b, REF_BYTES);
    } else if (i % 32 == 1) {
        scan_get(0, scan_ref_b, REF_BYTES);
    }
}

uint32_t card_kb(uint8_t type) {
    if (type == CARD_TYPE_PXC) return LARGE_CARD_KB;
    return type == CARD_TYPE_NONE ? 0 : SMALL_CARD_KB;
}

// A PXB card answers only from 4 MB on, so it never holds address 0.
bool answers_at_zero(uint8_t type) { return type == CARD_TYPE_PXA || type == CARD_TYPE_PXC; }

uint32_t code_kb(uint8_t slot) {
    const uint8_t code = slot & SLOT_SIZE_MASK;
    // Each code doubles the size: 0 gives 2 KB, 10 gives 2048 KB and 12 gives 8192 KB. Larger
    // codes give 0.
    return code <= LAST_SIZE_CODE ? 2u << code : 0;
}

uint8_t card_rule(const uint8_t codes[2]) { return CARD_RULES[card_type(codes[1])][card_type(codes[0])]; }

std::string base_text(uint16_t base) {
    char text[8];
    std::snprintf(text, sizeof text, "%Xh", static_cast<unsigned>(base));
    return text;
}

std::string kb_text(uint32_t kb) { return std::to_string(kb) + " Kbyte"; }

// What one unit's cards say against the size and slot bytes it is given.
std::string unit_mismatch(int u, const uint8_t codes[2], uint32_t unit_kb) {
    const std::string where = "Unit at " + base_text(bench.io_base[u]) + ": ";
    // The checks run from card combination to capacity to slot bytes, and the first that fails is
    // the one reported.
    const uint8_t rule = card_rule(codes);
    if (rule != 0) return where + CARD_RULE_MESSAGES[rule - 1];
    const uint8_t type0 = card_type(codes[0]);
    const uint8_t type1 = card_type(codes[1]);
    const uint32_t most = cards_hold_kb(type0, type1);
    const std::string each = bench.unit_count > 1 ? " per unit" : "";
    if (unit_kb > most)
        return where + "memory size " + kb_text(unit_kb) + each + ", the cards hold " + kb_text(most) + ".";
    if (slots_give_kb(type0, type1, bench.slot_config[0], bench.slot_config[1]) != unit_kb) {
        char bytes[16];
        std::snprintf(bytes, sizeof bytes, "%02Xh %02Xh", bench.slot_config[0], bench.slot_config[1]);
        return where + "slot bytes " + bytes + " do not give " + kb_text(unit_kb) + each + ".";
    }
    return "";
}

}  // namespace

uint32_t slots_give_kb(uint8_t type0, uint8_t type1, uint8_t slot0, uint8_t slot1) {
    if (slot1 == SLOT_OFF) {
        const uint32_t kb = slot0 == SLOT_OFF ? 0 : code_kb(slot0);
        return answers_at_zero(type0) && kb <= card_kb(type0) ? kb : 0;
    }
    const uint32_t kb1 = code_kb(slot1);
    if (kb1 == 0 || kb1 > card_kb(type1)) return 0;
    if (slot0 == SLOT_OFF) return answers_at_zero(type1) ? kb1 : 0;
    // Slot 1 starts where slot 0's region ends; a slot 0 size below the
    // region would show the same memory again up to there.
    const uint32_t region = type1 == CARD_TYPE_PXA ? 2048 : 4096;
    // With both slots on, slot 0's size bits count the other way: with a PXA card in slot 1 code
    // 11 gives k0 = 11 and 2048 KB, otherwise code 13 gives k0 = 12 and 4096 KB. The range is
    // tested before the shift, so the shift count is never negative or too large.
    const int k0 = (type1 == CARD_TYPE_PXA ? 22 : 25) - (slot0 & SLOT_SIZE_MASK);
    if (k0 < 1 || k0 > LAST_SIZE_CODE + 1 || (1u << k0) != region) return 0;
    // Slot 0's card must fill the whole region. Two PXC cards with 4096 KB set in slot 1 give 4096
    // + 4096 = 8192 KB, exactly the limit.
    if (!answers_at_zero(type0) || region > card_kb(type0) || region + kb1 > UNIT_KB) return 0;
    return region + kb1;
}

uint32_t cards_hold_kb(uint8_t type0, uint8_t type1) {
    const uint32_t alone = answers_at_zero(type0) ? card_kb(type0) : 0;
    if (type1 == CARD_TYPE_NONE) return alone;
    const uint32_t region = type1 == CARD_TYPE_PXA ? 2048 : 4096;
    // Slot 1 adds memory only when slot 0's card reaches up to its region. PXC with PXB gives 4096
    // + 2048 = 6144 KB; PXA with PXB would leave a gap and stays at 2048 KB.
    const uint32_t both = region <= alone ? std::min(region + card_kb(type1), UNIT_KB) : 0;
    return std::max(alone, both);
}

std::string memory_check() {
    const unsigned units = bench.unit_count;
    std::string found;
    // Zero units is tested first, so the remainder is never taken by zero. A message here also
    // keeps the loop from running, and card_codes then stays as it was.
    if (units == 0 || bench.memory_kb % units != 0) {
        found = "Memory size " + kb_text(bench.memory_kb) + " does not share out among " + std::to_string(units) + " units.";
    }
    for (unsigned u = 0; found.empty() && u < units && u < 4; ++u) {
        if (bench.io_base[u] == 0) {
            memory_mismatch = "Unit " + std::to_string(u) + " has no I/O address.";
            mismatch_fix = "Run Options, I/O Addresses.";
            return memory_mismatch;
        }
        uint8_t codes[2];
        cards_detect(static_cast<int>(u), codes);
        if (u == 0) std::memcpy(card_codes, codes, sizeof card_codes);
        found = unit_mismatch(static_cast<int>(u), codes, bench.memory_kb / units);
    }
    memory_mismatch = found;
    mismatch_fix = "Run Options, Size.";
    return memory_mismatch;
}

std::string memory_mismatch_line() {
    return memory_mismatch.empty() ? memory_mismatch : memory_mismatch + " " + mismatch_fix;
}

uint8_t card_type(uint8_t code) {
    // Tested from the highest type down, so a code between two thresholds counts as the lower
    // type.
    if (code >= CARD_PXC) return CARD_TYPE_PXC;
    if (code >= CARD_PXB) return CARD_TYPE_PXB;
    if (code >= CARD_PXA) return CARD_TYPE_PXA;
    return CARD_TYPE_NONE;
}

CardsCheckResult cards_check() {
    for (;;) {
        cards_detect(0, card_codes);
        uint8_t rule = card_rule(card_codes);
        if (rule == 0) return CARDS_ALLOWED;
        if (rule == RULE_NO_CARD) {
            message_box(CARD_RULE_MESSAGES[RULE_NO_CARD - 1], nullptr, BUTTONS_OK);
            return CARDS_REFUSED;
        }
        // The cards go back to use on either answer, so Cancel does not leave them in the change
        // state. OK detects again, since the new arrangement may break another rule.
        cards_power(CARDS_FOR_CHANGE, SETTLE_NO_WAIT);
        const Answer choice = message_box(CARD_RULE_MESSAGES[rule - 1],
                                          "Make adjustment. NOTE: Front faces Target Conn.", BUTTONS_OK_CANCEL);
        cards_power(CARDS_FOR_USE, SETTLE_WAIT);
        if (choice != ANSWER_OK) return CARDS_REFUSED;
    }
}

void memory_scan(uint8_t (&scan_map)[SCAN_STEPS], uint16_t& rom_steps, uint16_t& ram_repeat) {
    // Driving reset would disturb the target for the whole scan.
    const BenchSetup kept = bench;
    BenchSetup quiet = kept;
    quiet.reset_mode = -1;
    bench_configure(quiet);
    ProgressWindow progress(" Scanning ", SCAN_STEPS, WITHOUT_ESC_ROW);

    std::memset(scan_map, SCAN_NONE, SCAN_STEPS);
    rom_steps = 0;
    ram_repeat = 0;
    bool wrapped = false;

    access_begin(0);
    page_select(0, 0);
    scan_get(0, scan_ref_a, REF_BYTES);
    page_low_write(2, 0);
    scan_get(0, scan_ref_b, REF_BYTES);

    for (int i = 0; i < SCAN_STEPS; ++i) {
        step_select(i);
        // Steps 0 and 1 are the references and would match themselves. Once set, wrapped stays
        // set: later steps can still be marked RAM but not ROM, so ROM seen again is not counted
        // twice.
        if (i > 1 && window_equals(0, (i & 1) ? scan_ref_b : scan_ref_a, REF_BYTES)) wrapped = true;
        if (!step_unstable(wrapped)) {
            uint8_t saved[SAVE_BYTES];
            scan_get(0, saved, SAVE_BYTES);
            scan_put(SCAN_PATTERN, SAVE_BYTES);
            if (window_equals(0, SCAN_PATTERN, SAVE_BYTES)) {
                scan_map[i] = SCAN_RAM;
                if (ram_repeat == 0) ram_repeat = repeat_distance();
            } else if (!wrapped) {
                scan_map[i] = SCAN_ROM;
                ++rom_steps;
            }
            // Put back what was there also when the pattern did not read back:
            // memory with a faulty bit took the rest of it.
            scan_put(saved, SAVE_BYTES);
        }
        // Comes after the saved bytes are back, otherwise a reference could hold the pattern and
        // miss a repeat.
        references_refresh(i);
        progress.set(i);
    }

    access_end(0);
    bench_configure(kept);
}

ScanTexts scan_texts(const uint8_t (&scan_map)[SCAN_STEPS], uint16_t rom_steps, uint16_t ram_repeat) {
    ScanTexts texts{};
    std::snprintf(texts.rom, sizeof texts.rom, "%u Kbyte", static_cast<unsigned>(rom_steps) * 32);
    std::snprintf(texts.ram, sizeof texts.ram, "%s%u Kbyte", ram_repeat == RAM_NO_REPEAT ? "\xF2" : "",
                  static_cast<unsigned>(ram_repeat / 1024));
    // Without RAM the loop would leave all at FFh and print a bank nobody found.
    if (ram_repeat == 0) return texts;
    unsigned all = 0xFF;
    unsigned any = 0;
    for (int i = 0; i < SCAN_STEPS; ++i) {
        if (scan_map[i] != SCAN_RAM) continue;
        all &= static_cast<unsigned>(i);
        any |= static_cast<unsigned>(i);
    }
    for (int bit = 7; bit >= 0; --bit) {
        unsigned mask = 1u << bit;
        // A bit shared by all RAM steps shows its value, one that differs shows X. RAM at steps 2
        // and 3 gives all = 2 and any = 3, hence 0000001X and Bank: 01h, Low: 00h.
        char c = ((all ^ any) & mask) ? 'X' : ((all & mask) ? '1' : '0');
        texts.addr[7 - bit] = c;
    }
    std::snprintf(texts.bank, sizeof texts.bank, "Bank: %02Xh, Low: %02Xh", all >> 1, (all & 1) * 2);
    return texts;
}
