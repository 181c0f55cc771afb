/*
 * Lets the user choose memory size, data width and ROM or RAM mode, and turns the choice into
 * memory_kb, slot_config and slot_rom. A plain size is rounded by unit_size, split by slots_for
 * and checked by size_fits. List entries go through advanced_slots_apply, which puts the old slot
 * bytes back on refusal. New values must be stored before config_apply, which adds the mode bits
 * and configures the units. While Advanced Setup is open, slot1_list, card_combination and
 * slot1_list_filled tie the Slot 1 list to the Slot 0 entry.
 */
#include "dialogs/size_dialog.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "dialogs/bench_settings.h"
#include "hardware/cards.h"
#include "hardware/registers.h"
#include "state/settings.h"
#include "ui/control.h"
#include "ui/edit_field.h"
#include "ui/list_box.h"
#include "ui/message_box.h"
#include "ui/options.h"
#include "ui/window.h"

// Entry k above 0 stands for 1 << k Kbyte, so entry 11 is 2048 Kbyte. The slot arithmetic below
// relies on this order and on None being entry 0.
const char SIZE_LIST[SIZE_LIST_COUNT][SIZE_LIST_TEXT] = {
    "None      ", "   2 Kbyte", "   4 Kbyte", "   8 Kbyte", "  16 Kbyte", "  32 Kbyte", "  64 Kbyte",
    " 128 Kbyte", " 256 Kbyte", " 512 Kbyte", "1024 Kbyte", "2048 Kbyte", "4096 Kbyte", "8192 Kbyte",
};

// Sum from combination_of for the fitted cards; slot0_key looks up its rule by it.
int16_t card_combination;
// 1 while the Slot 1 list has entries. Kept by list_fill, so that slot0_key can tell whether a
// refill is due.
int16_t slot1_list_filled;

