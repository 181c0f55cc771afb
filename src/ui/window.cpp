/*
 * Keeps text windows as off-screen cell canvases and copies them to the screen in stacking order.
 * screen_init must run first, since creating a window reads the colour table and the screen size
 * it sets. window_create paints the frame into the canvas; window_open links the window on top,
 * saves the cells beneath it and shows it; window_close puts those cells back. The saved cells are
 * a snapshot, so overlapping windows have to close from the top down. A change of screen size runs
 * screen_relayout, which places and paints the whole stack again from the bottom.
 */
#include "ui/window.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/terminal/locale_text.h"

int16_t screen_busy = 0;
int16_t force_mono = 0;
int16_t video_mode = 3;
int16_t screen_columns = 80;
int16_t screen_rows = 25;
int16_t mode_changed = 0;
int16_t start_mode = 3;

const uint8_t scheme_colour[8][5] = {
    {0x7E, 0x7F, 0x1E, 0x31, 0x17}, {0x7E, 0x7F, 0x2F, 0x3F, 0x17}, {0x7E, 0x7F, 0x4F, 0x38, 0x17},
    {0x7E, 0x7F, 0x5F, 0x31, 0x17}, {0x7E, 0x7F, 0x78, 0x31, 0x17}, {0x1F, 0x07, 0x78, 0x31, 0x17},
    {0x71, 0x71, 0x78, 0x31, 0x17}, {0x38, 0x38, 0x78, 0x31, 0x17},
};
const uint8_t scheme_mono[8][5] = {
    {0x0F, 0x07, 0x70, 0x07, 0x70}, {0x0F, 0x07, 0x70, 0x07, 0x70}, {0x0F, 0x07, 0x70, 0x07, 0x70},
    {0x0F, 0x07, 0x70, 0x07, 0x70}, {0x0F, 0x07, 0x70, 0x07, 0x70}, {0x0F, 0x07, 0x07, 0x07, 0x70},
    {0x0F, 0x07, 0x07, 0x07, 0x70}, {0x0F, 0x07, 0x07, 0x07, 0x70},
};
// All zero until screen_init copies one of the two tables above into it. The first index is a
// window's scheme, the second a slot: 0 colours the background, 1 the frame and 2 the title.
uint8_t scheme_table[8][5] = {};

