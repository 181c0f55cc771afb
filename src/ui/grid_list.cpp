/*
 * Lays out an array of fixed-size records as a scrolling grid and moves a cursor over them by key,
 * wheel and press. The position is a cursor cell plus the cell shown top-left; grid_list_index and
 * grid_list_position convert between cells and record numbers. Keys pass through grid_key to the
 * grid's callback, by default grid_list_key, whose step functions pick the new cell and view. A
 * step inside the view recolours two cells in grid_list_move_cursor; one outside it repaints
 * through grid_list_show_from. The records are referenced, not copied, and grid_list_set_items
 * paints nothing, so new records appear only with a later grid_list_show_from.
 */
#include "ui/grid_list.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "platform/terminal/locale_text.h"
#include "platform/terminal/keys.h"
#include "ui/control_paint.h"
#include "ui/label_row.h"

namespace {
// Both tables are in Slot order, so a new or moved slot has to change in the enum and in each
// table together.
constexpr uint8_t colour_palette[8] = {0x30, 0x5F, 0x78, 0x7F, 0x7E, 0x7A, 0x3E, 0x31};
constexpr uint8_t mono_palette[8] = {0x07, 0x70, 0x07, 0x0F, 0x0F, 0x07, 0x0F, 0x07};

enum Slot {
    AREA = 0,
    CURSOR = 1,
    LABEL = 2,
    LABEL_FOCUSED = 3,
    HOT = 4,
    INDICATOR = 5,
    CURSOR_IDLE = 6,
    SEPARATOR = 7
};

// Last first cell that still fills the view: 10 rows with 4 visible give 6, and 3 rows with 5
// visible give 0. It has to run again whenever the totals change.
void limits(GridList* g) {
    g->max_first_column = static_cast<int16_t>(std::max(0, g->total_columns - g->visible_columns));
    g->max_first_row = static_cast<int16_t>(std::max(0, g->total_rows - g->visible_rows));
}

bool visible(const GridList* g, int column, int row) {
    return column >= g->first_column && column < g->first_column + g->visible_columns && row >= g->first_row &&
           row < g->first_row + g->visible_rows;
}

// Canvas column where visible grid column `column` starts.
int cell_x(const GridList* g, int column) { return (column - g->first_column) * (g->cell_width + 1); }
// Rows have no separator between them, so unlike cell_x nothing is added to the cell size.
int cell_y(const GridList* g, int row) { return (row - g->first_row) * g->cell_height; }

// The bounds are tested before the index because a column past the edge would otherwise wrap onto
// a record of the neighbouring row.
bool holds_record(const GridList* g, int column, int row) {
    return column >= 0 && row >= 0 && column < g->total_columns && row < g->total_rows &&
           grid_list_index(g, column, row) < g->count;
}

void call_moved(GridList* g) {
    if (g->moved) g->moved(g);
}

// Recolours the cursor's cell from its current position, so the old cell must be switched off
// before cursor_column and cursor_row change. An empty grid (cursor -1) or a cursor outside the
// view is left alone.
void highlight(GridList* g, bool on) {
    if (g->cursor_column < 0 || !visible(g, g->cursor_column, g->cursor_row)) return;
    uint8_t attr = !on          ? grid_list_palette[AREA]
                   : g->focused ? grid_list_palette[CURSOR]
                                : grid_list_palette[CURSOR_IDLE];
    canvas_set_attr(g->canvas, cell_x(g, g->cursor_column), cell_y(g, g->cursor_row), g->cell_width, attr, ATTR_WHOLE);
}

void paint_label(GridList* g, uint8_t attr) { label_row_paint(*g, g->label_canvas, attr, grid_list_palette[HOT]); }

void show_at(GridList* g, int column, int row) { grid_list_show_from(g, grid_list_index(g, column, row)); }

// Puts the cursor on a new cell: directly when it is visible, else by showing the named first cell.
void go(GridList* g, int column, int row, int first_column, int first_row) {
    // A visible target needs no repaint, and the proposed first cell is then ignored.
    if (visible(g, column, row)) {
        grid_list_move_cursor(g, column, row);
        return;
    }
    // The cursor is set before the repaint because grid_list_show_from highlights whichever cell
    // it names by then.
    g->cursor_column = static_cast<int16_t>(column);
    g->cursor_row = static_cast<int16_t>(row);
    // Callers pass first_column - 1 or first_row + 1 unchecked and rely on these clamps at the
    // edges.
    first_column = std::clamp(first_column, 0, static_cast<int>(g->max_first_column));
    first_row = std::clamp(first_row, 0, static_cast<int>(g->max_first_row));
    show_at(g, first_column, first_row);
}

// Needs at least one record; movement() turns an empty grid away before the key functions get
// here.
void last_position(const GridList* g, int& column, int& row) { grid_list_position(g, g->count - 1, column, row); }

// A new position past the last record becomes the last record's.
void clamp_to_last(const GridList* g, int& column, int& row) {
    // With 3 columns along the rows and 7 records, Down from column 1, row 1 aims at index 7,
    // which holds nothing, so the cursor goes to record 6 at column 0, row 2.
    if (!holds_record(g, column, row)) last_position(g, column, row);
}

int current(const GridList* g) { return grid_list_current(g); }

// Rewrites the cursor's text from g->shift on. The blanks come first, since a shifted text can be
// shorter than what it replaces; the cell's first column stays free as a margin, hence the + 1 and
// the width less 1.
void write_cursor_text(GridList* g) {
    int x = cell_x(g, g->cursor_column) + 1;
    int y = cell_y(g, g->cursor_row);
    canvas_fill_chars(g->canvas, x, y, g->cell_width - 1, ' ');
    canvas_name(g->canvas, x, y, grid_list_text(g, current(g)), g->cell_width - 1, NameCut::Mark, -1, g->shift);
}

bool cursor_shown(const GridList* g) { return g->cursor_column >= 0 && visible(g, g->cursor_column, g->cursor_row); }

// Has to run while the cursor is still on the shifted cell: the shift is a single value for the
// whole grid, and after a move the old cell would keep its shifted text.
void shift_reset(GridList* g) {
    if (g->shift == 0) return;
    g->shift = 0;
    if (cursor_shown(g)) write_cursor_text(g);
    grid_list_draw(g);
}

// Scrolls the text inside the cursor's cell by one step, leaving the view and the cursor where
// they are.
void shift_by(GridList* g, int delta) {
    if (!cursor_shown(g)) return;
    if (delta > 0) {
        const char* text = grid_list_text(g, current(g));
        // Stops when one more step would no longer fill the cell: with cell_width 11 and 14
        // single-width characters the shift ends at 4, where the last 10 are shown.
        if (text_width_after(text, g->shift + 1) < g->cell_width - 1) return;
    } else if (g->shift <= 0) {
        return;
    }
    g->shift = static_cast<int16_t>(g->shift + delta);
    write_cursor_text(g);
    grid_list_draw(g);
}

// Takes one row up or, with wrap_down, goes to the foot of the previous column. AtTop means there
// was nowhere to go.
int16_t key_up(GridList* g) {
    int c = g->cursor_column, r = g->cursor_row;
    if (current(g) == 0) return AtTop;
    bool wrapped = false;
    if (r > 0) {
        --r;
    } else if (g->wrap_down && c > 0) {
        --c;
        r = g->total_rows - 1;
        wrapped = true;
    } else {
        return AtTop;
    }
    clamp_to_last(g, c, r);
    // After a wrap the target is at the foot of the grid, so the view jumps to the last rows and
    // moves left only if the new column lies outside it.
    if (wrapped) {
        go(g, c, r, c < g->first_column ? g->first_column - 1 : g->first_column, g->max_first_row);
    } else {
        go(g, c, r, g->first_column, g->first_row - 1);
    }
    return Handled;
}

int16_t key_down(GridList* g) {
    int c = g->cursor_column, r = g->cursor_row;
    // The last record ends the movement even when empty cells follow it in the grid.
    if (current(g) == g->count - 1) return AtBottom;
    if (r + 1 < g->total_rows) {
        ++r;
    } else if (g->wrap_down && c + 1 < g->total_columns) {
        ++c;
        r = 0;
    } else {
        return AtBottom;
    }
    clamp_to_last(g, c, r);
    // Landing on row 0 needs the view at the top, and one column further right if the new column
    // is past the edge; on another row the view follows by one row.
    if (r != 0) {
        go(g, c, r, g->first_column, g->first_row + 1);
    } else {
        go(g, c, r, c >= g->first_column + g->visible_columns ? g->first_column + 1 : g->first_column, 0);
    }
    return Handled;
}

// Counterpart of key_up along a row: wrap_across leads to the end of the row above. It reports
// nothing, so movement() answers Handled even at the first record.
void key_left(GridList* g) {
    int c = g->cursor_column, r = g->cursor_row;
    if (current(g) == 0) return;
    bool wrapped = false;
    if (c > 0) {
        --c;
    } else if (g->wrap_across && r > 0) {
        c = g->total_columns - 1;
        --r;
        wrapped = true;
    } else {
        return;
    }
    clamp_to_last(g, c, r);
    // A wrap lands at the right end, so the view goes to its last columns and moves up only when
    // the new row is above it.
    if (wrapped) {
        go(g, c, r, g->max_first_column, r < g->first_row ? g->first_row - 1 : g->first_row);
    } else {
        go(g, c, r, g->first_column - 1, g->first_row);
    }
}

void key_right(GridList* g) {
    int c = g->cursor_column, r = g->cursor_row;
    if (current(g) == g->count - 1) return;
    if (c + 1 < g->total_columns) {
        ++c;
    } else if (g->wrap_across && r + 1 < g->total_rows) {
        c = 0;
        ++r;
    } else {
        return;
    }
    clamp_to_last(g, c, r);
    // Column 0 is reached by a wrap or by the clamp, and both need the view back at the left edge.
    if (c != 0) {
        go(g, c, r, g->first_column + 1, g->first_row);
    } else {
        go(g, c, r, 0, r >= g->first_row + g->visible_rows ? g->first_row + 1 : g->first_row);
    }
}

// Shows a new page with the cursor kept at its place within the view.
void page_to(GridList* g, int first_column, int first_row) {
    // The offset in the view is carried over: with first_row 0 and the cursor on row 3, a page
    // starting at row 10 puts it on row 13, or on the last record if that cell is empty.
    int c = first_column + (g->cursor_column - g->first_column);
    int r = first_row + (g->cursor_row - g->first_row);
    clamp_to_last(g, c, r);
    g->cursor_column = static_cast<int16_t>(c);
    g->cursor_row = static_cast<int16_t>(r);
    show_at(g, first_column, first_row);
}

// Pages backwards in record order. Along rows it goes left first, then to the right end of the
// rows above; down columns it goes up first, then to the foot of the columns to the left.
int16_t key_page_up(GridList* g) {
    // On the first page the key takes the cursor to the first record, and only a further press
    // answers AtTop.
    if (g->first_column == 0 && g->first_row == 0) {
        if (g->cursor_column == 0 && g->cursor_row == 0) return AtTop;
        grid_list_move_cursor(g, 0, 0);
        return Handled;
    }
    int fc = g->first_column, fr = g->first_row;
    if (!g->column_major) {
        if (fc == 0) {
            page_to(g, g->max_first_column, std::max(0, fr - g->visible_rows));
        } else {
            page_to(g, std::max(0, fc - g->visible_columns), fr);
        }
    } else if (fr == 0) {
        page_to(g, std::max(0, fc - g->visible_columns), g->max_first_row);
    } else {
        page_to(g, fc, std::max(0, fr - g->visible_rows));
    }
    return Handled;
}

// True when the view is in the bottom right corner, which is also the case when the whole grid
// fits.
bool at_max_first(const GridList* g) {
    return g->first_column == g->max_first_column && g->first_row == g->max_first_row;
}

// Mirror of key_page_up. On the last page the cursor goes to the last record first, and AtBottom
// is answered once it is there.
int16_t key_page_down(GridList* g) {
    if (at_max_first(g)) {
        if (current(g) == g->count - 1) return AtBottom;
        int c, r;
        last_position(g, c, r);
        go(g, c, r, g->first_column, g->first_row);
        return Handled;
    }
    int fc = g->first_column, fr = g->first_row;
    if (!g->column_major) {
        if (fc < g->max_first_column) {
            // The clamp makes the last page overlap the one before rather than run past the edge:
            // 10 columns with 4 visible page from 0 to 4 to 6.
            page_to(g, std::min<int>(fc + g->visible_columns, g->max_first_column), fr);
        } else {
            page_to(g, 0, std::min<int>(fr + g->visible_rows, g->max_first_row));
        }
    } else if (fr < g->max_first_row) {
        page_to(g, fc, std::min<int>(fr + g->visible_rows, g->max_first_row));
    } else {
        page_to(g, std::min<int>(fc + g->visible_columns, g->max_first_column), 0);
    }
    return Handled;
}

// Goes to the first cell of the view, not of the grid; key_first does the latter.
void key_home(GridList* g) {
    if (g->cursor_column == 0 && g->cursor_row == 0) return;
    grid_list_move_cursor(g, g->first_column, g->first_row);
}

// Aims at the view's last cell. If that holds no record the last record is taken, which can lie
// outside the view, and then grid_list_select scrolls to it.
void key_end(GridList* g) {
    int c = g->first_column + g->visible_columns - 1;
    int r = g->first_row + g->visible_rows - 1;
    clamp_to_last(g, c, r);
    if (visible(g, c, r)) {
        grid_list_move_cursor(g, c, r);
    } else {
        grid_list_select(g, grid_list_index(g, c, r));
    }
}

int16_t key_first(GridList* g) {
    if (g->first_column == 0 && g->first_row == 0 && g->cursor_column == 0 && g->cursor_row == 0) return AtTop;
    g->cursor_column = 0;
    g->cursor_row = 0;
    call_moved(g);
    grid_list_show_from(g, 0);
    return Handled;
}

// Shows the last page whatever the view was, so the cursor fields are set first for the repaint to
// highlight.
int16_t key_last(GridList* g) {
    if (at_max_first(g) && current(g) == g->count - 1) return AtBottom;
    int c, r;
    last_position(g, c, r);
    g->cursor_column = static_cast<int16_t>(c);
    g->cursor_row = static_cast<int16_t>(r);
    call_moved(g);
    show_at(g, g->max_first_column, g->max_first_row);
    return Handled;
}

// Movement keys: the shift goes first, and an empty grid only consumes them.
int16_t movement(GridList* g, int16_t scan) {
    shift_reset(g);
    // The key functions count on a cursor at 0 or above and at least one record, and this test
    // provides both.
    if (g->count <= 0) return Handled;
    switch (scan) {
    case SCAN_UP: return key_up(g);
    case SCAN_DOWN: return key_down(g);
    case SCAN_PGUP: return key_page_up(g);
    case SCAN_PGDN: return key_page_down(g);
    case SCAN_CTRL_PGUP: return key_first(g);
    case SCAN_CTRL_PGDN: return key_last(g);
    case SCAN_LEFT: key_left(g); break;
    case SCAN_RIGHT: key_right(g); break;
    case SCAN_HOME: key_home(g); break;
    case SCAN_END: key_end(g); break;
    default: break;
    }
    return Handled;
}

// The grid's own key callback, which a dialog may have replaced.
int16_t grid_key(GridList* grid, int16_t ascii, int16_t scan) { return grid->key(grid, ascii, scan); }
// The cast holds because the function is registered for KIND_GRID_LIST alone.
int16_t grid_mouse(ControlHeader* c, const MouseEvent& event) {
    return grid_list_mouse(static_cast<GridList*>(c), event);
}

// The key entry is grid_key rather than grid_list_key, so that each grid's own callback is looked
// up at the time of the key.
void register_ops() {
    ControlOps ops = control_ops_of<GridList, grid_list_focus, grid_list_unfocus, grid_list_draw, grid_key>();
    ops.mouse = grid_mouse;
    control_ops_register(KIND_GRID_LIST, ops);
}
}  // namespace

