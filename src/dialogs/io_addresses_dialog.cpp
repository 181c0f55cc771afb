/*
 * Lets the user choose I/O bases for four units, tries them on the bench and stores them only when
 * the whole set works; an info box shows the setup in use. The dialog and bases_set both turn
 * their input into items, which are indexes into BASE_CHOICES, and meet in bases_accept. That
 * refuses duplicates, probes through a temporary BenchSetup, and then either restores the stored
 * table or stores the new one, waits and configures the units. Probing reconfigures the bench
 * itself, so each refusal after it has to go through table_restore.
 */
#include "dialogs/io_addresses_dialog.h"

#include <cstdio>
#include <string>

#include "dialogs/bench_settings.h"
#include "hardware/registers.h"
#include "platform/board/board.h"
#include "state/bench_setup.h"
#include "state/hex.h"
#include "state/settings.h"
#include "ui/control.h"
#include "ui/message_box.h"
#include "ui/options.h"
#include "ui/window.h"

// base_item computes the index from the address, so the four bases must stay in this order. The
// base 0 of "None" marks a unit that is not used.
const BaseChoice BASE_CHOICES[BASE_CHOICE_COUNT] = {
    {"300-30Fh", 0x300}, {"310-31Fh", 0x310}, {"320-32Fh", 0x320}, {"330-33Fh", 0x330}, {"None", 0},
};

namespace {

constexpr int UNITS = 4;
constexpr int16_t CONTROL_CANCEL = 0;
constexpr int16_t CONTROL_OK = 1;
constexpr int SETTLE_SECONDS = 5;

std::string hex(uint32_t value) {
    char text[9];
    u32_to_hex(value, text, 0);
    return text;
}

// A refused set gives the bench back the stored table and its window.
void table_restore(const WindowAddr& window) {
    bench_follow_settings();
    window_addr = window;
}

// Gives the index of the first option that is set, or BASE_NONE when none is.
int chosen_item(const OptionGroup* group) {
    for (int i = 0; i < group->count; ++i)
        if (option_group_get(group, i)) return i;
    return BASE_NONE;
}

// Two entries on one base would make one board count twice, each half of
// every transfer landing in the same memory.
bool bases_distinct(const int (&items)[UNITS]) {
    for (int u = 0; u < UNITS; ++u) {
        for (int v = u + 1; v < UNITS; ++v) {
            // "None" may repeat. With items {0, 2, 0, BASE_NONE}, units 0 and 2 both pick 0x300,
            // so the set is refused and these two are named.
            if (items[u] == BASE_NONE || items[u] != items[v]) continue;
            const std::string text = "Units " + std::to_string(u) + " and " + std::to_string(v) +
                                     " cannot share address " + hex(BASE_CHOICES[items[u]].base) + "h.";
            message_box(text.c_str(), nullptr, BUTTONS_OK);
            return false;
        }
    }
    return true;
}

// Sets and detects every chosen base in the bench's setup, leaving the stored
// table alone until the set is accepted; false (after saying why) when one
// did not answer.
bool bases_detect(const int (&items)[UNITS], BenchSetup& setup) {
    bool all = true;
    // Counted afresh: only units that answer at their chosen base are included.
    setup.unit_count = 0;
    for (int u = 0; u < UNITS; ++u) {
        const uint16_t base = BASE_CHOICES[items[u]].base;
        if (base == 0) {
            setup.io_base[u] = 0;
            continue;
        }
        const uint16_t old = setup.io_base[u];
        setup.io_base[u] = base;
        // The bench must know the new base before unit_detect can look for a board there.
        bench_configure(setup);
        if (unit_detect(u) != UNIT_ABSENT) {
            ++setup.unit_count;
            continue;
        }
        const std::string text = "Card NOT detected at address " + hex(base) + "h.";
        message_box(text.c_str(), nullptr, BUTTONS_OK);
        // The loop goes on after a miss, so every base without an answer gets its own message.
        setup.io_base[u] = old;
        all = false;
    }
    // Each probe was configured before its unit was counted, so the bench is set once more with
    // the final bases and count.
    bench_configure(setup);
    return all;
}

// The accepted set becomes the stored table, present units at the front in their order.
void table_store(const BenchSetup& setup) {
    int next = 0;
    // Cleared first, because bases move towards the front and would otherwise leave old entries
    // behind them. A setup of {0, 0x310, 0, 0x330} is stored as {0x310, 0x330, 0, 0} with a count
    // of 2.
    for (int u = 0; u < UNITS; ++u) io_base[u] = 0;
    for (uint16_t base : setup.io_base)
        if (base != 0) io_base[next++] = base;
    unit_count = setup.unit_count;
    bench_follow_settings();
}

// Whether the chosen set was accepted and brought up; window, when given, is
// the dialog, out of the way while the boards settle.
bool bases_accept(const int (&items)[UNITS], Window* window, bool size_reminder) {
    if (!bases_distinct(items)) return false;

    // Kept from before the probing, so that table_restore can put the window address back on a
    // refusal.
    const WindowAddr before = window_addr;
    BenchSetup setup = bench_setup_from_settings();
    if (!bases_detect(items, setup)) {
        table_restore(before);
        return false;
    }
    // Without a unit every board access would still go to unit 0.
    if (setup.unit_count == 0) {
        table_restore(before);
        message_box("Choose an I/O address for at least one unit.", nullptr, BUTTONS_OK);
        return false;
    }
    // Takes the count from the setup, since the stored unit_count still describes the old table
    // here.
    if (!units_window_common(setup.unit_count)) {
        table_restore(before);
        // The dialog is closed around the message and opened again, so the user can go on from the
        // same choices. Through bases_set there is no dialog and only the message appears.
        if (window) window_close(window);
        message_box("All units MUST have common", "UMB page address.", BUTTONS_OK);
        if (window) {
            window_open(window);
            window_activate(window);
        }
        return false;
    }

    if (window) window_close(window);
    // Stored before the units are configured, because packing the table can change a unit's
    // number.
    table_store(setup);
    wait_window(SETTLE_SECONDS, " Wait ");
    units_configure(SLOTS_DETECT);
    // Unit 0 may now be another board: it takes the levels the toggles show.
    out_lines_drive();
    if (size_reminder) message_box("Redefine 'Size' under 'Options' menu.", nullptr, BUTTONS_OK);
    return true;
}

bool bases_apply(Window* window, OptionGroup* const (&groups)[UNITS]) {
    int items[UNITS];
    for (int u = 0; u < UNITS; ++u) items[u] = chosen_item(groups[u]);
    return bases_accept(items, window, true);
}

}  // namespace

