/*
 * Builds, recolours and shows the one-row canvas above a list, whose last cell is kept for the
 * scroll indicator.
 */
#include "ui/label_row.h"

#include <algorithm>
#include <cstring>

#include "ui/control_paint.h"

uint8_t area_frame(Window* window, int x, int y, int width, int height) {
    if (!mono_mode()) return ' ';
    canvas_frame(window->canvas, x - 1, y - 1, width + 2, height + 2, FRAME_SINGLE, 0x07);
    // The fill continues the frame's top edge, on which the label row lies.
    return 0xC4;
}

void label_row_build(const Control& control, Canvas& row, uint8_t fill, uint8_t label_attr, uint8_t hot_attr,
                     uint8_t indicator_attr) {
    canvas_fill_cells(row, 0, 0, row.width, fill, label_attr);
    canvas_text_attr(row, 0, 0, label_attr, control.label, 0);
    if (control.hot_key >= 0 && control.hot_index < row.width)
        canvas_set_attr(row, control.hot_index, 0, 1, hot_attr, ATTR_FOREGROUND);
    canvas_set_attr(row, row.width - 1, 0, 1, indicator_attr, ATTR_WHOLE);
}

void label_row_paint(const Control& control, Canvas& row, uint8_t attr, uint8_t hot_attr) {
    // The length stops one short of the row, so a long label cannot recolour the indicator.
    int n = std::min<int>(static_cast<int>(std::strlen(control.label)), row.width - 1);
    if (n > 0) canvas_set_attr(row, 0, 0, n, attr, ATTR_WHOLE);
    // Follows the label's colour, which would otherwise cover the hot-key letter.
    if (control.hot_key >= 0) canvas_set_attr(row, control.hot_index, 0, 1, hot_attr, ATTR_FOREGROUND);
}

void label_row_draw(const Control& control, Canvas& row, bool scrolls, bool at_start, bool at_end) {
    uint8_t mark = 0xFE;
    // at_start is tested first and wins if both ends are reported.
    if (scrolls) mark = at_start ? 0x19 : at_end ? 0x18 : 0x12;
    cell_set_char(row, row.width - 1, 0, mark);
    control_put(control, row, 0, -1);
}