// Shared by all grids and read at each paint, so a change shows in every grid as it is next
// painted. Indexed by Slot.
uint8_t grid_list_palette[8] = {0x30, 0x5F, 0x78, 0x7F, 0x7E, 0x7A, 0x3E, 0x31};

GridList* grid_list_create(const GridListParams& p, Window* window) {
    const int visible_columns = std::max(p.visible_columns, 1);
    const int visible_rows = std::max(p.visible_rows, 1);
    auto grid = std::make_unique<GridList>();
    control_setup(*grid, p.x, p.y, p.label, p.hot_index, window);
    canvas_alloc(grid->canvas, p.width, p.height);
    canvas_alloc(grid->label_canvas, p.width, 1);
    grid->visible_columns = static_cast<int16_t>(visible_columns);
    grid->visible_rows = static_cast<int16_t>(visible_rows);
    // One separator column goes between neighbouring cells: width 32 with 3 columns gives (32 - 3
    // + 1) / 3 = 10, and 3 * 10 + 2 fills the 32. A remainder stays unused at the right.
    grid->cell_width = static_cast<int16_t>((p.width - visible_columns + 1) / visible_columns);
    grid->cell_height = static_cast<int16_t>(std::max(1, p.height / visible_rows));
    grid->paint_item = p.paint_item ? p.paint_item : grid_list_paint_item;
    grid->key = p.key ? p.key : grid_list_key;
    grid->moved = p.moved;
    grid->type_ahead = p.type_ahead ? p.type_ahead : grid_list_type_ahead;
    grid->wrap_across = static_cast<int16_t>(p.wrap_across);
    grid->wrap_down = static_cast<int16_t>(p.wrap_down);
    grid->column_major = static_cast<int16_t>(p.column_major);
    // user[1] is cleared only here and outlives a change of records, while grid_list_set_items
    // clears user[0] and user[2].
    grid->user[1] = 0;

    // The palette has to be selected before the label row and the area are filled from it.
    palette_select(grid_list_palette, colour_palette, mono_palette);
    const uint8_t fill = area_frame(window, p.x, p.y, p.width, p.height);
    label_row_build(*grid, grid->label_canvas, fill, grid_list_palette[LABEL], grid_list_palette[HOT],
                    grid_list_palette[INDICATOR]);
    canvas_fill_cells(grid->canvas, 0, 0, p.width * p.height, ' ', grid_list_palette[AREA]);

    grid_list_set_items(grid.get(), p.total_columns, p.total_rows, p.count, p.record_size, p.records);

    register_ops();
    // The raw pointer is taken before the move empties grid. If the window refuses the control, it
    // must not be used, hence the null result.
    GridList* result = grid.get();
    if (!window_add_control(window, KIND_GRID_LIST, std::move(grid))) return nullptr;
    return result;
}

