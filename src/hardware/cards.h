#pragma once
// Memory card types and their combination rules, and the memory scan.
#include <cstdint>
#include <string>

constexpr uint8_t CARD_TYPE_NONE = 0;
constexpr uint8_t CARD_TYPE_PXA = 1;
constexpr uint8_t CARD_TYPE_PXB = 2;
constexpr uint8_t CARD_TYPE_PXC = 3;

// [type in slot 1][type in slot 0]: 0 allowed, else a 1-based CARD_RULE_MESSAGES entry.
extern const uint8_t CARD_RULES[4][4];
extern const char* const CARD_RULE_MESSAGES[5];

extern uint8_t card_codes[2];  // unit 0's cards at the last detection

uint8_t card_type(uint8_t code);
enum CardsCheckResult : int16_t {
    CARDS_REFUSED = 0,  // the command must stop
    CARDS_ALLOWED = 1,  // unit 0's cards form an allowed combination
};
CardsCheckResult cards_check();

// The memory in KB that slot bytes give a unit with these card types, each
// byte once and from address 0 on; 0 when they leave a gap, repeat memory or
// ask for more than a card holds.
uint32_t slots_give_kb(uint8_t type0, uint8_t type1, uint8_t slot0, uint8_t slot1);
// The most any setting can give with these card types.
uint32_t cards_hold_kb(uint8_t type0, uint8_t type1);

// Detects every unit's cards and holds them against the setup's memory size,
// unit table and slot bytes: empty when they agree, else a sentence naming what
// disagrees. Unit 0's cards are left in card_codes.
std::string memory_check();
// The disagreement the last memory_check found, unless the user has since
// chosen to go on with it; a batch run writes no memory while it stands.
extern std::string memory_mismatch;
// memory_mismatch and the command that mends it, as one line; empty without one.
std::string memory_mismatch_line();

constexpr int SCAN_STEPS = 256;
constexpr uint32_t SCAN_STEP_BYTES = 32768;
constexpr uint8_t SCAN_RAM = 'm';
constexpr uint8_t SCAN_ROM = 'r';
constexpr uint8_t SCAN_NONE = ' ';
extern const uint8_t SCAN_PATTERN[16];  // "TtEeSsTt--112233"

// Walks the first 8 MB of unit 0 in 32 KB steps.
void memory_scan(uint8_t (&scan_map)[SCAN_STEPS], uint16_t& rom_steps, uint16_t& ram_repeat);

// The texts of the " Memory Scan " window.
struct ScanTexts {
    char ram[16];   // "2 Kbyte", with F2h in front at 16384
    char rom[16];   // "96 Kbyte"
    char addr[9];   // bits 7..0 of the writable steps' numbers: 0, 1 or X; empty without RAM
    char bank[32];  // "Bank: 01h, Low: 00h"; empty without RAM
};
ScanTexts scan_texts(const uint8_t (&scan_map)[SCAN_STEPS], uint16_t rom_steps, uint16_t ram_repeat);
