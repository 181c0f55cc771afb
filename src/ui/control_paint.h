#pragma once
// Small drawing helpers shared by the control families.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ui/canvas.h"
#include "ui/control.h"
#include "ui/window.h"

// Copies a canvas, or the first `columns` cells of its top row, to the screen at a 1-based position.
inline void canvas_to_screen(const Canvas& canvas, int left, int top, int columns = 0) {
    if (canvas.cells.empty()) return;
    int n = columns > 0 ? columns : canvas.width;
    if (n == canvas.width) {
        screen_put(left, top, left + n - 1, top + canvas.height - 1, canvas.cells.data());
    } else {
        screen_put(left, top, left + n - 1, top, canvas.cells.data());
    }
}

// A control family's palette takes the values of the display's mode whenever a control of the
// family is made: in a monochrome run the monochrome set replaces the colour set once and for all.
template <size_t N>
void palette_select(uint8_t (&live)[N], const uint8_t (&colour)[N], const uint8_t (&mono)[N]) {
    std::memcpy(live, mono_mode() ? mono : colour, N);
}

// Alt code of the label character at hot_index, or `none` when there is no such character.
inline int16_t label_hot_key(const char* label, int hot_index, int16_t none) {
    if (hot_index < 0 || hot_index >= static_cast<int>(std::strlen(label))) return none;
    int16_t code = hot_key_code(static_cast<char>(std::toupper(static_cast<unsigned char>(label[hot_index]))));
    return code < 0 ? none : code;
}

inline void cell_set_char(Canvas& canvas, int x, int y, uint8_t ch) {
    Cell& cell = canvas.at(x, y);
    cell = static_cast<Cell>((cell & 0xFF00) | ch);
}

inline void canvas_alloc(Canvas& canvas, int width, int height) {
    canvas.width = static_cast<int16_t>(width);
    canvas.height = static_cast<int16_t>(height);
    canvas.cells.assign(static_cast<size_t>(width) * height, 0x0720);
}

inline void copy_label(char (&dest)[CONTROL_LABEL], const char* text) {
    std::strncpy(dest, text ? text : "", sizeof dest - 1);
    dest[sizeof dest - 1] = 0;
}