namespace {

constexpr uint32_t UNIT_MAX_KB = 8192;
constexpr uint32_t SLOT0_SHARE_KB = 2048;
constexpr uint32_t MULTI_UNIT_MIN_KB = 16;
constexpr int FIELD_DIGITS = 6;

// Size dialog controls, in creation order.
constexpr int16_t SIZE_CANCEL = 1;
constexpr int16_t SIZE_ADVANCED = 2;

// Advanced Setup controls, in creation order.
constexpr int16_t ADVANCED_OK = 0;
constexpr int16_t ADVANCED_CANCEL = 1;

// The order in which two_choices adds the items; for a mode group the first is ROM and the second
// RAM.
constexpr int ITEM_FIRST = 0;
constexpr int ITEM_SECOND = 1;

// The Slot 1 list of the open Advanced Setup, for the Slot 0 key handler.
ListBox* slot1_list = nullptr;

// A two-item radio group: the title row at (x, y) over a width x height box,
// the first item at (1, 0) of the box and the second at (second_x, second_y).
struct TwoChoices {
    int x = 0, y = 0;
    int width = 0, height = 0;
    const char* title = "";
    const char* first = "";
    const char* second = "";
    int second_x = 0, second_y = 0;
    int chosen = ITEM_FIRST;  // the item set and focused
};

OptionGroup* two_choices(const TwoChoices& c, Window* window) {
    OptionGroup* group = option_group_create({.x = c.x,
                                              .y = c.y,
                                              .width = c.width,
                                              .height = c.height,
                                              .capacity = 2,
                                              .exclusive = 1,
                                              .title = c.title,
                                              .hot_index = 0},
                                             window);
    if (!group) return nullptr;
    option_group_add({.x = 1, .y = 0, .label = c.first, .style = RADIO_STYLE}, group);
    option_group_add({.x = c.second_x, .y = c.second_y, .label = c.second, .style = RADIO_STYLE}, group);
    // Setting marks the button and focusing moves the group's cursor there; both use the same item
    // so that they agree.
    option_group_set(group, c.chosen, 1);
    option_group_focus_item(group, c.chosen);
    return group;
}

// A slot's ROM/RAM choice, RAM set unless the slot is in ROM mode.
OptionGroup* mode_choice(Rect at, int second_x, int second_y, int slot, Window* window) {
    return two_choices({.x = at.x,
                        .y = at.y,
                        .width = at.width,
                        .height = at.height,
                        .title = "Mode:",
                        .first = "ROM",
                        .second = "RAM",
                        .second_x = second_x,
                        .second_y = second_y,
                        .chosen = slot_rom[slot] != 1 ? ITEM_SECOND : ITEM_FIRST},
                       window);
}

void dialog_show(Window* window) {
    window_open(window);
    window_activate(window);
}

// An empty list or one without a cursor counts as entry 0, None, so callers can use the result as
// an entry without a check.
int list_selection(const ListBox* list) { return list->count > 0 && list->row >= 0 ? list->top + list->row : 0; }

void list_fill(ListBox* list, int count) {
    list_box_set_items(list, count, SIZE_LIST_TEXT, 0, SIZE_LIST);
    slot1_list_filled = count > 0 ? 1 : 0;
}

const char* card_text(uint8_t code) {
    switch (card_type(code)) {
    case CARD_TYPE_PXC: return "Type: PXC card";
    case CARD_TYPE_PXB: return "Type: PXB card";
    case CARD_TYPE_PXA: return "Type: PXA card";
    default: return "Type: NONE";
    }
}

// The Slot 0 list's entries and the entry that the current slot 0 byte stands for.
int slot0_entries(uint8_t type) {
    if (type == CARD_TYPE_NONE) return 0;
    return type == CARD_TYPE_PXC ? SIZE_LIST_8192 : SIZE_LIST_2048;
}

// Undoes the coding of advanced_apply. Small codes are entry - 1; the high ones are the mirrored
// codes used when slot 1 is on too. With a PXC card, code 13 gives 25 - 13 = entry 12, 4096 Kbyte.
// With the others, code 11 gives 22 - 11 = entry 11, and code 14 gives 25 - 14 = entry 11 as well,
// both 2048 Kbyte.
int slot0_entry(uint8_t type) {
    const int v = slot_config[0] & SLOT_SIZE_MASK;
    if (type == CARD_TYPE_PXC) return v < 13 ? v + 1 : 25 - v;
    if (v < 11) return v + 1;
    return v <= 13 ? 22 - v : 25 - v;
}

// The Slot 1 list's entries the dialog opens with, for this slot 0 byte and the cards.
int slot1_entries(uint8_t type0, uint8_t type1, uint8_t slot0) {
    // The flag bits are masked off, since the limits below compare size codes. The first line that
    // matches decides, so their order matters.
    const int w = slot0 & SLOT_SIZE_MASK;
    if (type1 == CARD_TYPE_NONE) return 0;
    if (type1 == CARD_TYPE_PXC) return w > 8 ? SIZE_LIST_4096 : 0;
    if (type0 == CARD_TYPE_PXC && w > 8 && w != 12) return SIZE_LIST_2048;
    if (type1 == CARD_TYPE_PXA && w > 7) return SIZE_LIST_2048;
    return w > 13 ? SIZE_LIST_2048 : 0;
}

int16_t combination_of(uint8_t type0, uint8_t type1) {
    static constexpr int16_t SLOT0[4] = {0, 1, 1, 5};
    static constexpr int16_t SLOT1[4] = {0, 1, 3, 5};
    // Types index the tables and must be 0 to 3. Some sums are ambiguous, such as 6 from 1 + 5 or
    // 5 + 1, but the sums used in SLOT_RULES, 2, 4, 8 and 10, each come from a single pair of
    // weights.
    return static_cast<int16_t>(SLOT0[type0] + SLOT1[type1]);
}

// Which Slot 0 entries let slot 1 be used, and how many entries slot 1 then offers.
struct SlotRule {
    int16_t combination;
    int first;
    int last;
    int entries;
};
// first and last are inclusive Slot 0 entries. SIZE_LIST_COUNT as last lies past the final entry
// and so sets no upper limit, while 10 to 12 admits 1024 to 4096 Kbyte and shuts slot 1 off at
// 8192.
constexpr SlotRule SLOT_RULES[] = {
    {2, 9, SIZE_LIST_COUNT, SIZE_LIST_2048},
    {4, 10, SIZE_LIST_COUNT, SIZE_LIST_2048},
    {8, 10, 12, SIZE_LIST_2048},
    {10, 10, 12, SIZE_LIST_4096},
};

int16_t slot0_key(ListBox* list, int16_t ascii, int16_t scan) {
    // The list handles the key first, so that the selection read below is the new one.
    const int16_t result = list_box_key(list, ascii, scan);
    // Null except while Advanced Setup runs its dialog, so there is no Slot 1 list to adjust at
    // other times.
    if (!slot1_list) return result;
    const int c = list_selection(list);
    for (const SlotRule& rule : SLOT_RULES) {
        if (rule.combination != card_combination) continue;
        const bool wanted = c >= rule.first && c <= rule.last;
        // Refills only when the list has to change between empty and filled. Moving among Slot 0
        // entries on the same side of the rule leaves the Slot 1 list alone. Without a rule for
        // the combination it stays as it was opened.
        if (wanted == (slot1_list_filled != 0)) break;
        list_fill(slot1_list, wanted ? rule.entries : 0);
        list_box_show_from(slot1_list, 0);
        break;
    }
    return result;
}

// Slot bytes and total from the two lists, as the OK of Advanced Setup sets them.
uint16_t advanced_apply(int k0, int k1, uint8_t type1) {
    uint32_t total = 0;
    if (k1 > 0) {
        slot_config[1] = static_cast<uint8_t>(k1 - 1);
        total = 1u << k1;
    } else {
        slot_config[1] = SLOT_OFF;
    }
    if (k0 > 0) {
        if (slot_config[1] == SLOT_OFF) {
            slot_config[0] = static_cast<uint8_t>(k0 - 1);
            total = 1u << k0;
        } else if (type1 == CARD_TYPE_PXA) {
            // With both slots on, slot 0 takes a mirrored code and the total grows by the whole
            // region below slot 1, not by slot 0's own size. Entries 11 and 11 give slot 1 code
            // 10, slot 0 code 22 - 11 = 11 and 2048 + 2048 = 4096 Kbyte.
            slot_config[0] = static_cast<uint8_t>(22 - k0);
            total += 2048;
        } else {
            // The same with a 4096 Kbyte region: entry 12 in slot 0 and 11 in slot 1 give codes 13
            // and 10 and 6144 Kbyte.
            slot_config[0] = static_cast<uint8_t>(25 - k0);
            total += 4096;
        }
    } else {
        slot_config[0] = SLOT_OFF;
    }
    return static_cast<uint16_t>(total);
}

// The size per unit the field asks for: the next power of two from 2 KB, at
// most 8192 KB, at least 16 KB with several units. 0 for 0 or an empty field.
uint32_t unit_size(uint32_t v) {
    if (v == 0) return 0;
    uint32_t s = 2;
    while (s < v && s < UNIT_MAX_KB) s *= 2;
    if (unit_count > 1 && s < MULTI_UNIT_MIN_KB) s = MULTI_UNIT_MIN_KB;
    return s;
}

std::string initial_size() {
    const unsigned n = unit_count;
    // The zero test comes first because the others divide by n. A total that does not split
    // evenly, or gives several units less than 16 Kbyte each, is replaced by 16.
    if (n == 0 || memory_kb % n != 0 || (n > 1 && memory_kb / n < MULTI_UNIT_MIN_KB)) return "16";
    return std::to_string(memory_kb / n);
}

struct SlotBytes {
    uint8_t slot0;
    uint8_t slot1;
};

SlotBytes slots_for(uint32_t s) {
    // Past 2048 Kbyte a slot 0 card with a code below CARD_PXC needs slot 1 for the rest, while
    // slot 0 keeps the code of the full size. 4096 Kbyte gives codes 11 and 10, the same pair
    // advanced_apply makes from entries 11 and 11 with a PXA card in slot 1.
    return {size_code(s), (s > SLOT0_SHARE_KB && card_codes[0] < CARD_PXC) ? size_code(s - SLOT0_SHARE_KB) : SLOT_OFF};
}

void size_apply(uint32_t total, bool rom) {
    memory_kb = static_cast<uint16_t>(total);
    // The slot bytes describe a single unit, whereas memory_kb holds the sum over the units.
    const SlotBytes bytes = slots_for(total / unit_count);
    slot_config[0] = bytes.slot0;
    slot_config[1] = bytes.slot1;
    slot_rom[0] = slot_rom[1] = rom ? 1 : 0;
}

// A size per unit that unit 0's cards cannot give is refused, so the settings
// never claim memory the boards lack.
bool size_fits(uint32_t s) {
    const uint8_t type0 = card_type(card_codes[0]);
    const uint8_t type1 = card_type(card_codes[1]);
    const SlotBytes bytes = slots_for(s);
    // The bytes are worked out as size_apply would store them and turned back into a size, so
    // nothing is written until the cards are known to give it.
    if (slots_give_kb(type0, type1, bytes.slot0, bytes.slot1) == s) return true;
    const std::string first = std::to_string(s) + " Kbyte does not fit the memory cards.";
    const std::string second = "They hold " + std::to_string(cards_hold_kb(type0, type1)) + " Kbyte at most.";
    message_box(first.c_str(), second.c_str(), BUTTONS_OK);
    return false;
}

// Advanced Setup's slot bytes must give the total they claim: slot 0 fills
// the region below slot 1, or the memory there repeats.
bool advanced_fits(uint16_t total, uint8_t type0, uint8_t type1) {
    // Reads the slot bytes from slot_config, so advanced_apply must have stored them already. The
    // branches below only pick the message that suits the refusal.
    if (total > 0 && slots_give_kb(type0, type1, slot_config[0], slot_config[1]) == total) return true;
    if (total == 0) {
        message_box("No memory set in either slot.", nullptr, BUTTONS_OK);
    } else if (slot_config[0] != SLOT_OFF && slot_config[1] != SLOT_OFF) {
        const std::string second =
            "With slot 1 in use, slot 0 must fill " + std::to_string(type1 == CARD_TYPE_PXA ? 2048 : 4096) + " Kbyte.";
        message_box("This setup shows some memory twice.", second.c_str(), BUTTONS_OK);
    } else {
        message_box((std::to_string(total) + " Kbyte does not fit the memory cards.").c_str(), nullptr, BUTTONS_OK);
    }
    return false;
}

// The Slot 0 entry the dialog opens on: none selected leaves the first.
int slot0_opening(uint8_t type0) {
    const int k = slot0_entry(type0);
    // An entry beyond the list, as after a change to a smaller card, falls back to 0.
    return slot_config[0] != SLOT_OFF && k >= 0 && k < slot0_entries(type0) ? k : 0;
}

// How many entries the Slot 1 list can show with slot 0 at entry k0: as the
// rules refill it once slot 0 is moved, or as the dialog opened on these
// bytes. An empty slot 0 also gets the list a dialog opened on one shows, so
// a set-up with slot 0 empty can be brought to another bench.
int slot1_offered(int k0, uint8_t type0, uint8_t type1) {
    const int16_t combination = combination_of(type0, type1);
    const int opened = slot1_entries(type0, type1, slot_config[0]);
    bool ruled = false;
    int count = 0;
    for (const SlotRule& rule : SLOT_RULES) {
        if (rule.combination != combination) continue;
        ruled = true;
        if (k0 >= rule.first && k0 <= rule.last) count = rule.entries;
    }
    // The entry the dialog opens on has the opening list until slot 0 is moved, and without a rule
    // that list never changes. The larger count wins, so whatever either way of reaching k0 shows
    // is accepted.
    if (!ruled || k0 == slot0_opening(type0)) count = std::max(count, opened);
    if (k0 == 0) count = std::max(count, slot1_entries(type0, type1, SLOT_OFF));
    return count;
}

std::string entry_text(int k) { return k == 0 ? "None" : std::to_string(1u << k) + " Kbyte"; }

// The entries a list of count shows, for a refusal.
std::string list_text(int count) {
    if (count <= 1) return "It offers None.";
    // The count includes None, so the last size is entry count - 1: a count of 12 reads "2 to 2048
    // Kbyte".
    return "It offers None, 2 to " + entry_text(count - 1) + ".";
}

}  // namespace