// One row per FrameStyle, in the order canvas_frame reads it: top left, top edge, top right, both
// sides, bottom left, bottom edge, bottom right.
const uint8_t frame_chars[6][7] = {
    {0xD5, 0xCD, 0xB8, 0xB3, 0xC0, 0xC4, 0xD9}, {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xC4, 0xD9},
    {0xB3, 0xDB, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9}, {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xCD, 0xBC},
    {0xDB, 0xDB, 0xDB, 0x20, 0xDB, 0xDB, 0xDB}, {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
};

namespace {

// The character sits in the low byte and the attribute above it: 'A' with 0x1F gives 0x1F41.
constexpr Cell make_cell(uint8_t ch, uint8_t attr) { return static_cast<Cell>(attr << 8 | ch); }

// The cells from (x, y) on for n cells, cut to the canvas: callers keep within
// it, and a slip must not write past the buffer.
struct Run {
    size_t start = 0;
    size_t count = 0;
};

// Only the two ends of the buffer limit a run: one that passes the right edge goes on in the next
// row, so callers must bound it to the row. From x = -2 on row 0, five cells become start 0 and
// count 3.
Run run_of(const Canvas& canvas, int x, int y, int n) {
    const long size = static_cast<long>(canvas.cells.size());
    long start = static_cast<long>(y) * canvas.width + x;
    long end = start + n;
    start = std::max(start, 0L);
    end = std::min(end, size);
    if (n <= 0 || start >= end) return {};
    return {static_cast<size_t>(start), static_cast<size_t>(end - start)};
}

void fill_chars(Canvas& canvas, int x, int y, int n, uint8_t ch) {
    Run r = run_of(canvas, x, y, n);
    for (size_t i = r.start; i < r.start + r.count; ++i)
        canvas.cells[i] = static_cast<Cell>((canvas.cells[i] & 0xFF00) | ch);
}

// Writes n characters of text from (x, y); with attr >= 0 also the attribute.
void put_chars(Canvas& canvas, int x, int y, const char* text, int n, int attr) {
    Run r = run_of(canvas, x, y, n);
    // Cells cut off at the front would shift the text; skip those characters.
    const long skipped = static_cast<long>(r.start) - (static_cast<long>(y) * canvas.width + x);
    // With x = -2 on row 0, start is 0 and skipped is 2, so the third character lands in the first
    // cell.
    for (size_t i = 0; i < r.count; ++i) {
        const auto ch = static_cast<uint8_t>(text[i + static_cast<size_t>(skipped)]);
        Cell& cell = canvas.cells[r.start + i];
        cell = attr >= 0 ? make_cell(ch, static_cast<uint8_t>(attr)) : static_cast<Cell>((cell & 0xFF00) | ch);
    }
}

// The "..." truncation of canvas_text and canvas_text_attr; attr < 0 writes characters only.
void text_cut(Canvas& canvas, int x, int y, const char* text, int width, int attr) {
    const int n = static_cast<int>(std::strlen(text));
    // limit is the column just past the field, whose last cell stays unwritten. From x = 0 with
    // width 10, nine characters fit whole; twelve become six characters in columns 0 to 5 and dots
    // in 6 to 8.
    const int limit = width > 0 ? x + width : canvas.width;
    if (x + n <= limit - 1) {
        put_chars(canvas, x, y, text, n, attr);
    } else if (n > 3 && limit > 3) {
        // The nested call goes no deeper, because a text of three characters can't enter this
        // branch again.
        text_cut(canvas, limit - 4, y, "...", 0, attr);
        put_chars(canvas, x, y, text, limit - x - 4, attr);
    } else {
        // Too short for dots, so the text is simply cut; a negative length writes nothing, as
        // run_of returns an empty run.
        put_chars(canvas, x, y, text, limit - x - 1, attr);
    }
}

// Unlike text_cut this uses the row's last cell and adds no dots. Centring ignores the given x:
// six characters in 20 columns start at column 7.
void text_clip(Canvas& canvas, int x, int y, TextPlace place, const char* text, int attr) {
    int n = static_cast<int>(std::strlen(text));
    if (place == TEXT_CENTRED) x = std::max((canvas.width - n) / 2, 0);
    if (x + n > canvas.width) n = canvas.width - x;
    if (n <= 0) return;
    put_chars(canvas, x, y, text, n, attr);
}

// Two limits apply: text_fit bounds the screen cells, N - 1 bounds the bytes and leaves room for
// the closing zero. The text must not overlap dest.
template <size_t N>
void copy_title(char (&dest)[N], std::string_view text, int cells) {
    const std::string_view kept = text_fit(text, cells);
    const size_t n = std::min(kept.size(), N - 1);
    kept.copy(dest, n);
    dest[n] = 0;
}

// Checks both axes, so a glyph beyond the right edge is dropped instead of running on into the
// next row. A negative attr keeps the attribute already in the cell.
void put_cell(Canvas& canvas, int x, int y, Cell cell, int attr) {
    if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) return;
    Cell& at = canvas.at(x, y);
    at = cell_with_attr(cell, attr >= 0 ? static_cast<uint8_t>(attr) : cell_attr(at));
}

// Writes glyphs from x on; returns the cells taken.
int put_glyphs(Canvas& canvas, int x, int y, const std::vector<Glyph>& glyphs, size_t first, size_t end, int attr) {
    int used = 0;
    for (size_t i = first; i < end; ++i) {
        const Glyph& g = glyphs[i];
        put_cell(canvas, x + used, y, glyph_cell(g, 0), attr);
        // A double-width glyph fills two cells, the second with the marker for its right half, and
        // the next glyph starts after both.
        if (g.width == 2) put_cell(canvas, x + used + 1, y, cell_wide_right(0), attr);
        used += g.width;
    }
    return used;
}

void put_plain(Canvas& canvas, int x, int y, const char* text, int attr) {
    for (int i = 0; text[i]; ++i) put_cell(canvas, x + i, y, cell_of(static_cast<uint8_t>(text[i]), 0), attr);
}

// Both buffers stay empty for a window made without a shadow or in mono mode.
bool has_shadow(const Window* w) { return !w->shadow.cells.empty() && !w->shadow_saved.empty(); }

// The shown windows, linked from the top one down (a list that never
// allocates: opening a window must not change the heap).
Window* top_window = nullptr;

bool listed(const Window* w) {
    for (const Window* v = top_window; v; v = v->below)
        if (v == w) return true;
    return false;
}

// link points at the pointer that leads to each window, so removing the top one needs no special
// case. A window not in the list changes nothing.
void unlist(Window* w) {
    for (Window** link = &top_window; *link; link = &(*link)->below) {
        if (*link == w) {
            *link = w->below;
            w->below = nullptr;
            return;
        }
    }
}

// Screen positions start at 1: a window 40 wide on 80 columns gets x 21 and covers columns 21 to
// 60.
void centre(Window* w) {
    w->x = static_cast<int16_t>((screen_columns - w->canvas.width) / 2 + 1);
    w->y = static_cast<int16_t>((screen_rows - w->canvas.height) / 2 + 1);
}

// Background, frame and title of a window's canvas.
void paint_frame(Window* w) {
    const int width = w->canvas.width;
    const int height = w->canvas.height;
    const uint8_t* slots = scheme_table[w->scheme];
    // Overwrites the whole canvas, so whatever was drawn in it before must be drawn again
    // afterwards.
    canvas_fill(w->canvas.cells.data(), make_cell(' ', slots[0]), width * height);
    const FrameStyle style = w->frame_style;
    // These styles keep a blank column on each side. The blank frame goes first because the real
    // one, at width 20 covering columns 1 to 18, is drawn over its top and bottom rows.
    if (style >= FRAME_DOUBLE_TOP && style <= FRAME_BAR_TOP) {
        canvas_frame(w->canvas, 0, 0, width, height, FRAME_BLANK, slots[1]);
        canvas_frame(w->canvas, 1, 0, width - 2, height, style, slots[1]);
    } else if (style >= FRAME_DOUBLE && style <= FRAME_BLANK) {
        canvas_frame(w->canvas, 0, 0, width, height, style, slots[1]);
    }
    // window_set_title copies its argument into w->title, so passing the title itself would make
    // source and destination overlap.
    char own[sizeof w->title];
    std::memcpy(own, w->title, sizeof own);
    window_set_title(w, own);
}

// Counts the relayouts: a window opened by the drawing of one below it (a
// menu bar's pulled-down list, an option group's items) is painted once in a
// pass, not over itself.
unsigned layout_pass = 0;

// Takes what lies under the window (and under its shadow) and paints it there.
void cover(Window* w) {
    w->layout_pass = layout_pass;
    const int right = w->x + w->canvas.width - 1;
    const int bottom = w->y + w->canvas.height - 1;
    // The shadow has the window's size, shifted two columns right and one row down: a window on
    // columns 10 to 29 and rows 5 to 8 has it on 12 to 31 and 6 to 9.
    if (has_shadow(w)) {
        const int sl = w->x + 2, st = w->y + 1, sr = right + 2, sb = bottom + 1;
        screen_get(sl, st, sr, sb, w->shadow.cells.data());
        // Read a second time before the darkened copy is painted, as window_close needs the
        // original cells.
        screen_get(sl, st, sr, sb, w->shadow_saved.data());
        for (Cell& cell : w->shadow.cells) cell = cell_with_attr(cell, 0x08);
        screen_put(sl, st, sr, sb, w->shadow.cells.data());
    }
    // Read after the shadow is painted, so where the two areas overlap it holds darkened cells;
    // window_close relies on this order.
    if (!w->save_under.empty()) screen_get(w->x, w->y, right, bottom, w->save_under.data());
    window_redraw(w);
}

bool inside(const Window* w, int x, int y) {
    return x >= w->x && x < w->x + w->canvas.width && y >= w->y && y < w->y + w->canvas.height;
}

}  // namespace

