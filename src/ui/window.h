#pragma once
// Screen, colour schemes, frames, canvases and windows.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/terminal/screen.h"
#include "ui/control.h"

struct Window;
// Cells a window title shows at most.
constexpr int WINDOW_TITLE_CELLS = 31;
using KeyHook = void (*)(Window* window, int16_t ascii, int16_t scan);

// The frame_chars rows. 0 to 2 are drawn one column in from the side edges, 3 to 5 on them.
enum FrameStyle : int16_t {
    FRAME_NONE = -1,
    FRAME_DOUBLE_TOP = 0,  // progress windows
    FRAME_SINGLE = 1,      // pull-down menus
    FRAME_BAR_TOP = 2,
    FRAME_DOUBLE = 3,  // dialogs, message boxes, the main screen
    FRAME_BLOCK = 4,   // the start-up backdrop
    FRAME_BLANK = 5,
};

// The rows of scheme_table, by what uses them.
enum Scheme : int16_t {
    SCHEME_STATUS = 0,  // only its value slot: the main screen's status values
    SCHEME_PROGRESS = 1,
    SCHEME_MESSAGE = 2,
    SCHEME_DIALOG = 3,
    SCHEME_MAIN = 4,
    SCHEME_MENU = 5,
    SCHEME_BACKDROP = 6,
    SCHEME_GROUP = 7,  // the inner window of an option group
};

// 1-based screen cells; x or y below 1 centres the window.
struct Rect {
    int x = 0, y = 0;
    int width = 0, height = 0;
};

struct WindowStyle {
    FrameStyle frame = FRAME_NONE;
    Scheme scheme = SCHEME_STATUS;
    bool save_under = false;  // keeps the cells it covers and puts them back on close
    bool shadow = false;      // never in monochrome
};

// A dialog or box over other windows: it keeps what it covers and casts a shadow.
constexpr WindowStyle popup_style(FrameStyle frame, Scheme scheme) { return {frame, scheme, true, true}; }

struct Window {
    int16_t enabled = 0;
    int16_t active = 0;
    int16_t hot_key = -1;
    int16_t hot_index = -1;
    char title[4 * WINDOW_TITLE_CELLS + 1] = {};  // UTF-8
    Canvas canvas;
    std::vector<Cell> save_under;  // empty: no save-under
    int16_t x = 1, y = 1;
    Scheme scheme = SCHEME_STATUS;
    FrameStyle frame_style = FRAME_NONE;
    std::vector<ControlEntry> controls;  // control_count = controls.size()
    int16_t focus_index = -1;
    int16_t shown = 0;
    Canvas shadow;  // cells empty: no shadow
    std::vector<Cell> shadow_saved;
    KeyHook key_hook = nullptr;
    // Placed in the middle of the screen, again whenever it is opened or the screen changes size.
    bool centred = false;
    // Lays the window out again after the screen changed size; null: it keeps its size.
    void (*layout)(Window* window) = nullptr;
    Window* below = nullptr;   // the shown window under this one
    unsigned layout_pass = 0;  // the last relayout that painted it

    int16_t control_count() const { return static_cast<int16_t>(controls.size()); }
    ~Window();  // closes the window (restoring the screen) and destroys its controls
};

using WindowPtr = std::unique_ptr<Window>;

// The shortest screen the windows are laid out for.
constexpr int SCREEN_MIN_ROWS = 24;

// Globals.
extern int16_t screen_busy;

// Keeps the timer-tick refresher off the screen while something draws.
struct ScreenBusy {
    ScreenBusy() { ++screen_busy; }
    ~ScreenBusy() { --screen_busy; }
    ScreenBusy(const ScreenBusy&) = delete;
    ScreenBusy& operator=(const ScreenBusy&) = delete;
};
extern int16_t force_mono;
extern int16_t video_mode;  // 7 means monochrome
extern int16_t screen_columns;
extern int16_t screen_rows;
extern int16_t mode_changed;        // start-up switched the video mode
extern int16_t start_mode;          // the mode found at start-up
extern uint8_t scheme_table[8][5];  // the live colour table
extern const uint8_t scheme_colour[8][5];
extern const uint8_t scheme_mono[8][5];

inline bool mono_mode() { return video_mode == 7; }

// Ends a name cut to fit (code page 437 "»").
constexpr uint8_t NAME_CUT_MARK = 0xAF;

// Frame style characters: TL, top, TR, sides, BL, bottom, BR.
extern const uint8_t frame_chars[6][7];

// Reads the video mode and size, decides on monochrome and sets the live colour table.
// Also lets the screen take the terminal's height (from SCREEN_MIN_ROWS on)
// and lays the shown windows out again whenever that changes.
void screen_init();
void screen_restore();
// 1-based inclusive corners; a rectangle not wholly on the screen is not
// transferred. Both return 1.
int screen_put(int left, int top, int right, int bottom, const Cell* cells);
int screen_get(int left, int top, int right, int bottom, Cell* cells);
void cursor_hide();

// Canvas drawing: 0-based cells; counts run on across row ends. Cells past the
// canvas are dropped.
void canvas_fill(Cell* cells, Cell word, int n);
void canvas_frame(Canvas& canvas, int x, int y, int w, int h, FrameStyle style, uint8_t attr);
// Which part of each cell's attribute attr replaces.
enum AttrPart : int16_t { ATTR_WHOLE = 0, ATTR_FOREGROUND = 1, ATTR_BACKGROUND = 2 };
void canvas_set_attr(Canvas& canvas, int x, int y, int n, uint8_t attr, AttrPart part);
void canvas_set_attr_rows(Canvas& canvas, int x, int y, int n, int rows, uint8_t attr);
void canvas_fill_chars(Canvas& canvas, int x, int y, int n, uint8_t ch);
void canvas_fill_cells(Canvas& canvas, int x, int y, int n, uint8_t ch, uint8_t attr);
void canvas_text(Canvas& canvas, int x, int y, const char* text, int width);
void canvas_text_attr(Canvas& canvas, int x, int y, uint8_t attr, const char* text, int width);
// TEXT_CENTRED ignores x. The text is clipped at the canvas's right edge.
enum TextPlace : int16_t { TEXT_AT_X = 0, TEXT_CENTRED = 1 };
void canvas_text_at(Canvas& canvas, int x, int y, TextPlace place, const char* text);
void canvas_text_attr_at(Canvas& canvas, int x, int y, uint8_t attr, TextPlace place, const char* text);

// Text from outside the program (a name, a path) from (x, y) in the user's
// locale, in at most room cells, its first `skip` characters left out. Too
// wide a text is cut at a character: Mark ends it with "»" in its last cell
// (the rule of every list), Dots with "...", Front shows its end after "...",
// Clip only stops. attr < 0 keeps the attributes. Returns the cells written.
enum class NameCut { Mark, Dots, Front, Clip };
int canvas_name(Canvas& canvas, int x, int y, const char* text, int room, NameCut cut, int attr = -1, int skip = 0);

// Null when memory runs out.
WindowPtr window_create(Rect rect, WindowStyle style, const char* title, KeyHook key_hook = nullptr);
void window_open(Window* window);
void window_redraw(Window* window);
void window_close(Window* window);
void window_destroy(WindowPtr& window);  // null accepted
void window_set_title(Window* window, const char* text);
// A new size for the window: its background, frame and title painted again
// (controls and what else was painted on it are the caller's).
void window_resize(Window* window, int width, int height);
// The shown window on top of all others, or null.
Window* window_top();
// Lays out and paints every shown window again, bottom first, for the
// screen's present size: the screen's resize hook.
void screen_relayout();
void window_put_title_row(Window* window);
