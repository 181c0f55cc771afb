/*
 * Records each presented screen and counts the calls made, so that a test can look at them
 * afterwards, and plays the terminal's changes of size.
 */
#include "platform/terminal/display_headless.h"

void HeadlessDisplay::present(const Cell* cells, int columns, int rows, int cursor_column, int cursor_row,
                              CursorShape shape) {
    cells_.assign(cells, cells + static_cast<size_t>(columns) * rows);
    shown_columns_ = columns;
    shown_rows_ = rows;
    cursor_column_ = cursor_column;
    cursor_row_ = cursor_row;
    shape_ = shape;
    ++presents_;
}

void HeadlessDisplay::suspend() {
    suspended_ = true;
    ++suspends_;
}

void HeadlessDisplay::resize(int columns, int rows) {
    terminal_columns_ = columns;
    terminal_rows_ = rows;
    ++resizes_;
    // Comes after the new size is stored, so that terminal_size() already reports it.
    video_terminal_changed();
}

void HeadlessDisplay::resume() { suspended_ = false; }

HeadlessDisplay* headless_start(bool monochrome) {
    auto display = std::make_unique<HeadlessDisplay>(monochrome);
    // Taken before the move, which leaves display null.
    HeadlessDisplay* view = display.get();
    display_set(std::move(display));
    return view;
}