// Starts over on another set of records: cursor on the first (or -1 when there are none), view at
// the top left. The caller's array must stay in place while the grid uses it.
void grid_list_set_items(GridList* grid, int total_columns, int total_rows, int count, int record_size,
                         const void* records) {
    grid->total_columns = static_cast<int16_t>(std::max(total_columns, 0));
    grid->total_rows = static_cast<int16_t>(std::max(total_rows, 0));
    grid->count = static_cast<int16_t>(std::max(count, 0));
    grid->record_size = static_cast<int16_t>(record_size);
    grid->records = records;
    grid->shift = 0;
    grid->user[0] = grid->user[2] = 0;
    grid->cursor_column = grid->cursor_row = static_cast<int16_t>(grid->count > 0 ? 0 : -1);
    grid->first_column = grid->first_row = 0;
    limits(grid);
}

// With 4 columns along the rows, column 1 of row 2 is 1 + 2 * 4 = 9; with 5 rows down the columns,
// column 2 at row 1 is 1 + 2 * 5 = 11.
int grid_list_index(const GridList* grid, int column, int row) {
    return grid->column_major ? row + column * grid->total_rows : column + row * grid->total_columns;
}

// Inverse of grid_list_index. The lower limit of 1 prevents a division by zero in a grid without
// rows or columns.
void grid_list_position(const GridList* grid, int index, int& column, int& row) {
    if (grid->column_major) {
        int rows = std::max<int>(grid->total_rows, 1);
        column = index / rows;
        row = index % rows;
    } else {
        int columns = std::max<int>(grid->total_columns, 1);
        column = index % columns;
        row = index / columns;
    }
}

