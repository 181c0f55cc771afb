#pragma once
// Records shown as cells of a grid, laid out along rows or down columns, scrolled both ways.
#include <cstdint>

#include "ui/canvas.h"
#include "ui/control.h"

struct Window;
struct GridList;

using GridPaintItem = void (*)(GridList* grid, int16_t column, int16_t row, int16_t index);
using GridKey = int16_t (*)(GridList* grid, int16_t ascii, int16_t scan);
using GridMoved = void (*)(GridList* grid);
using GridTypeAhead = void (*)(GridList* grid, int16_t ch);

struct GridList : Control {
    int16_t visible_columns = 1, visible_rows = 1;
    int16_t total_columns = 0, total_rows = 0;
    int16_t cell_width = 1;
    int16_t cell_height = 1;
    int16_t first_column = 0, first_row = 0;
    int16_t max_first_column = 0, max_first_row = 0;
    int16_t cursor_column = -1, cursor_row = -1;
    int16_t column_major = 0;
    int16_t count = 0;
    int16_t record_size = 0;
    int16_t shift = 0;
    int16_t wrap_across = 0;
    int16_t wrap_down = 0;
    const void* records = nullptr;  // a record's text starts at its first byte
    Canvas label_canvas;
    int16_t user[3] = {};
    GridPaintItem paint_item = nullptr;
    GridKey key = nullptr;
    GridMoved moved = nullptr;
    GridTypeAhead type_ahead = nullptr;
};

extern uint8_t grid_list_palette[8];

struct GridListParams {
    int x = 0, y = 0;                    // the grid area's top-left cell in the window; the label row is y - 1
    int width = 0, height = 0;           // the grid area in cells
    int visible_columns = 1;             // grid columns shown at once; below 1 taken as 1
    int visible_rows = 1;                // grid rows shown at once; below 1 taken as 1
    int total_columns = 0;               // the whole grid's columns
    int total_rows = 0;                  // the whole grid's rows
    int count = 0;                       // records
    int record_size = 0;                 // bytes from one record to the next
    int wrap_across = 0;                 // Left and Right pass on to the previous or next row
    int wrap_down = 0;                   // Up and Down pass on to the previous or next column
    int column_major = 0;                // records run down the columns rather than along the rows
    const void* records = nullptr;       // a record's text starts at its first byte
    const char* label = "";              // the label row's text
    int hot_index = -1;                  // the label's hot-key letter, -1 for none
    GridPaintItem paint_item = nullptr;  // paints one record; null: grid_list_paint_item
    GridKey key = nullptr;               // the key handler; null: grid_list_key
    GridMoved moved = nullptr;           // called when the cursor moved; may stay null
    GridTypeAhead type_ahead = nullptr;  // a typed letter; null: grid_list_type_ahead
};

// The grid belongs to the window's control table.
GridList* grid_list_create(const GridListParams& params, Window* window);
void grid_list_set_items(GridList* grid, int total_columns, int total_rows, int count, int record_size,
                         const void* records);
void grid_list_show_from(GridList* grid, int index);
// 1 when index is out of range, else whether the grid was repainted.
int16_t grid_list_select(GridList* grid, int index);
void grid_list_move_cursor(GridList* grid, int column, int row);
void grid_list_focus(GridList* grid);
void grid_list_unfocus(GridList* grid);
void grid_list_draw(GridList* grid);

// Record index of a grid position, and the position of a record.
int grid_list_index(const GridList* grid, int column, int row);
void grid_list_position(const GridList* grid, int index, int& column, int& row);
// The current record, -1 when the grid is empty.
int grid_list_current(const GridList* grid);
const char* grid_list_text(const GridList* grid, int index);

void grid_list_paint_item(GridList* grid, int16_t column, int16_t row, int16_t index);
int16_t grid_list_key(GridList* grid, int16_t ascii, int16_t scan);
void grid_list_type_ahead(GridList* grid, int16_t ch);
// A press on a record's cell moves the cursor there (a second press of a
// double click answers MOUSE_AS_ENTER); a wheel step moves it three records
// up or down.
int16_t grid_list_mouse(GridList* grid, const MouseEvent& event);