void screen_init() {
    mode_changed = 0;
    VideoInfo info = video_info();
    // Mode 2 is handled like mode 7, with the mono colours.
    int mode = info.mode == 2 ? 7 : info.mode;
    if (force_mono || mode == 7) {
        mode = 7;
        std::memcpy(scheme_table, scheme_mono, sizeof scheme_table);
    } else {
        std::memcpy(scheme_table, scheme_colour, sizeof scheme_table);
        // Modes 0 and 1 have 40 columns; the screen is switched to mode 3 and the old mode kept
        // for screen_restore.
        if (mode == 0 || mode == 1) {
            start_mode = static_cast<int16_t>(mode);
            video_set_mode(3);
            info = video_info();
            mode = info.mode;
            mode_changed = 1;
        }
    }
    video_resize_hook_set(screen_relayout);
    video_follow_terminal(SCREEN_MIN_ROWS, SCREEN_MAX_ROWS);
    // Read again so that the globals hold the size in force after following the terminal.
    info = video_info();
    video_mode = static_cast<int16_t>(mode);
    screen_columns = static_cast<int16_t>(info.columns);
    screen_rows = static_cast<int16_t>(info.rows);
    video_cursor_shape(CursorShape::Normal);
}

void screen_restore() {
    if (mode_changed) video_set_mode(start_mode);
    video_cursor_shape(CursorShape::Normal);
}