int grid_list_current(const GridList* grid) {
    if (grid->cursor_column < 0) return -1;
    return grid_list_index(grid, grid->cursor_column, grid->cursor_row);
}

// Does no range check: index must name a record, and an empty grid's -1 would point before the
// array.
const char* grid_list_text(const GridList* grid, int index) {
    return static_cast<const char*>(grid->records) + static_cast<ptrdiff_t>(index) * grid->record_size;
}

// Makes the cell of record index the top-left one and repaints the canvas. The first cell is not
// limited here, so callers clamp it to max_first_column and max_first_row beforehand.
void grid_list_show_from(GridList* grid, int index) {
    int first_column, first_row;
    grid_list_position(grid, std::max(index, 0), first_column, first_row);
    canvas_fill_cells(grid->canvas, 0, 0, grid->canvas.width * grid->canvas.height, ' ', grid_list_palette[AREA]);
    grid->first_column = static_cast<int16_t>(first_column);
    grid->first_row = static_cast<int16_t>(first_row);
    int last_column = std::min<int>(grid->total_columns, first_column + grid->visible_columns);
    int last_row = std::min<int>(grid->total_rows, first_row + grid->visible_rows);
    for (int column = first_column; column < last_column; ++column) {
        for (int row = first_row; row < last_row; ++row) {
            int i = grid_list_index(grid, column, row);
            // The grid may have more cells than records; those past the last stay blank.
            if (i < grid->count) {
                grid->paint_item(grid, static_cast<int16_t>(cell_x(grid, column) + 1),
                                 static_cast<int16_t>(cell_y(grid, row)), static_cast<int16_t>(i));
            }
        }
    }
    int rows = std::min<int>(grid->visible_rows, grid->canvas.height);
    for (int r = 0; r < rows; ++r) {
        for (int k = 0; k + 1 < grid->visible_columns; ++k) {
            // With cell_width 10 the separators stand in canvas columns 10, 21 and so on, with
            // none after the last grid column.
            canvas_fill_cells(grid->canvas, grid->cell_width + k * (grid->cell_width + 1), r, 1, 0xB3,
                              grid_list_palette[SEPARATOR]);
        }
    }
    // Comes last because the fill and the painted items have overwritten the cursor's colour.
    highlight(grid, true);
    grid_list_draw(grid);
}