// Counts the bits of size_kb / 2 - 1: 2 Kbyte gives 0, 64 gives 31 and so 5, 2048 gives 1023 and
// so 10. In between it rounds up, 6 giving the code of 8. size_kb must be at least 2, because 0
// wraps around and gives 32.
uint8_t size_code(uint32_t size_kb) {
    uint8_t code = 0;
    for (uint32_t v = size_kb / 2 - 1; v != 0; v >>= 1) ++code;
    return code;
}

// Returns the accepted total in Kbyte, or 0 when cancelled or when a needed part could not be
// created. It stores the slot bytes and modes, but leaves memory_kb and config_apply to the
// caller.
uint16_t advanced_setup_dialog() {
    const uint8_t type0 = card_type(card_codes[0]);
    const uint8_t type1 = card_type(card_codes[1]);
    WindowPtr window = window_create({0, 0, 43, 20}, popup_style(FRAME_DOUBLE, SCHEME_DIALOG), " Advanced Setup ");
    if (!window) return 0;
    PushButton* ok = button_create(16, 17, "    OK    ", 4, BUTTON_SHADOW, window.get());
    button_create(29, 17, "  Cancel  ", 2, BUTTON_SHADOW, window.get());
    ListBox* slot0 = list_box_create({.x = 3,
                                      .y = 3,
                                      .width = 17,
                                      .height = 8,
                                      .record_size = SIZE_LIST_TEXT,
                                      .records = SIZE_LIST,
                                      .label = "Slot 0:",
                                      .hot_index = 5,
                                      .key = slot0_key},
                                     window.get());
    ListBox* slot1 = list_box_create({.x = 23,
                                      .y = 3,
                                      .width = 17,
                                      .height = 8,
                                      .record_size = SIZE_LIST_TEXT,
                                      .records = SIZE_LIST,
                                      .label = "Slot 1:",
                                      .hot_index = 5},
                                     window.get());
    if (!slot0 || !slot1) return 0;

    card_combination = combination_of(type0, CARD_TYPE_NONE);
    list_box_set_items(slot0, slot0_entries(type0), SIZE_LIST_TEXT, 0, SIZE_LIST);
    list_box_select(slot0, slot0_opening(type0));
    card_combination = combination_of(type0, type1);
    list_fill(slot1, slot1_entries(type0, type1, slot_config[0]));
    // An empty list has nothing to select. Slot 1 codes are always entry - 1, so adding 1 gives
    // the entry, with None for a slot that is off.
    if (slot1_list_filled)
        list_box_select(slot1, slot_config[1] == SLOT_OFF ? 0 : (slot_config[1] & SLOT_SIZE_MASK) + 1);

    OptionGroup* mode0 = mode_choice({3, 12, 17, 1}, 9, 0, 0, window.get());
    OptionGroup* mode1 = mode_choice({23, 12, 17, 1}, 9, 0, 1, window.get());
    if (!mode0 || !mode1) return 0;
    canvas_text(window->canvas, 3, 15, card_text(card_codes[0]), 0);
    canvas_text(window->canvas, 23, 15, card_text(card_codes[1]), 0);

    if (ok) button_focus(ok);
    // Set once both lists are filled, so slot0_key leaves Slot 1 alone during the set-up above.
    slot1_list = slot1;
    dialog_show(window.get());
    list_box_show_from(slot0, slot0->top);
    list_box_show_from(slot1, slot1->top);

    uint16_t total = 0;
    for (;;) {
        const DialogResult r = dialog_run(window.get());
        if (r.control < 0 || r.control == ADVANCED_CANCEL) break;
        if (r.control != ADVANCED_OK) continue;
        total = advanced_slots_apply(list_selection(slot0), list_selection(slot1));
        // A refusal has shown its message and restored the slot bytes, so the dialog simply goes
        // on. total is still 0 then, which is also what Cancel returns.
        if (total == 0) continue;
        // The modes are stored only after the sizes were accepted, so Cancel leaves them
        // unchanged.
        slot_rom[0] = option_group_get(mode0, ITEM_FIRST) ? 1 : 0;
        slot_rom[1] = option_group_get(mode1, ITEM_FIRST) ? 1 : 0;
        break;
    }
    // Cleared before the window goes, so that slot0_key cannot reach a list that no longer exists.
    slot1_list = nullptr;
    return total;
}