// Positions start at 1 and right and bottom are inclusive; cells must hold the whole rectangle,
// row by row.
int screen_put(int left, int top, int right, int bottom, const Cell* cells) {
    ScreenBusy busy;
    video_write(left, top, right, bottom, cells);
    return 1;
}

int screen_get(int left, int top, int right, int bottom, Cell* cells) {
    ScreenBusy busy;
    video_read(left, top, right, bottom, cells);
    return 1;
}

// Cursor positions start at 0, so on 25 rows this is row 26, off the screen. screen_relayout
// recognises a hidden cursor by such a position.
void cursor_hide() { video_cursor_set(1, screen_rows + 1); }

void canvas_fill(Cell* cells, Cell word, int n) {
    for (int i = 0; i < n; ++i) cells[i] = word;
}

void canvas_frame(Canvas& canvas, int x, int y, int w, int h, FrameStyle style, uint8_t attr) {
    // Keeps the index within frame_chars; other styles draw nothing.
    if (style < FRAME_DOUBLE_TOP || style > FRAME_BLANK) return;
    const uint8_t* f = frame_chars[style];
    const int bottom = y + h - 1;
    const int right = x + w - 1;
    canvas_fill_cells(canvas, x, y, 1, f[0], attr);
    canvas_fill_cells(canvas, x + 1, y, w - 2, f[1], attr);
    canvas_fill_cells(canvas, right, y, 1, f[2], attr);
    for (int row = y + 1; row < bottom; ++row) {
        canvas_fill_cells(canvas, x, row, 1, f[3], attr);
        canvas_fill_cells(canvas, right, row, 1, f[3], attr);
    }
    // The bottom goes last, so in a frame one row high it replaces the top edge.
    canvas_fill_cells(canvas, x, bottom, 1, f[4], attr);
    canvas_fill_cells(canvas, x + 1, bottom, w - 2, f[5], attr);
    canvas_fill_cells(canvas, right, bottom, 1, f[6], attr);
}

// With attr 0x1E over an old 0x70, ATTR_FOREGROUND gives 0x7E, keeping the old background; a part
// that is neither that nor ATTR_WHOLE gives 0x10, keeping the old foreground.
void canvas_set_attr(Canvas& canvas, int x, int y, int n, uint8_t attr, AttrPart part) {
    Run r = run_of(canvas, x, y, n);
    for (size_t i = r.start; i < r.start + r.count; ++i) {
        const uint8_t old = cell_attr(canvas.cells[i]);
        uint8_t now = attr;
        if (part == ATTR_FOREGROUND)
            now = static_cast<uint8_t>((attr & 0x0F) | (old & 0xF0));
        else if (part != ATTR_WHOLE)
            now = static_cast<uint8_t>((attr & 0xF0) | (old & 0x0F));
        canvas.cells[i] = cell_with_attr(canvas.cells[i], now);
    }
}

