#pragma once
// A display that only remembers what it was shown: the backend of tests.
#include <vector>

#include "platform/terminal/screen.h"

class HeadlessDisplay : public Display {
public:
    // Room for the tallest screen from the start, as the screen keeps it.
    explicit HeadlessDisplay(bool monochrome = false) : monochrome_(monochrome) {
        cells_.reserve(80 * SCREEN_MAX_ROWS);
    }

    void present(const Cell* cells, int columns, int rows, int cursor_column, int cursor_row,
                 CursorShape shape) override;
    bool monochrome() const override { return monochrome_; }
    void beep() override { ++beeps_; }
    void suspend() override;
    void resume() override;
    void terminal_size(int& columns, int& rows) const override {
        columns = terminal_columns_;
        rows = terminal_rows_;
    }
    void mouse_reporting(bool on) override { mouse_ = on; }

    // What the last present() showed.
    const std::vector<Cell>& cells() const { return cells_; }
    int cursor_column() const { return cursor_column_; }
    int cursor_row() const { return cursor_row_; }
    CursorShape cursor_shape() const { return shape_; }
    int presents() const { return presents_; }
    int beeps() const { return beeps_; }
    int suspends() const { return suspends_; }
    bool suspended() const { return suspended_; }
    // Mouse reports asked for (a real terminal sends none while suspended).
    bool mouse_reporting() const { return mouse_; }

    // The terminal's size as the terminal backend takes it after SIGWINCH
    // (80 x 25 until changed), followed as there: a screen that follows the
    // terminal is laid out again and presented at once. A screen larger than
    // the terminal is not shown.
    void resize(int columns, int rows);
    int terminal_columns() const { return terminal_columns_; }
    int terminal_rows() const { return terminal_rows_; }
    // The last screen presented does not fit the terminal.
    bool too_small() const { return shown_columns_ > terminal_columns_ || shown_rows_ > terminal_rows_; }
    int resizes() const { return resizes_; }

private:
    bool monochrome_;
    std::vector<Cell> cells_;
    int cursor_column_ = 0;
    int cursor_row_ = 0;
    CursorShape shape_ = CursorShape::Normal;
    int presents_ = 0;
    int beeps_ = 0;
    int suspends_ = 0;
    bool suspended_ = false;
    bool mouse_ = false;
    int terminal_columns_ = 80;
    int terminal_rows_ = 25;
    int shown_columns_ = 0;
    int shown_rows_ = 0;
    int resizes_ = 0;
};

// Installs a fresh headless display (80 x 25, on a terminal of that size) and returns it; it stays owned by the screen.
HeadlessDisplay* headless_start(bool monochrome = false);