void grid_list_paint_item(GridList* grid, int16_t column, int16_t row, int16_t index) {
    if (index < grid->count)
        canvas_name(grid->canvas, column, row, grid_list_text(grid, index), grid->cell_width - 1, NameCut::Mark);
}

// Expects a cell that is in view and holds a record; it neither checks nor scrolls.
void grid_list_move_cursor(GridList* grid, int column, int row) {
    highlight(grid, false);
    grid->cursor_column = static_cast<int16_t>(column);
    grid->cursor_row = static_cast<int16_t>(row);
    highlight(grid, true);
    call_moved(grid);
    grid_list_draw(grid);
}

void grid_list_draw(GridList* grid) {
    if (!control_shown(*grid)) return;
    control_put(*grid);
    // An empty grid counts as having nothing to scroll, even if its totals exceed the view.
    label_row_draw(*grid, grid->label_canvas,
                   grid->count > 0 && (grid->max_first_column > 0 || grid->max_first_row > 0),
                   grid->first_column == 0 && grid->first_row == 0, at_max_first(grid));
}

void grid_list_focus(GridList* grid) {
    // The flag is set first because highlight() chooses between the active and the idle cursor
    // colour by it.
    grid->focused = 1;
    paint_label(grid, grid_list_palette[LABEL_FOCUSED]);
    highlight(grid, true);
    grid_list_draw(grid);
    // The moved callback also runs on gaining focus, so it must cope with an unchanged position
    // and with an empty grid.
    call_moved(grid);
}