// A row count of zero or less still colours one row.
void canvas_set_attr_rows(Canvas& canvas, int x, int y, int n, int rows, uint8_t attr) {
    for (int row = 0; row < std::max(rows, 1); ++row) canvas_set_attr(canvas, x, y + row, n, attr, ATTR_WHOLE);
}

void canvas_fill_chars(Canvas& canvas, int x, int y, int n, uint8_t ch) {
    ScreenBusy busy;
    fill_chars(canvas, x, y, n, ch);
}

void canvas_fill_cells(Canvas& canvas, int x, int y, int n, uint8_t ch, uint8_t attr) {
    Run r = run_of(canvas, x, y, n);
    std::fill_n(canvas.cells.begin() + static_cast<long>(r.start), r.count, make_cell(ch, attr));
}

void canvas_text(Canvas& canvas, int x, int y, const char* text, int width) {
    ScreenBusy busy;
    text_cut(canvas, x, y, text ? text : "", width, -1);
}

void canvas_text_attr(Canvas& canvas, int x, int y, uint8_t attr, const char* text, int width) {
    text_cut(canvas, x, y, text ? text : "", width, attr);
}

void canvas_text_at(Canvas& canvas, int x, int y, TextPlace place, const char* text) {
    ScreenBusy busy;
    text_clip(canvas, x, y, place, text ? text : "", -1);
}

void canvas_text_attr_at(Canvas& canvas, int x, int y, uint8_t attr, TextPlace place, const char* text) {
    text_clip(canvas, x, y, place, text ? text : "", attr);
}

// Measures in screen cells, not bytes, so wide glyphs count as two. Returns the cells taken: the
// text's own width if it fits, otherwise the whole room, with each of its cells rewritten.
int canvas_name(Canvas& canvas, int x, int y, const char* text, int room, NameCut cut, int attr, int skip) {
    room = std::min(room, canvas.width - x);
    if (room <= 0) return 0;
    std::vector<Glyph> glyphs = text_glyphs(text ? text : "");
    // skip counts glyphs, not cells; a skip past the end leaves nothing to write and the result is
    // 0.
    glyphs.erase(glyphs.begin(), glyphs.begin() + std::clamp<long>(skip, 0, static_cast<long>(glyphs.size())));
    int whole = 0;
    for (const Glyph& g : glyphs) whole += g.width;
    if (whole <= room) return put_glyphs(canvas, x, y, glyphs, 0, glyphs.size(), attr);
    // Cells kept for the sign that text was cut: one for Mark, none for Clip or a room of three
    // cells or fewer, otherwise three for the dots.
    const int mark = cut == NameCut::Mark ? 1 : cut == NameCut::Clip || room <= 3 ? 0 : 3;
    // The glyphs from first on that fill at most cells.
    const auto fitting = [&](size_t first, int cells) {
        size_t end = first;
        for (int used = 0; end < glyphs.size() && used + glyphs[end].width <= cells; ++end) used += glyphs[end].width;
        return end;
    };
    if (cut == NameCut::Front) {
        // Walks back from the last glyph while the tail still fits: a room of 10 leaves 7 cells
        // for it after the dots.
        size_t first = glyphs.size();
        for (int used = 0; first > 0 && used + glyphs[first - 1].width <= room - mark; --first)
            used += glyphs[first - 1].width;
        if (mark) put_plain(canvas, x, y, "...", attr);
        const int used = put_glyphs(canvas, x + mark, y, glyphs, first, glyphs.size(), attr);
        // A wide glyph that just fails to fit leaves a cell over; blanking it keeps old text from
        // showing through.
        for (int i = mark + used; i < room; ++i) put_cell(canvas, x + i, y, cell_of(' ', 0), attr);
        return room;
    }
    const int used = put_glyphs(canvas, x, y, glyphs, 0, fitting(0, room - mark), attr);
    for (int i = used; i < room - mark; ++i) put_cell(canvas, x + i, y, cell_of(' ', 0), attr);
    if (cut == NameCut::Mark)
        put_cell(canvas, x + room - 1, y, cell_of(NAME_CUT_MARK, 0), attr);
    else if (cut == NameCut::Dots && mark)
        put_plain(canvas, x + room - 3, y, "...", attr);
    return room;
}