// The bits are only added, so a repeat with the same modes changes nothing. Going from ROM to RAM
// needs slot bytes written afresh or cleared beforehand. A slot that is off is skipped, since
// extra bits would spoil the SLOT_OFF mark. The bytes must be complete before units_configure
// runs.
void config_apply() {
    if (slot_config[0] != SLOT_OFF && slot_rom[0] == 1) slot_config[0] |= SLOT_WRITE_PROTECT;
    if (slot_config[1] != SLOT_OFF) {
        if (card_type(card_codes[1]) != CARD_TYPE_PXB) slot_config[1] |= SLOT_FLAG5;
        if (slot_rom[1] == 1) slot_config[1] |= SLOT_WRITE_PROTECT;
    }
    bench_follow_settings();
    units_configure(SLOTS_AS_DETECTED);
}

uint16_t size_dialog() {
    if (cards_check() != CARDS_ALLOWED) return 0;
    WindowPtr window = window_create({0, 0, 30, 13}, popup_style(FRAME_DOUBLE, SCHEME_DIALOG), " Size ");
    if (!window) return 0;
    PushButton* ok = button_create(3, 8, "    OK    ", 4, BUTTON_SHADOW, window.get());
    button_create(16, 8, "  Cancel  ", 2, BUTTON_SHADOW, window.get());
    PushButton* advanced = button_create(8, 10, " Advanced... ", 1, BUTTON_SHADOW, window.get());
    // The slot lists describe one unit, so Advanced Setup is closed to several.
    if (advanced && unit_count > 1) button_disable(advanced);
    EditField* field = edit_field_create({.x = 9,
                                          .y = 2,
                                          .width = FIELD_DIGITS,
                                          .label = "Size:",
                                          .hot_index = 0,
                                          .label_mode = LABEL_LEFT,
                                          .max_length = FIELD_DIGITS + 1,
                                          .filter = decimal_digit_filter},
                                         window.get());
    if (!field) return 0;
    edit_field_set_text(field, initial_size().c_str());
    std::string times = "Kbyte (x" + std::to_string(unit_count) + ")";
    canvas_text(window->canvas, 16, 2, times.c_str(), 0);
    OptionGroup* width = two_choices({.x = 3,
                                      .y = 4,
                                      .width = 12,
                                      .height = 2,
                                      .title = "Data Width:",
                                      .first = "8 Bit",
                                      .second = "16 Bit",
                                      .second_x = 1,
                                      .second_y = 1,
                                      .chosen = data_width != 8 ? ITEM_SECOND : ITEM_FIRST},
                                     window.get());
    // One choice serves both slots here; it opens on slot 0's mode and size_apply writes it to
    // both.
    OptionGroup* mode = mode_choice({17, 4, 10, 2}, 1, 1, 0, window.get());
    if (!width || !mode) return 0;
    if (ok) button_focus(ok);
    dialog_show(window.get());

    // The groups keep Enter for themselves, so a button or the field ends the loop.
    const DialogResult r = dialog_run(window.get());
    if (r.control < 0 || r.control == SIZE_CANCEL) return 0;

    const bool wide = option_group_get(width, ITEM_SECOND) != 0;
    char text[FIELD_DIGITS + 1] = {};
    edit_field_get_text(field, text);
    const uint32_t size_field = static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
    // Anything but Cancel and Advanced counts as OK, including Enter in the size field.
    if (r.control != SIZE_ADVANCED) return size_settings_apply(size_field, wide, option_group_get(mode, ITEM_FIRST) != 0);

    // The width is taken over before Advanced Setup opens and stays even if that is cancelled.
    data_width_apply(wide);
    window_close(window.get());
    const uint16_t result = advanced_setup_dialog();
    // A cancelled Advanced Setup returns 0, and the old memory size is kept.
    if (result > 0) memory_kb = result;
    config_apply();
    return result;
}

