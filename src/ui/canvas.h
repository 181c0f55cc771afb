#pragma once
// Canvas is needed by value in control records and windows alike.
#include <cstdint>
#include <vector>

#include "platform/terminal/screen.h"

struct Canvas {
    int16_t width = 0;
    int16_t height = 0;
    std::vector<Cell> cells;  // width x height, row by row; empty when not allocated
    Cell& at(int x, int y) { return cells[static_cast<size_t>(y) * width + x]; }
};