// The window starts hidden, and a size below 1 yields null. An x or y below 1 means centred, which
// is worked out again at each opening and at a relayout unless the window has its own layout hook.
WindowPtr window_create(Rect rect, WindowStyle style, const char* title, KeyHook key_hook) {
    const int width = rect.width, height = rect.height;
    if (width < 1 || height < 1) return nullptr;
    auto w = std::make_unique<Window>();
    const size_t cells = static_cast<size_t>(width) * height;
    w->canvas.width = w->shadow.width = static_cast<int16_t>(width);
    w->canvas.height = w->shadow.height = static_cast<int16_t>(height);
    w->canvas.cells.assign(cells, 0);
    if (style.save_under) w->save_under.assign(cells, 0);
    if (style.shadow && !mono_mode()) {
        w->shadow.cells.assign(cells, 0);
        w->shadow_saved.assign(cells, 0);
    }
    w->frame_style = style.frame;
    // Paint code indexes scheme_table with this value, so it is forced into the enum's range.
    w->scheme = static_cast<Scheme>(std::clamp<int>(style.scheme, SCHEME_STATUS, SCHEME_GROUP));
    w->shown = 0;
    w->active = 0;
    w->focus_index = -1;
    copy_title(w->title, title ? title : "", WINDOW_TITLE_CELLS);
    w->centred = rect.x < 1 || rect.y < 1;
    if (w->centred) {
        centre(w.get());
    } else {
        w->x = static_cast<int16_t>(rect.x);
        w->y = static_cast<int16_t>(rect.y);
    }
    w->key_hook = key_hook;
    paint_frame(w.get());
    return w;
}

// Everything drawn in the canvas is lost but the frame and title. The saved cells are wiped as
// well, so a window on the screen must go through cover again before window_close can put back
// what lay beneath; in a relayout, cover runs right after the layout hook.
void window_resize(Window* window, int width, int height) {
    if (!window || width < 1 || height < 1) return;
    const size_t cells = static_cast<size_t>(width) * height;
    window->canvas.width = window->shadow.width = static_cast<int16_t>(width);
    window->canvas.height = window->shadow.height = static_cast<int16_t>(height);
    window->canvas.cells.assign(cells, 0);
    if (!window->save_under.empty()) window->save_under.assign(cells, 0);
    if (!window->shadow.cells.empty()) {
        window->shadow.cells.assign(cells, 0);
        window->shadow_saved.assign(cells, 0);
    }
    paint_frame(window);
}

Window* window_top() { return top_window; }

namespace {

// Lays out and paints w after every window below it.
void relayout_from_bottom(Window* w) {
    if (!w) return;
    relayout_from_bottom(w->below);
    if (w->layout_pass == layout_pass) return;
    // Has to be set before cover, because window_redraw does nothing for a hidden window.
    w->shown = 1;
    if (w->layout)
        w->layout(w);
    else if (w->centred)
        centre(w);
    cover(w);
}

}  // namespace

void screen_relayout() {
    ScreenBusy busy;
    // The cursor was placed under the old size, so that size decides whether it was hidden.
    const int old_columns = screen_columns;
    const int old_rows = screen_rows;
    const VideoInfo info = video_info();
    screen_columns = static_cast<int16_t>(info.columns);
    screen_rows = static_cast<int16_t>(info.rows);

    int column = 0, row = 0;
    video_cursor_get(column, row);
    const bool hidden = column < 0 || row < 0 || column >= old_columns || row >= old_rows;
    // The cursor belongs to the topmost window it lies in.
    Window* holder = nullptr;
    // Searching from the top finds the window actually seen at the cursor. The added 1 turns
    // cursor positions, which start at 0, into window positions, which start at 1.
    for (Window* w = top_window; w && !hidden && !holder; w = w->below)
        if (inside(w, column + 1, row + 1)) holder = w;
    // Noted before the layout moves the window: a centred one 40 wide goes from x 21 to 31 when
    // the screen grows from 80 to 100 columns, and the cursor then moves 10 to the right.
    const int holder_x = holder ? holder->x : 0;
    const int holder_y = holder ? holder->y : 0;

    // Each window covers again what the ones below it have painted; until its
    // turn it counts as hidden, so that no window below draws it early.
    ++layout_pass;
    for (Window* w = top_window; w; w = w->below) w->shown = 0;
    relayout_from_bottom(top_window);

    // The cursor moves with its window; one that lays itself out places it itself.
    if (hidden)
        cursor_hide();
    else if (holder && !holder->layout)
        video_cursor_set(column + holder->x - holder_x, row + holder->y - holder_y);
}