void data_width_apply(bool wide) {
    data_width = wide ? 16 : 8;
    bench_follow_settings();
    // Sets four units at most, however large unit_count is.
    for (int u = 0; u < unit_count && u < 4; ++u) set_data_width(wide ? BUS_16_BIT : BUS_8_BIT, u);
}

uint16_t size_settings_apply(uint32_t size_field, bool wide, bool rom) {
    data_width_apply(wide);
    const uint32_t total = unit_size(size_field) * unit_count;
    uint16_t result = 0;
    // The total is tested first: it is 0 for an empty field, and also with no units, where the
    // division would fail. On refusal size and slot bytes stay as they were, but the new width
    // holds and config_apply still runs.
    if (total > 0 && size_fits(total / unit_count)) {
        size_apply(total, rom);
        result = static_cast<uint16_t>(total);
    }
    config_apply();
    return result;
}

uint32_t size_field_current() { return static_cast<uint32_t>(std::strtoul(initial_size().c_str(), nullptr, 10)); }

bool slot_modes_apply(bool rom0, bool rom1) {
    if (unit_count > 1) {
        message_box("Slot modes are set in Advanced Setup,", "which takes a single unit.", BUTTONS_OK);
        return false;
    }
    slot_rom[0] = rom0 ? 1 : 0;
    slot_rom[1] = rom1 ? 1 : 0;
    // The mode bits are set again from the modes.
    for (uint8_t& slot : slot_config)
        if (slot != SLOT_OFF) slot &= static_cast<uint8_t>(~(SLOT_WRITE_PROTECT | SLOT_FLAG5));
    config_apply();
    return true;
}

