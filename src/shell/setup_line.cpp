/*
 * Checks NAME=VALUE settings from the command line, applies them to the program's global settings,
 * and writes the current settings back out in the same form. Parsing only fills a SetupItem, so a
 * refused value changes no global setting. setup_apply later hands the names to an Applier in the
 * order of SetupName, whatever order they were given in, and stops at the first one that fails.
 * Names that share one dialog are applied together when the first of them comes up.
 * setup_show_lines goes the other way, from the globals to text, and adds lines starting with #
 * for facts that are not settings.
 */
#include "shell/setup_line.h"

#include <cctype>
#include <cstdio>

#include "dialogs/bench_settings.h"
#include "dialogs/external_setup.h"
#include "dialogs/io_addresses_dialog.h"
#include "dialogs/load_setup.h"
#include "dialogs/size_dialog.h"
#include "hardware/cards.h"
#include "hardware/registers.h"
#include "platform/system/file.h"
#include "state/settings.h"
#include "ui/message_box.h"

namespace {

struct NameInfo {
    const char* name;
    const char* values;  // what the command-line error offers
};

// A row's position is its SetupName value: setup_item_parse casts the index to the enum and line()
// casts the enum back to an index. The names must be in lower case, since only the user's text is
// lowered before the comparison.
constexpr NameInfo NAMES[SETUP_NAME_COUNT] = {
    {"bases", "one to four of 300, 310, 320, 330 for units 0 to 3, comma-separated"},
    {"width", "8 or 16"},
    {"size", "2, 4, 8, ... 8192 Kbyte per unit"},
    {"slot0-size", "none or 2, 4, 8, ... 8192 Kbyte, a single unit"},
    {"slot1-size", "none or 2, 4, 8, ... 8192 Kbyte, a single unit"},
    {"mode", "rom or ram"},
    {"slot0-mode", "rom or ram"},
    {"slot1-mode", "rom or ram"},
    {"split", "none or auto"},
    {"swap", "on or off"},
    {"blank-fill", "on or off"},
    {"blank-value", "one or two hex digits"},
    {"verify-load", "on or off"},
    {"verify-save", "on or off"},
    {"reset-line", "low, high or none"},
    {"reset-hold", "0 to 9999 milliseconds"},
    {"load-program", "a path of at most 79 characters"},
    {"save-program", "a path of at most 79 characters"},
    {"switch", "at most 79 characters"},
    {"format", "binary, intel, motorola or external"},
};

// The position is the file_format value, for parsing and for showing alike.
const char* const FORMATS[] = {"binary", "intel", "motorola", "external"};
constexpr uint16_t BASES[] = {0x300, 0x310, 0x320, 0x330};
constexpr int32_t RESET_HOLD_MAX = 9999;  // the Environment field's four digits
constexpr uint32_t SIZE_MAX_KB = 8192;

// The cast to unsigned char is needed because std::tolower is undefined for negative values other
// than EOF, which a plain char can hold.
std::string lower(const std::string& text) {
    std::string out;
    for (char c : text) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// value as one of words (any case): its index, or -1.
int word_index(const std::string& value, std::initializer_list<const char*> words) {
    int i = 0;
    for (const char* w : words) {
        // Only value is lowered, so the words passed in must already be in lower case.
        if (lower(value) == w) return i;
        ++i;
    }
    return -1;
}

// True when text is a plain decimal number no greater than most; signs and blanks are refused.
// value is already written when the number turns out too large, so callers must go by the result.
bool decimal(const std::string& text, int32_t most, int32_t& value) {
    // Five digits reach 99999 at most, so std::stoi below cannot overflow.
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = std::stoi(text);
    return value <= most;
}

// A prefix such as 0x is refused, as x is not a hex digit. The callers ask for two or three
// digits, which keeps std::stoul far from its limit.
bool hex_digits(const std::string& text, size_t most, uint32_t& value) {
    if (text.empty() || text.size() > most) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    value = static_cast<uint32_t>(std::stoul(text, nullptr, 16));
    return true;
}

// "300,310": each one of the four bases, with or without its h.
bool bases_parse(const std::string& text, uint16_t (&bases)[4]) {
    // With "300h,310" the first pass cuts out "300h", drops the h and stores 0x300 for unit 0; the
    // second starts after the comma, stores 0x310 for unit 1 and ends because no comma follows. An
    // empty piece, as in "300,", fails in hex_digits.
    size_t at = 0;
    int unit = 0;
    for (;;) {
        const size_t comma = text.find(',', at);
        std::string one = lower(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (!one.empty() && one.back() == 'h') one.pop_back();
        uint32_t value = 0;
        // The test for unit 4 comes before the store below, so a fifth address is refused and not
        // written past the array.
        if (unit == 4 || !hex_digits(one, 3, value)) return false;
        bool known = false;
        for (uint16_t b : BASES) known = known || b == value;
        if (!known) return false;
        bases[unit++] = static_cast<uint16_t>(value);
        if (comma == std::string::npos) return true;
        at = comma + 1;
    }
}

// Fills the one field of item that the name uses: bases, text or number. On false the item may be
// partly filled and must not be used.
bool value_parse(const std::string& value, SetupItem& item) {
    switch (item.name) {
    case SetupName::Bases: return bases_parse(value, item.bases);
    case SetupName::Width:
        item.number = value == "8" ? 8 : value == "16" ? 16 : 0;
        return item.number != 0;
    case SetupName::Slot0Size:
    case SetupName::Slot1Size:
        // number stays as the fresh SetupItem has it; slot_entry reads 0 as None.
        if (lower(value) == "none") return true;
        [[fallthrough]];
    case SetupName::Size:
        if (!decimal(value, SIZE_MAX_KB, item.number) || item.number < 2) return false;
        // Only a power of two has no bit in common with the number below it: 16 & 15 is 0, while
        // 12 & 11 is 8 and is refused.
        return (item.number & (item.number - 1)) == 0;
    case SetupName::Mode:
    case SetupName::Slot0Mode:
    case SetupName::Slot1Mode:
        // The order of the words matters: the index is the stored value, and 1 means ROM in
        // slot_rom.
        item.number = word_index(value, {"ram", "rom"});
        return item.number >= 0;
    case SetupName::Split:
        item.number = word_index(value, {"none", "auto"});
        return item.number >= 0;
    case SetupName::Swap:
    case SetupName::BlankFill:
    case SetupName::VerifyLoad:
    case SetupName::VerifySave:
        item.number = word_index(value, {"off", "on"});
        return item.number >= 0;
    case SetupName::BlankValue: {
        uint32_t byte = 0;
        if (!hex_digits(value, 2, byte)) return false;
        item.number = static_cast<int32_t>(byte);
        return true;
    }
    case SetupName::ResetLine:
        // The Environment's items: LOW, HIGH, and None stored as -1.
        item.number = word_index(value, {"low", "high", "none"});
        // None and an unknown word both end up as -1 here, so the return looks at the text again:
        // "none" passes, "hi" does not.
        if (item.number == 2) item.number = -1;
        return item.number != -1 || lower(value) == "none";
    case SetupName::ResetHold: return decimal(value, RESET_HOLD_MAX, item.number);
    case SetupName::LoadProgram:
    case SetupName::SaveProgram:
    case SetupName::Switch:
        item.text = value;
        // An empty value passes too, so a field can be cleared with nothing after the equals sign.
        return value.size() < TEXT_FIELD;
    case SetupName::Format:
        item.number = word_index(value, {FORMATS[0], FORMATS[1], FORMATS[2], FORMATS[3]});
        return item.number >= 0;
    }
    return false;
}

// When a name is given more than once, the last one counts. The pointer goes into items and is
// good only while that vector is unchanged.
const SetupItem* last_of(const std::vector<SetupItem>& items, SetupName name) {
    const SetupItem* found = nullptr;
    for (const SetupItem& item : items)
        if (item.name == name) found = &item;
    return found;
}

// The text fits: its length was checked with the command line.
bool program_set(char* field, const SetupItem& item) {
    const bool stored = text_field_set(field, item.text);
    // Runs after the store, and also when the store failed, so it sees the field as it now is.
    external_ready_update();
    return stored;
}

bool same_bases(const uint16_t (&bases)[4]) {
    for (int u = 0; u < 4; ++u)
        if (io_base[u] != bases[u]) return false;
    return true;
}

// The items of one run, applied name by name in the order of SetupName.
class Applier {
public:
    explicit Applier(const std::vector<SetupItem>& items) : items_(items) {}

    // A name that was not given counts as applied; false makes setup_apply stop.
    bool apply(SetupName name) {
        const SetupItem* item = last_of(items_, name);
        if (!item) return true;
        const int32_t n = item->number;
        switch (name) {
        case SetupName::Bases:
            // The same table again is no change: the boards need no new bring-up.
            return same_bases(item->bases) || bases_set(item->bases, last_of(items_, SetupName::Size) == nullptr);
        case SetupName::Width:
        case SetupName::Size:
        case SetupName::Mode: return size_fields();
        case SetupName::Slot0Size:
        case SetupName::Slot1Size: return slot_sizes();
        // The slot not named is passed its present mode, so it keeps it.
        case SetupName::Slot0Mode: return slot_modes_apply(n == 1, slot_rom[1] == 1);
        case SetupName::Slot1Mode: return slot_modes_apply(slot_rom[0] == 1, n == 1);
        case SetupName::Split: return split_set(n == 1);
        case SetupName::Swap: swap_bytes = static_cast<int16_t>(n); return true;
        case SetupName::BlankFill: blank_fill = static_cast<int16_t>(n); return true;
        case SetupName::BlankValue: blank_value = static_cast<uint8_t>(n); return true;
        case SetupName::VerifyLoad: verify_load = static_cast<int16_t>(n); return true;
        case SetupName::VerifySave:
            verify_save = static_cast<int16_t>(n);
            // The verify setting is held in two places, which have to change together.
            verify_flag_set(n != 0);
            return true;
        case SetupName::ResetLine: reset_mode = static_cast<int8_t>(n); return true;
        case SetupName::ResetHold: reset_hold_ms = static_cast<int16_t>(n); return true;
        case SetupName::LoadProgram: return program_set(ext_load_program, *item);
        case SetupName::SaveProgram: return program_set(ext_save_program, *item);
        case SetupName::Switch: return program_set(ext_switch, *item);
        case SetupName::Format: return file_format_set(static_cast<int16_t>(n));
        }
        return false;
    }

private:
    // The Size dialog's three fields go in together, once, as its OK takes them;
    // those not given keep what the dialog would open with.
    bool size_fields() {
        // Width, size and mode all lead here; the first one given does the work for all three and
        // the others find it done.
        if (size_done_) return true;
        size_done_ = true;
        const SetupItem* size = last_of(items_, SetupName::Size);
        const SetupItem* width = last_of(items_, SetupName::Width);
        const SetupItem* mode = last_of(items_, SetupName::Mode);
        const uint32_t kb = size ? static_cast<uint32_t>(size->number) : size_field_current();
        const bool wide = width ? width->number == 16 : data_width == 16;
        const bool rom = mode ? mode->number == 1 : slot_rom[0] == 1;
        // Checked before either path below writes a setting, so a refusal leaves the width, size
        // and modes alone.
        if (cards_check() != CARDS_ALLOWED) return false;
        // With a size given as well, the normal path below runs and the slot sizes are applied
        // after it, as their names come later.
        if (!size && slot_size_given()) {
            // As the Size dialog's Advanced button: the width goes in, not the
            // Size field; a mode given is that of both slots.
            data_width_apply(wide);
            if (mode) slot_rom[0] = slot_rom[1] = rom ? 1 : 0;
            return true;
        }
        return size_settings_apply(kb, wide, rom) != 0;
    }

    bool slot_size_given() const {
        return last_of(items_, SetupName::Slot0Size) || last_of(items_, SetupName::Slot1Size);
    }

    // Both lists go in together, as Advanced Setup's OK takes them; a slot not
    // given keeps the entry the dialog would open on.
    bool slot_sizes() {
        if (slots_done_) return true;
        slots_done_ = true;
        return slot_sizes_apply(slot_entry(SetupName::Slot0Size), slot_entry(SetupName::Slot1Size));
    }

    // The list entry of a slot size: 0 for None, k for 2^k Kbyte, -1 when not given.
    int slot_entry(SetupName name) const {
        const SetupItem* item = last_of(items_, name);
        if (!item) return -1;
        return item->number == 0 ? 0 : size_code(static_cast<uint32_t>(item->number)) + 1;
    }

    // A reference, not a copy: the vector must outlive the Applier.
    const std::vector<SetupItem>& items_;
    // These flags last for one Applier, and setup_apply makes a new one for each call.
    bool size_done_ = false;
    bool slots_done_ = false;
};

std::string on_off(int16_t value) { return value ? "on" : "off"; }
std::string rom_ram(int16_t rom) { return rom == 1 ? "rom" : "ram"; }

// form must take exactly one unsigned int. Eight digits, an h and the terminating zero still fit
// the buffer.
std::string hex_text(uint32_t value, const char* form = "%X") {
    char text[12];
    std::snprintf(text, sizeof text, form, static_cast<unsigned>(value));
    return text;
}

std::string card_name(uint8_t code) {
    switch (card_type(code)) {
    case CARD_TYPE_PXA: return "PXA";
    case CARD_TYPE_PXB: return "PXB";
    case CARD_TYPE_PXC: return "PXC";
    default: return "none";
    }
}

// Entry 3 gives 8 and entry 13 gives 8192; 0 is kept for an empty slot, so 1 Kbyte cannot be
// expressed.
std::string entry_kb(int k) { return k == 0 ? "none" : std::to_string(1u << k); }

std::string line(SetupName name, const std::string& value) {
    return std::string(NAMES[static_cast<int>(name)].name) + "=" + value;
}

}  // namespace

// Splits at the first equals sign, so a value may itself contain one. item is touched only once
// the name is known, and error is set only on failure.
bool setup_item_parse(const std::string& arg, SetupItem& item, std::string& error) {
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    for (int i = 0; i < SETUP_NAME_COUNT; ++i) {
        if (lower(name) != NAMES[i].name) continue;
        // Clears what an earlier argument may have left in item.
        item = SetupItem{};
        item.name = static_cast<SetupName>(i);
        if (equals == std::string::npos) {
            error = "Missing value - --set " + name + " (" + name + "=VALUE)";
            return false;
        }
        if (value_parse(arg.substr(equals + 1), item)) return true;
        error = "Invalid value - " + arg + " (" + NAMES[i].values + ")";
        return false;
    }
    error = "Invalid setting - " + name + " (" + setup_names_text() + ")";
    return false;
}

std::string setup_names_text() {
    std::string text;
    for (const NameInfo& info : NAMES) text += std::string(text.empty() ? "" : ", ") + info.name;
    return text;
}

// Settings applied before a failure stay in force; nothing is rolled back. That is why the
// hardware is brought into line on failure too.
bool setup_apply(const std::vector<SetupItem>& items) {
    Applier applier(items);
    bool applied = true;
    for (int i = 0; i < SETUP_NAME_COUNT && applied; ++i) applied = applier.apply(static_cast<SetupName>(i));
    // As each dialog does after its OK: the hardware works with the settings as they now are.
    bench_follow_settings();
    return applied;
}

std::vector<std::string> setup_show_lines() {
    std::vector<std::string> out;
    std::string bases;
    for (int u = 0; u < unit_count && u < 4; ++u) bases += (u ? "," : "") + hex_text(io_base[u]);
    out.push_back(line(SetupName::Bases, bases));
    out.push_back(line(SetupName::Width, std::to_string(data_width == 16 ? 16 : 8)));
    // The guard avoids dividing by zero without units. With 1024 Kbyte on two units this is 512.
    const uint32_t per_unit = unit_count ? memory_kb / unit_count : 0;
    const uint8_t type0 = card_type(card_codes[0]);
    const uint8_t type1 = card_type(card_codes[1]);
    // Advanced Setup can give a size the Size field cannot ask for.
    const bool size_plain = unit_count && memory_kb % unit_count == 0 && per_unit >= 2 &&
                            (per_unit & (per_unit - 1)) == 0 && size_field_current() == per_unit;
    // 384 Kbyte per unit is left out, for example, since 384 & 383 is 256 and not 0.
    if (size_plain) out.push_back(line(SetupName::Size, std::to_string(per_unit)));
    // Sizes per slot only where the size alone would give other slot bytes.
    const bool slots_shown = unit_count == 1 && !(size_plain && slots_from_size(per_unit));
    // The slot sizes are settings for a single unit, so they are not shown with more.
    if (slots_shown) {
        const SlotEntries entries = advanced_entries();
        out.push_back(line(SetupName::Slot0Size, entry_kb(entries.slot0)));
        out.push_back(line(SetupName::Slot1Size, entry_kb(entries.slot1)));
    }
    if (slot_rom[0] == slot_rom[1]) {
        out.push_back(line(SetupName::Mode, rom_ram(slot_rom[0])));
    } else {
        out.push_back(line(SetupName::Slot0Mode, rom_ram(slot_rom[0])));
        out.push_back(line(SetupName::Slot1Mode, rom_ram(slot_rom[1])));
    }
    out.push_back(line(SetupName::Split, split_mode == 1 ? "auto" : "none"));
    out.push_back(line(SetupName::Swap, on_off(swap_bytes)));
    out.push_back(line(SetupName::BlankFill, on_off(blank_fill)));
    out.push_back(line(SetupName::BlankValue, hex_text(blank_value, "%02X")));
    out.push_back(line(SetupName::VerifyLoad, on_off(verify_load)));
    out.push_back(line(SetupName::VerifySave, on_off(verify_save)));
    out.push_back(line(SetupName::ResetLine, reset_mode == 0 ? "low" : reset_mode == 1 ? "high" : "none"));
    out.push_back(line(SetupName::ResetHold, std::to_string(reset_hold_ms)));
    out.push_back(line(SetupName::LoadProgram, ext_load_program));
    out.push_back(line(SetupName::SaveProgram, ext_save_program));
    out.push_back(line(SetupName::Switch, ext_switch));
    // A value outside the table would index past FORMATS; it is shown as binary.
    const int16_t format = file_format >= 0 && file_format < 4 ? file_format : 0;
    out.push_back(line(SetupName::Format, FORMATS[format]));

    out.push_back("# units: " + std::to_string(unit_count) + ", window " +
                  hex_text(window_addr.segment, "%04Xh"));
    for (int u = 0; u < unit_count && u < 4; ++u) {
        // These codes come from cards_detect for each unit, while the memory line below uses the
        // card_codes already held.
        uint8_t codes[2] = {};
        cards_detect(u, codes);
        out.push_back("# unit " + std::to_string(u) + " at " + hex_text(io_base[u], "%Xh") + ": slot 0 " +
                      card_name(codes[0]) + ", slot 1 " + card_name(codes[1]));
    }
    out.push_back("# memory: " + std::to_string(memory_kb) + " Kbyte (slot bytes " +
                  hex_text(slot_config[0], "%02Xh") + ", " + hex_text(slot_config[1], "%02Xh") +
                  "); unit 0's cards hold " + std::to_string(cards_hold_kb(type0, type1)) + " Kbyte at most");
    // Cannot happen with one unit, because a size that is not plain then brings up the slot lines.
    if (!size_plain && !slots_shown) out.push_back("# size: not one that --set can give");
    if (!memory_mismatch.empty()) out.push_back("# " + memory_mismatch_line());
    return out;
}