void grid_list_unfocus(GridList* grid) {
    grid->focused = 0;
    cursor_hide();
    paint_label(grid, grid_list_palette[LABEL]);
    highlight(grid, true);
    grid_list_draw(grid);
}

int16_t grid_list_select(GridList* grid, int index) {
    if (index < 0 || index >= grid->count) return 1;
    int c, r;
    grid_list_position(grid, index, c, r);
    // A record out of view is brought to about the middle column and to the bottom row: row 25
    // with 10 rows visible gives first row 16, within the limits of the grid.
    int candidate_column = std::min<int>(std::max(0, c - grid->visible_columns / 2), grid->max_first_column);
    int candidate_row = std::min<int>(std::max(0, r - grid->visible_rows + 1), grid->max_first_row);
    if (!visible(grid, c, r)) {
        grid->cursor_column = static_cast<int16_t>(c);
        grid->cursor_row = static_cast<int16_t>(r);
        show_at(grid, candidate_column, candidate_row);
        return 1;
    }
    if (grid->cursor_column != c || grid->cursor_row != r) grid_list_move_cursor(grid, c, r);
    return 0;
}

// Takes the first record whose initial is the typed letter or a later one, which suits sorted
// records: among Adams, Clark and Evans, d selects Evans and z falls through to the last.
void grid_list_type_ahead(GridList* grid, int16_t ch) {
    shift_reset(grid);
    if (grid->count <= 0) return;
    int wanted = std::toupper(ch & 0xFF);
    for (int i = 0; i < grid->count; ++i) {
        if (std::toupper(static_cast<unsigned char>(*grid_list_text(grid, i))) >= wanted) {
            grid_list_select(grid, i);
            return;
        }
    }
    grid_list_select(grid, grid->count - 1);
}