// Takes the same path as the dialog's OK, without a window to close and with the size reminder
// left to the caller.
bool bases_set(const uint16_t (&bases)[4], bool size_reminder) {
    int items[UNITS];
    for (int u = 0; u < UNITS; ++u) items[u] = base_item(bases[u]);
    return bases_accept(items, nullptr, size_reminder);
}

// Expects 0 or a base from BASE_CHOICES, as only bits 4 and 5 are looked at: 0x320 & 0x30 is 0x20,
// and shifted by 4 that is 2, the index of 0x320.
int base_item(uint16_t base) { return base == 0 ? BASE_NONE : (base & 0x30) >> 4; }

CommandResult io_addresses_dialog() {
    WindowPtr window = window_create({0, 0, 68, 12}, popup_style(FRAME_DOUBLE, SCHEME_DIALOG), " I/O Addresses ");
    if (!window) return CommandResult::Nothing;
    // Cancel is created before OK, which is the order CONTROL_CANCEL and CONTROL_OK stand for; the
    // option groups follow them.
    button_create(56, 9, " Cancel ", 1, BUTTON_SHADOW, window.get());
    PushButton* ok = button_create(45, 9, "   OK   ", 3, BUTTON_SHADOW, window.get());
    OptionGroup* groups[UNITS] = {};
    for (int u = 0; u < UNITS; ++u) {
        char title[] = "Unit 0 Base:";
        // Index 5 is the digit in "Unit 0 Base:", and also the hot key position given below.
        title[5] = static_cast<char>('0' + u);
        groups[u] = option_group_create({.x = 3 + 16 * u,
                                         .y = 2,
                                         .width = 14,
                                         .height = 5,
                                         .capacity = BASE_CHOICE_COUNT,
                                         .exclusive = 1,
                                         .title = title,
                                         .hot_index = 5},
                                        window.get());
        if (!groups[u]) return CommandResult::Nothing;
        for (int i = 0; i < BASE_CHOICE_COUNT; ++i)
            option_group_add({.x = 1, .y = i, .label = BASE_CHOICES[i].text, .style = RADIO_STYLE}, groups[u]);
        const int current = base_item(io_base[u]);
        option_group_set(groups[u], current, 1);
        option_group_focus_item(groups[u], current);
    }
    if (ok) button_focus(ok);
    window_open(window.get());
    window_activate(window.get());

    for (;;) {
        const DialogResult r = dialog_run(window.get());
        if (r.control < 0 || r.control == CONTROL_CANCEL) return CommandResult::Nothing;
        if (r.control != CONTROL_OK) continue;
        // A refused set keeps the loop running with the dialog still open; only an accepted one
        // returns Done.
        if (bases_apply(window.get(), groups)) return CommandResult::Done;
    }
}