// Changes the canvas only; window_put_title_row or window_redraw brings it to the screen. An empty
// text clears the stored title but leaves the painted row as it is.
void window_set_title(Window* window, const char* text) {
    if (!window) return;
    // Titles may name files: they are shown as the user's locale has them.
    copy_title(window->title, text ? text : "", WINDOW_TITLE_CELLS);
    if (!window->title[0]) return;
    const int width = window->canvas.width;
    const int style = window->frame_style >= FRAME_DOUBLE_TOP && window->frame_style <= FRAME_BLANK
                          ? window->frame_style
                          : FRAME_BLANK;
    const uint8_t* slots = scheme_table[window->scheme];
    // Restores the top edge first, so that a shorter title leaves no rest of a longer one.
    canvas_fill_cells(window->canvas, 2, 0, width - 4, frame_chars[style][1], slots[1]);
    // Cuts the stored title too, so widening the window later doesn't bring the lost end back. A
    // width of 30 allows 26 cells.
    window->title[text_fit(window->title, std::max(width - 4, 0)).size()] = 0;
    const int shown = text_width(window->title);
    canvas_name(window->canvas, std::max((width - shown) / 2, 0), 0, window->title, shown, NameCut::Mark, slots[2]);
}

void window_put_title_row(Window* window) {
    if (!window || !window->shown) return;
    // The title row is the canvas's first row, so its cells start at the front of the buffer.
    screen_put(window->x, window->y, window->x + window->canvas.width - 1, window->y, window->canvas.cells.data());
}

void window_open(Window* window) {
    if (!window) return;
    window_deactivate(window);
    window->shown = 1;
    // Linking a window twice would close the list into a loop; one already listed keeps its place.
    if (!listed(window)) {
        window->below = top_window;
        top_window = window;
    }
    // The screen may have changed size since the window was made.
    if (window->centred) centre(window);
    cover(window);
}

void window_redraw(Window* window) {
    if (!window || !window->shown) return;
    screen_put(window->x, window->y, window->x + window->canvas.width - 1, window->y + window->canvas.height - 1,
               window->canvas.cells.data());
    // Controls come after the canvas, since they draw over it; a kind without a draw callback is
    // skipped.
    for (ControlEntry& entry : window->controls) {
        const ControlOps& ops = control_ops(entry.kind);
        if (ops.draw) ops.draw(entry.control.get());
    }
}

// Undoes cover at the window's present position, so a shown window must not be moved without being
// covered again. A hidden window is left alone, which lets the destructor call this at any time.
void window_close(Window* window) {
    if (!window || !window->shown) return;
    if (window->active) window_deactivate(window);
    window->shown = 0;
    unlist(window);
    const int right = window->x + window->canvas.width - 1;
    const int bottom = window->y + window->canvas.height - 1;
    if (!window->save_under.empty()) screen_put(window->x, window->y, right, bottom, window->save_under.data());
    // Has to follow save_under: that one brings darkened cells back where window and shadow
    // overlap, and these originals replace them.
    if (has_shadow(window))
        screen_put(window->x + 2, window->y + 1, right + 2, bottom + 1, window->shadow_saved.data());
}

Window::~Window() {
    // Closes while the controls still exist, then drops them while the window's other members are
    // alive, as controls point back to their owner.
    window_close(this);
    controls.clear();
}

// Also takes a shown window off the screen, through the destructor, and leaves the caller's
// pointer null.
void window_destroy(WindowPtr& window) { window.reset(); }
