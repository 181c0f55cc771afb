#pragma once
// The label row over a list box or grid list: the label with its hot-key
// letter, and in the last cell the indicator of what is scrolled out of view.
#include <cstdint>

#include "ui/canvas.h"
#include "ui/control.h"

// In monochrome mode, a single-line frame round the area of width x height
// cells at (x, y) of the window's canvas. Returns what a label row lying on
// the frame's top edge is filled with: the frame's line, or a space in colour.
uint8_t area_frame(Window* window, int x, int y, int width, int height);

// Fills the row with fill in label_attr and writes the control's label on it,
// the hot-key letter in hot_attr and the indicator cell in indicator_attr.
void label_row_build(const Control& control, Canvas& row, uint8_t fill, uint8_t label_attr, uint8_t hot_attr,
                     uint8_t indicator_attr);
// The label's cells (not the indicator) in attr, the hot-key letter in hot_attr.
void label_row_paint(const Control& control, Canvas& row, uint8_t attr, uint8_t hot_attr);
// Sets the indicator (a square when nothing is hidden, else an arrow down at
// the start, up at the end, both ways between) and puts the row on the screen
// above the control.
void label_row_draw(const Control& control, Canvas& row, bool scrolls, bool at_start, bool at_end);