uint16_t advanced_slots_apply(int k0, int k1) {
    const uint8_t type0 = card_type(card_codes[0]);
    const uint8_t type1 = card_type(card_codes[1]);
    // advanced_apply overwrites both bytes before the check can run, so the old ones are kept for
    // a refusal.
    const uint8_t kept[2] = {slot_config[0], slot_config[1]};
    const uint16_t total = advanced_apply(k0, k1, type1);
    if (advanced_fits(total, type0, type1)) return total;
    slot_config[0] = kept[0];
    slot_config[1] = kept[1];
    return 0;
}

SlotEntries advanced_entries() {
    const uint8_t type0 = card_type(card_codes[0]);
    const uint8_t type1 = card_type(card_codes[1]);
    const int k1 = slot_config[1] == SLOT_OFF ? 0 : (slot_config[1] & SLOT_SIZE_MASK) + 1;
    // A stored slot 1 size that the opening list does not show is reported as None, entry 0.
    return {slot0_opening(type0), k1 < slot1_entries(type0, type1, slot_config[0]) ? k1 : 0};
}

// Sets the sizes without the dialog but under its rules. A negative entry means not given. Slot 0
// is settled first, because the entries slot 1 may take depend on it.
bool slot_sizes_apply(int k0, int k1) {
    if (unit_count > 1) {
        message_box("Slot sizes are set in Advanced Setup,", "which takes a single unit.", BUTTONS_OK);
        return false;
    }
    if (cards_check() != CARDS_ALLOWED) return false;
    const uint8_t type0 = card_type(card_codes[0]);
    const uint8_t type1 = card_type(card_codes[1]);
    const SlotEntries opening = advanced_entries();
    if (k0 < 0) k0 = opening.slot0;
    const int count0 = slot0_entries(type0);
    // None passes even when the list is empty, so a slot without a card can still be given as 0.
    if (k0 > 0 && k0 >= count0) {
        const std::string first = "The Slot 0 list has no " + entry_text(k0) + ".";
        message_box(first.c_str(), list_text(count0).c_str(), BUTTONS_OK);
        return false;
    }
    const int count1 = slot1_offered(k0, type0, type1);
    // Slot 1 not given keeps its entry while the list still shows it, as in the dialog.
    if (k1 < 0) k1 = opening.slot1 < count1 ? opening.slot1 : 0;
    if (k1 > 0 && k1 >= count1) {
        const std::string first = "With slot 0 at " + entry_text(k0) + ", the Slot 1 list has no " + entry_text(k1) + ".";
        message_box(first.c_str(), list_text(count1).c_str(), BUTTONS_OK);
        return false;
    }
    const uint16_t total = advanced_slots_apply(k0, k1);
    // The refusal message has been shown and the slot bytes restored, so memory_kb and the units
    // stay untouched.
    if (total == 0) return false;
    // The dialog's mode choices, left as they open.
    for (int16_t& rom : slot_rom) rom = rom == 1 ? 1 : 0;
    memory_kb = total;
    config_apply();
    return true;
}

// True when the slot bytes are those a plain size of unit_kb would give. Both slots must agree on
// being off before the codes are compared, and the mask leaves the mode bits out, so ROM and RAM
// set-ups of one size both match.
bool slots_from_size(uint32_t unit_kb) {
    const SlotBytes bytes = slots_for(unit_kb);
    const uint8_t sizes[2] = {bytes.slot0, bytes.slot1};
    for (int i = 0; i < 2; ++i) {
        const bool off = sizes[i] == SLOT_OFF;
        if (off != (slot_config[i] == SLOT_OFF)) return false;
        if (!off && (slot_config[i] & SLOT_SIZE_MASK) != sizes[i]) return false;
    }
    return true;
}