void info_box() {
    const int n = unit_count;
    uint8_t codes[2] = {};
    const int c = cards_detect(0, codes);
    // "NONE" takes a line as well, so the card part has at least one row. The lines below and the
    // window's height build on n and rows: two units without a card give a height of 16 and the
    // button at row 13.
    const int rows = c == 0 ? 1 : c;
    WindowPtr window = window_create({0, 0, 42, n + rows + 13}, popup_style(FRAME_DOUBLE, SCHEME_MESSAGE), " Info ");
    if (!window) return;
    Canvas& canvas = window->canvas;

    std::string units = std::to_string(n) + " emulator" + (n > 1 ? "s" : "");
    canvas_text(canvas, 7, 2, "Unit(s):", 0);
    canvas_text(canvas, 16, 2, units.c_str(), 0);
    canvas_text(canvas, 3, 4, "I/O Address:", 0);
    for (int u = 0; u < n && u < UNITS; ++u) {
        const std::string line =
            "Unit " + std::to_string(u) + " at " + hex(io_base[u]) + "-" + hex(io_base[u] + 15u) + "h";
        canvas_text(canvas, 16, 4 + u, line.c_str(), 0);
    }
    canvas_text(canvas, 3, 5 + n, "UMB Address:", 0);
    canvas_text(canvas, 16, 5 + n, window_addr.segment == WINDOW_SEGMENT_LOW ? "D400-D7FF" : "DC00-DFFF", 0);

    canvas_text(canvas, 3, 7 + n, "Memory Card:", 0);
    if (c == 0) canvas_text(canvas, 16, 7 + n, "NONE", 0);
    // One line per slot that holds a card, named by its own slot number.
    int line = 0;
    for (int slot = 0; slot < 2; ++slot) {
        if (codes[slot] == 0) continue;
        // The tens of the code choose the text: 4 to 7 show as 2MEG in group 2, smaller values
        // show as themselves in group 1, and from 8 on the group is '-'. A code of 20 gives "2MEG
        // (Grp.1)", and 45 gives "2MEG (Grp.2)".
        const int q = codes[slot] / 10;
        const int digit = (q >= 4 && q < 8) ? 2 : q;
        const char group = (q >= 4 && q < 8) ? '2' : q >= 8 ? '-' : '1';
        char text[32];
        std::snprintf(text, sizeof text, "%dMEG (Grp.%c) in slot %d", digit, group, slot);
        // line advances only for a slot with a card, so a card in slot 1 alone still appears on
        // the first row.
        canvas_text(canvas, 16, 7 + n + line++, text, 0);
    }

    canvas_text(canvas, 9, 8 + n + rows, "Other:", 0);
    canvas_text(canvas, 16, 8 + n + rows, slot_map().doubler == 1 ? "Slot Doubler" : "...", 0);

    PushButton* ok = button_create(17, n + rows + 10, "   OK   ", 3, BUTTON_SHADOW, window.get());
    if (ok) button_focus(ok);
    window_open(window.get());
    window_activate(window.get());
    // OK is the only control: whatever ends the loop closes the box.
    dialog_run(window.get());
}