int16_t grid_list_mouse(GridList* grid, const MouseEvent& event) {
    using Action = MouseEvent::Action;
    if (grid->count <= 0) return Handled;
    if (event.action == Action::WheelUp || event.action == Action::WheelDown) {
        // The wheel reuses the arrow keys' steps, wrapping included, and stops early at either
        // end.
        for (int i = 0; i < 3; ++i)
            if (movement(grid, event.action == Action::WheelUp ? SCAN_UP : SCAN_DOWN) != Handled) break;
        return Handled;
    }
    int x = 0, y = 0;
    if (!control_cell(*grid, event, x, y)) return Handled;
    // The separator column between cells belongs to neither.
    if (x % (grid->cell_width + 1) == grid->cell_width) return Handled;
    // Each cell takes cell_width + 1 columns with its separator: at cell_width 10, x = 22 is the
    // third visible column, and x = 21 was turned away above as a separator.
    const int column = grid->first_column + x / (grid->cell_width + 1);
    const int row = grid->first_row + y / grid->cell_height;
    // Rounding in the cell size can leave spare columns or rows at the edges, which would count as
    // cells beyond the view.
    if (column >= grid->first_column + grid->visible_columns || row >= grid->first_row + grid->visible_rows ||
        !holds_record(grid, column, row))
        return Handled;
    shift_reset(grid);
    // A press on the current cell moves nothing, so the moved callback is not run again.
    if (column != grid->cursor_column || row != grid->cursor_row) grid_list_move_cursor(grid, column, row);
    return event.clicks == 2 ? MOUSE_AS_ENTER : int16_t{Handled};
}

int16_t grid_list_key(GridList* grid, int16_t ascii, int16_t scan) {
    // A nonzero ascii is judged without looking at scan: letters search, and others such as digits
    // or Enter are passed back as NotHandled.
    if (ascii != 0) {
        if (ascii < 0x80 && std::isalpha(ascii)) {
            grid->type_ahead(grid, ascii);
            return Handled;
        }
        return NotHandled;
    }
    switch (scan) {
    case SCAN_HOME:
    case SCAN_UP:
    case SCAN_PGUP:
    case SCAN_LEFT:
    case SCAN_RIGHT:
    case SCAN_END:
    case SCAN_DOWN:
    case SCAN_PGDN:
    case SCAN_CTRL_PGDN:
    case SCAN_CTRL_PGUP: return movement(grid, scan);
    case SCAN_CTRL_LEFT: shift_by(grid, -1); return Handled;
    case SCAN_CTRL_RIGHT: shift_by(grid, 1); return Handled;
    // These keys are consumed without effect.
    case scan_f(2):
    case SCAN_CTRL_END:
    case SCAN_CTRL_HOME: return Handled;
    default: return NotHandled;
    }
}
