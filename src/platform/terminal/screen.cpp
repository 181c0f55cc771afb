/*
 * Keeps the text screen in memory and passes it to whichever display is installed. Writes, cursor
 * moves and mode changes touch only the one shared Screen and mark it changed; video_flush then
 * presents it whole and clears the mark. The screen can also follow the terminal's height, in
 * which case a resize blanks it and the resize hook lets the program draw again before the flush.
 * Without a display it all still works, and nothing is shown.
 */
#include "platform/terminal/screen.h"

#include "platform/system/terminal_hooks.h"

#include <algorithm>
#include <vector>

namespace {

// A space in the low byte under attribute 0x07.
constexpr Cell BLANK = 0x0720;

// Cells lie row by row, columns x rows of them, and clear keeps the three in step. The cursor
// counts from 0, the rectangles of video_write and video_read from 1.
struct Screen {
    std::vector<Cell> cells = std::vector<Cell>(80 * 25, BLANK);
    int columns = 80;
    int rows = 25;
    int mode = 3;
    int cursor_column = 0;
    int cursor_row = 0;
    CursorShape shape = CursorShape::Normal;
    std::unique_ptr<Display> display;
    // Something changed since the display was last told: key polls flush
    // often, and most find nothing new.
    bool changed = true;
    // Rows followed from the terminal's height; 0 when not following.
    int follow_min = 0;
    int follow_max = 0;
    void (*resize_hook)() = nullptr;
};

// Built at the first call, so it is ready whenever another function asks for it.
Screen& screen() {
    static Screen s;
    return s;
}

bool on_screen(int left, int top, int right, int bottom) {
    const Screen& s = screen();
    return left >= 1 && top >= 1 && left <= right && top <= bottom && right <= s.columns && bottom <= s.rows;
}

// Mode, display and follow limits are left alone, so callers set those themselves.
void clear(Screen& s, int columns, int rows) {
    s.columns = columns;
    s.rows = rows;
    s.cells.assign(static_cast<size_t>(columns) * rows, BLANK);
    s.cursor_column = 0;
    s.cursor_row = 0;
    s.shape = CursorShape::Normal;
    s.changed = true;
}

// The screen takes the terminal's height; true when its size changed.
bool follow(Screen& s) {
    if (s.follow_min == 0 || !s.display) return false;
    int columns = 0, rows = 0;
    s.display->terminal_size(columns, rows);
    // With limits 25 and 200, a terminal of 12 rows gives 25 and one of 300 gives 200. Only the
    // height is followed; the width stays as it is.
    rows = std::clamp(rows, s.follow_min, s.follow_max);
    if (rows == s.rows) return false;
    // clear puts the cursor home, so its place and shape are kept across it. The row may now lie
    // below a shorter screen, which hides the cursor.
    const int column = s.cursor_column, row = s.cursor_row;
    const CursorShape shape = s.shape;
    clear(s, s.columns, rows);
    s.cursor_column = column;
    s.cursor_row = row;
    s.shape = shape;
    return true;
}

}  // namespace

VideoInfo video_info() {
    const Screen& s = screen();
    return VideoInfo{s.mode, s.columns, s.rows};
}

bool video_set_mode(int mode) {
    Screen& s = screen();
    const bool mono = s.display && s.display->monochrome();
    // Only the 80-column text modes exist here, and a monochrome display has only mode 7.
    if (mode != 2 && mode != 3 && mode != 7) return false;
    if (mono && mode != 7) return false;
    s.mode = mode;
    // Setting the mode already in use blanks the screen too; a refused mode leaves it untouched.
    clear(s, s.columns, s.rows);
    return true;
}

