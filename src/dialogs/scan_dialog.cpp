/*
 * Scans the card memory and draws the outcome as a map of 8 rows by 32 columns, with a legend and
 * a summary below. memory_scan fills the map and two counts before the window is made; scan_texts
 * turns them into the summary lines. Each map entry is both the character drawn and the key to its
 * colour.
 */
#include "dialogs/scan_dialog.h"

#include <cstdint>

#include "hardware/cards.h"
#include "ui/control.h"
#include "ui/window.h"

namespace {

struct ScanColours {
    uint8_t rom;
    uint8_t ram;
    uint8_t none;
};

ScanColours scan_colours() {
    // In mono all three share one attribute, so there the marks differ only by their characters.
    if (mono_mode()) return {0x70, 0x70, 0x70};
    return {0x1F, 0x4F, 0x3F};
}

uint8_t mark_colour(const ScanColours& colours, uint8_t mark) {
    if (mark == SCAN_RAM) return colours.ram;
    if (mark == SCAN_ROM) return colours.rom;
    return colours.none;
}

}  // namespace

void scan_dialog() {
    ScanColours colours = scan_colours();
    uint8_t scan_map[SCAN_STEPS];
    uint16_t rom_steps = 0;
    uint16_t ram_repeat = 0;
    memory_scan(scan_map, rom_steps, ram_repeat);

    WindowPtr window = window_create({0, 0, 39, 18}, popup_style(FRAME_DOUBLE, SCHEME_DIALOG), " Memory Scan ");
    if (!window) return;
    Canvas& canvas = window->canvas;
    for (int row = 0; row < 8; ++row) canvas_fill_cells(canvas, 4, 4 + row, 32, ' ', colours.none);
    // The two heading lines are read downwards: the sixth column has 2 above 8, for 28.
    canvas_text(canvas, 4, 2, "00112233445566778899AABBCCDDEEFF", 0);
    canvas_text(canvas, 4, 3, "08080808080808080808080808080808", 0);
    for (int row = 0; row < 8; ++row) {
        char label[2] = {static_cast<char>('0' + row), 0};
        canvas_text(canvas, 3, 4 + row, label, 0);
    }
    // Steps run left to right, then down. Step 37 lands in the sixth column of the second row, at
    // cell 9, 5.
    for (int i = 0; i < SCAN_STEPS; ++i)
        canvas_fill_cells(canvas, 4 + i % 32, 4 + i / 32, 1, scan_map[i], mark_colour(colours, scan_map[i]));

    ScanTexts texts = scan_texts(scan_map, rom_steps, ram_repeat);
    // The small letter in each legend word is only a placeholder: the next call overwrites it with
    // the coloured mark, at column 6 here and at column 21 for ROM.
    canvas_text(canvas, 4, 13, "RAm:", 0);
    canvas_fill_cells(canvas, 6, 13, 1, SCAN_RAM, colours.ram);
    canvas_text(canvas, 21, 13, "rOM:", 0);
    canvas_fill_cells(canvas, 21, 13, 1, SCAN_ROM, colours.rom);
    canvas_text(canvas, 26, 13, texts.rom, 0);
    canvas_text(canvas, 9, 13, texts.ram, 0);
    // The address and bank lines are drawn only when the scan reported a repeat count.
    if (ram_repeat > 0) {
        canvas_text(canvas, 3, 14, "Addr:", 0);
        canvas_text(canvas, 9, 14, texts.addr, 0);
        canvas_text(canvas, 3, 15, texts.bank, 0);
    }
    PushButton* ok = button_create(27, 15, "   OK   ", 3, BUTTON_SHADOW, window.get());
    if (ok) button_focus(ok);

    window_open(window.get());
    window_activate(window.get());
    // The OK button is the only control, so whatever ends the loop is OK or Esc.
    dialog_run(window.get());
    window_destroy(window);
}
