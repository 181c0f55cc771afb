#pragma once
// A scrolling list of fixed-size records drawn through replaceable callbacks.
#include <cstdint>

#include "ui/canvas.h"
#include "ui/control.h"

struct Window;
struct ListBox;

using ListPaintItem = void (*)(ListBox* list, int16_t column, int16_t row, int16_t index);
using ListKey = int16_t (*)(ListBox* list, int16_t ascii, int16_t scan);
using ListMoved = void (*)(ListBox* list);
using ListTypeAhead = void (*)(ListBox* list, int16_t ch);
// PAINT_CLEAR: every row in the area's colours; PAINT_CURSOR: the cursor row, highlighted when on.
enum RowPaint : int16_t { PAINT_CURSOR = 0, PAINT_CLEAR = 1 };
using ListPaintRows = void (*)(ListBox* list, RowPaint paint, bool on);
using ListMouse = int16_t (*)(ListBox* list, const MouseEvent& event);

// Columns 0 and width - 1 of the canvas are margins.
struct ListBox : Control {
    int16_t top = 0;
    int16_t max_top = 0;
    int16_t max_row = -1;
    int16_t row = -1;
    int16_t count = 0;
    int16_t record_size = 0;
    int16_t alt_offset = 0;
    int16_t text_offset = 0;
    int16_t shift = 0;
    const void* records = nullptr;
    Canvas label_canvas;
    int16_t user[3] = {};
    ListPaintItem paint_item = nullptr;
    ListKey key = nullptr;
    ListMoved moved = nullptr;
    ListTypeAhead type_ahead = nullptr;
    ListPaintRows paint_rows = nullptr;
    ListMouse mouse = nullptr;
};

extern uint8_t list_box_palette[11];

struct ListBoxParams {
    int x = 0, y = 0;                    // the list area's top-left cell in the window; the label row is y - 1
    int width = 0, height = 0;           // the list area, margins included; height is the rows shown
    int count = 0;                       // records
    int record_size = 0;                 // bytes from one record to the next
    int alt_offset = 0;                  // offset of the alternate text F2 shows; 0 for none
    const void* records = nullptr;       // a record's text starts at its first byte
    const char* label = "";              // the label row's text
    int hot_index = -1;                  // the label's hot-key letter, -1 for none
    ListPaintItem paint_item = nullptr;  // paints one record; null: list_box_paint_item
    ListKey key = nullptr;               // the key handler; null: list_box_key
    ListMoved moved = nullptr;           // called when the cursor moved; may stay null
    ListTypeAhead type_ahead = nullptr;  // a typed letter; null: list_box_type_ahead
    ListPaintRows paint_rows = nullptr;  // clears and highlights rows itself; may stay null
    ListMouse mouse = nullptr;           // a press or wheel step on the list; null: list_box_mouse
};

// The list belongs to the window's control table.
ListBox* list_box_create(const ListBoxParams& params, Window* window);
void list_box_set_items(ListBox* list, int count, int record_size, int alt_offset, const void* records);
void list_box_show_from(ListBox* list, int first);
// A new height for the list area (its monochrome frame painted again on the
// owner's canvas): the record under the cursor stays under it, the rows
// scrolling only as far as they must; the list is shown again.
void list_box_resize(ListBox* list, int height);
// 1 when index is out of range, else whether the rows were repainted.
int16_t list_box_select(ListBox* list, int index);
void list_box_move_row(ListBox* list, int row);
void list_box_highlight(ListBox* list, bool on);
void list_box_focus(ListBox* list);
void list_box_unfocus(ListBox* list);
void list_box_draw(ListBox* list);
int16_t list_box_line_up(ListBox* list);
int16_t list_box_line_down(ListBox* list);
int16_t list_box_page_up(ListBox* list);
int16_t list_box_page_down(ListBox* list);
int16_t list_box_first(ListBox* list);
int16_t list_box_last(ListBox* list);
void list_box_shift_left(ListBox* list);
void list_box_shift_right(ListBox* list);
void list_box_shift_reset(ListBox* list);

// The text of a record as the default painter shows it (at text_offset).
const char* list_box_text(const ListBox* list, int index);

void list_box_paint_item(ListBox* list, int16_t column, int16_t row, int16_t index);
int16_t list_box_key(ListBox* list, int16_t ascii, int16_t scan);
void list_box_type_ahead(ListBox* list, int16_t ch);
// The rows a wheel step moves.
constexpr int WHEEL_LINES = 3;
// A press on a record's row moves the cursor there (a second press of a double
// click answers MOUSE_AS_ENTER); a wheel step moves it WHEEL_LINES rows,
// scrolling at the edges.
int16_t list_box_mouse(ListBox* list, const MouseEvent& event);