bool video_write(int left, int top, int right, int bottom, const Cell* cells) {
    if (!on_screen(left, top, right, bottom)) return false;
    Screen& s = screen();
    const int width = right - left + 1;
    for (int row = top; row <= bottom; ++row) {
        // Both sides count from 0 here: on 80 columns, row 2 and left 3 start at cell 1 * 80 + 2 =
        // 82. The caller's cells are packed by the rectangle's width, not the screen's.
        std::copy_n(cells + static_cast<size_t>(row - top) * width, width,
                    s.cells.begin() + static_cast<size_t>(row - 1) * s.columns + (left - 1));
    }
    s.changed = true;
    return true;
}

bool video_read(int left, int top, int right, int bottom, Cell* cells) {
    if (!on_screen(left, top, right, bottom)) return false;
    const Screen& s = screen();
    const int width = right - left + 1;
    for (int row = top; row <= bottom; ++row) {
        std::copy_n(s.cells.begin() + static_cast<size_t>(row - 1) * s.columns + (left - 1), width,
                    cells + static_cast<size_t>(row - top) * width);
    }
    return true;
}

void video_cursor_set(int column, int row) {
    Screen& s = screen();
    // An unmoved cursor must not mark a change, or the next flush would present the screen for
    // nothing.
    if (s.cursor_column == column && s.cursor_row == row) return;
    s.cursor_column = column;
    s.cursor_row = row;
    s.changed = true;
}

void video_cursor_get(int& column, int& row) {
    const Screen& s = screen();
    column = s.cursor_column;
    row = s.cursor_row;
}

void video_cursor_shape(CursorShape shape) {
    Screen& s = screen();
    if (s.shape == shape) return;
    s.shape = shape;
    s.changed = true;
}

void video_flush() {
    Screen& s = screen();
    if (!s.display || !s.changed) return;
    s.display->present(s.cells.data(), s.columns, s.rows, s.cursor_column, s.cursor_row, s.shape);
    s.changed = false;
}

void speaker_beep() {
    Screen& s = screen();
    if (s.display) s.display->beep();
}

void video_follow_terminal(int min_rows, int max_rows) {
    Screen& s = screen();
    // At least 1, because 0 means not following.
    s.follow_min = std::max(min_rows, 1);
    s.follow_max = std::max(max_rows, s.follow_min);
    // Room for the tallest screen at once: a resize in the middle of a
    // command must not look like memory the command left behind.
    s.cells.reserve(static_cast<size_t>(s.columns) * s.follow_max);
    // The hook is not called for this first resize; the caller finds the screen blank if the
    // height differed.
    follow(s);
}

void video_minimum(int& columns, int& rows) {
    const Screen& s = screen();
    columns = s.columns;
    rows = s.follow_min ? s.follow_min : s.rows;
}

void video_resize_hook_set(void (*hook)()) { screen().resize_hook = hook; }

void video_terminal_changed() {
    Screen& s = screen();
    // The hook runs before the flush, so the blank screen and the new layout go out as one
    // picture.
    if (follow(s) && s.resize_hook) s.resize_hook();
    // Set even when the size is the same, so that the flush is not skipped.
    s.changed = true;
    video_flush();
}

void display_set(std::unique_ptr<Display> display, int columns, int rows) {
    Screen& s = screen();
    // Limits and hook belonged to the use of the display before, so a new one starts without them.
    s.follow_min = s.follow_max = 0;
    s.resize_hook = nullptr;
    s.display = std::move(display);
    s.mode = s.display && s.display->monochrome() ? 7 : 3;
    clear(s, columns, rows);
    // The hooks look the display up when they run instead of holding a pointer, so they do nothing
    // once display_reset has removed it.
    terminal_hooks_set({[] {
                            if (Display* d = display_get()) d->suspend();
                        },
                        [] {
                            if (Display* d = display_get()) d->resume();
                        },
                        video_flush, display_reset});
}

Display* display_get() { return screen().display.get(); }

void display_mouse(bool on) {
    if (Display* d = display_get()) d->mouse_reporting(on);
}

void display_reset() {
    Screen& s = screen();
    s.display.reset();
    s.follow_min = s.follow_max = 0;
    s.resize_hook = nullptr;
    s.mode = 3;
    clear(s, 80, 25);
}
