#pragma once
// The virtual PC text screen: 80 x 25 cells, or 80 columns by the terminal's
// height once the program asks to follow it (code page 437 character in the
// low byte, PC attribute in the next one), held in memory. A display backend
// (terminal or headless) shows it.
#include <cstdint>
#include <memory>
#include <string>

// A cell may instead show a character code page 437 lacks (text from outside
// the program, such as a file name): its code point sits above the low 32
// bits, and the low byte holds a stand-in. A wide character takes two cells,
// the second marked as its right half.
using Cell = uint64_t;

constexpr int CELL_UNICODE_SHIFT = 32;
constexpr Cell CELL_UNICODE_MASK = Cell{0x1FFFFF} << CELL_UNICODE_SHIFT;
constexpr Cell CELL_WIDE_RIGHT = Cell{1} << 56;
constexpr Cell CELL_ATTR_MASK = 0xFF00;
constexpr uint8_t CELL_STAND_IN = '?';

constexpr Cell cell_of(uint8_t ch, uint8_t attr) { return static_cast<Cell>(attr) << 8 | ch; }
// A cell showing ch, which may be any character; wide ones fill this and a right half.
constexpr Cell cell_unicode(char32_t ch, uint8_t attr) {
    return cell_of(CELL_STAND_IN, attr) | (static_cast<Cell>(ch) << CELL_UNICODE_SHIFT & CELL_UNICODE_MASK);
}
constexpr Cell cell_wide_right(uint8_t attr) { return cell_of(' ', attr) | CELL_WIDE_RIGHT; }
constexpr char32_t cell_code_point(Cell cell) {
    return static_cast<char32_t>((cell & CELL_UNICODE_MASK) >> CELL_UNICODE_SHIFT);
}
constexpr bool cell_is_wide_right(Cell cell) { return (cell & CELL_WIDE_RIGHT) != 0; }
constexpr uint8_t cell_attr(Cell cell) { return static_cast<uint8_t>(cell >> 8); }
// The same character in another attribute.
constexpr Cell cell_with_attr(Cell cell, uint8_t attr) { return (cell & ~CELL_ATTR_MASK) | static_cast<Cell>(attr) << 8; }

struct VideoInfo {
    int mode;  // 3 colour text, 7 monochrome
    int columns;
    int rows;
};

enum class CursorShape { Normal, Solid };

VideoInfo video_info();
// Sets a video mode; text modes only. Returns false when it is not supported.
bool video_set_mode(int mode);

// Rectangle transfers with 1-based inclusive corners. A rectangle that is not
// wholly on the screen is refused (returns false, nothing copied).
bool video_write(int left, int top, int right, int bottom, const Cell* cells);
bool video_read(int left, int top, int right, int bottom, Cell* cells);

// Cursor in the BIOS's 0-based coordinates; a row at or below the screen
// height hides it.
void video_cursor_set(int column, int row);
void video_cursor_get(int& column, int& row);
void video_cursor_shape(CursorShape shape);

// Sends what changed to the display. Key waits and key polls flush by
// themselves; long operations without key polls call this.
void video_flush();

void speaker_beep();

// The tallest screen followed: beyond it the screen is shown centred.
constexpr int SCREEN_MAX_ROWS = 200;

// From now on the screen takes the terminal's height, kept between min_rows
// and max_rows; it is resized (and blanked) at once when that differs.
void video_follow_terminal(int min_rows, int max_rows);
// The smallest terminal the screen fits: the follow minimum, else its size.
void video_minimum(int& columns, int& rows);
// Called after the screen changed size, its cells blank: the program lays
// itself out again. Empty to remove.
void video_resize_hook_set(void (*hook)());
// The display's terminal changed size: the screen follows it and everything
// is sent to the display again.
void video_terminal_changed();

// Display backends.
class Display {
public:
    virtual ~Display() = default;
    // Show the screen; the backend sends only what changed since the last call.
    virtual void present(const Cell* cells, int columns, int rows, int cursor_column, int cursor_row,
                         CursorShape shape) = 0;
    virtual bool monochrome() const = 0;
    virtual void beep() = 0;
    // Give the real terminal back to the user (shell, converter) and take it again.
    virtual void suspend() = 0;
    virtual void resume() = 0;
    // The size of what the screen is shown on.
    virtual void terminal_size(int& columns, int& rows) const = 0;
    // Mouse reports on or off; they stay off while suspended and at the end.
    virtual void mouse_reporting(bool on) = 0;
};

// Installs the display; the virtual screen is cleared to the given size and
// follows the terminal no more.
void display_set(std::unique_ptr<Display> display, int columns = 80, int rows = 25);
Display* display_get();
// Asks the display for mouse reports, or stops them; no display, no effect.
void display_mouse(bool on);
void display_reset();
