/*
 * Runs a scrolling list over an array of fixed-size records, painting into a canvas that
 * list_box_draw puts on the screen while the control is shown. The record under the cursor is top
 * + row: top is the first record on the page and row the line within it. Line steps move row
 * inside the page and change top only at its edges, while page steps change top and keep row until
 * an end is reached. Loading records resets the position but paints none of them, so a repaint
 * such as list_box_show_from has to follow.
 */
#include "ui/list_box.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "platform/terminal/locale_text.h"
#include "platform/terminal/keys.h"
#include "ui/control_paint.h"
#include "ui/label_row.h"

namespace {
constexpr uint8_t colour_palette[11] = {0x30, 0x5F, 0x78, 0x7F, 0x7E, 0x7A, 0x3E, 0x31, 0x38, 0x1F, 0x3A};
constexpr uint8_t mono_palette[11] = {0x07, 0x70, 0x07, 0x0F, 0x0F, 0x07, 0x0F, 0x07, 0x07, 0x70, 0x0F};

// Indexes into list_box_palette and its two source tables, which must keep the same order. Only
// the first seven of the eleven entries have names here.
enum Slot { AREA = 0, CURSOR = 1, LABEL = 2, LABEL_FOCUSED = 3, HOT = 4, INDICATOR = 5, CURSOR_IDLE = 6 };

int16_t width_of(const ListBox* l) { return l->canvas.width; }
int16_t height_of(const ListBox* l) { return l->canvas.height; }

// Must run again whenever count or the canvas height changes. With 25 records and 10 rows, max_top
// is 15 and max_row 9; with 3 records they are 0 and 2. An empty list gets max_row -1, which
// matches its row of -1.
void limits(ListBox* l) {
    l->max_top = static_cast<int16_t>(std::max(0, l->count - height_of(l)));
    l->max_row = static_cast<int16_t>(std::min<int>(height_of(l), l->count) - 1);
}

void clear_area(ListBox* l) {
    if (l->paint_rows) {
        l->paint_rows(l, PAINT_CLEAR, true);
    } else {
        canvas_fill_cells(l->canvas, 0, 0, width_of(l) * height_of(l), ' ', list_box_palette[AREA]);
    }
}

void call_moved(ListBox* l) {
    if (l->moved) l->moved(l);
}

void paint_label(ListBox* l, uint8_t attr) { label_row_paint(*l, l->label_canvas, attr, list_box_palette[HOT]); }

// Rewrites the cursor row's text from position `shift`.
void rewrite_row(ListBox* l) {
    // Blanks go in first because the shifted text may be shorter than the text it replaces.
    // Starting at column 1 and covering width - 2 cells leaves both margins alone.
    canvas_fill_chars(l->canvas, 1, l->row, width_of(l) - 2, ' ');
    canvas_name(l->canvas, 1, l->row, list_box_text(l, l->top + l->row), width_of(l) - 2, NameCut::Mark, -1, l->shift);
    list_box_highlight(l, true);
    list_box_draw(l);
}

// The list's own key callback, which a dialog may have replaced.
int16_t list_key(ListBox* list, int16_t ascii, int16_t scan) { return list->key(list, ascii, scan); }
int16_t list_mouse(ControlHeader* c, const MouseEvent& event) {
    auto* list = static_cast<ListBox*>(c);
    return list->mouse(list, event);
}

// The handlers are registered per control kind, not per list. That is why list_key and list_mouse
// look up the callback in the list itself, letting two lists behave differently under one
// registration.
void register_ops() {
    ControlOps ops = control_ops_of<ListBox, list_box_focus, list_box_unfocus, list_box_draw, list_key>();
    ops.mouse = list_mouse;
    control_ops_register(KIND_LIST_BOX, ops);
}
}  // namespace

uint8_t list_box_palette[11] = {0x30, 0x5F, 0x78, 0x7F, 0x7E, 0x7A, 0x3E, 0x31, 0x38, 0x1F, 0x3A};

ListBox* list_box_create(const ListBoxParams& p, Window* window) {
    auto list = std::make_unique<ListBox>();
    control_setup(*list, p.x, p.y, p.label, p.hot_index, window);
    canvas_alloc(list->canvas, p.width, p.height);
    canvas_alloc(list->label_canvas, p.width, 1);
    list->paint_item = p.paint_item ? p.paint_item : list_box_paint_item;
    list->key = p.key ? p.key : list_box_key;
    list->moved = p.moved;
    list->type_ahead = p.type_ahead ? p.type_ahead : list_box_type_ahead;
    list->paint_rows = p.paint_rows;
    list->mouse = p.mouse ? p.mouse : list_box_mouse;
    // list_box_set_items clears user[0] at each load, but user[1] and user[2] are cleared only
    // here and so keep their values when the records are replaced.
    list->user[1] = list->user[2] = 0;

    palette_select(list_box_palette, colour_palette, mono_palette);
    const uint8_t fill = area_frame(window, p.x, p.y, p.width, p.height);
    label_row_build(*list, list->label_canvas, fill, list_box_palette[LABEL], list_box_palette[HOT],
                    list_box_palette[INDICATOR]);
    clear_area(list.get());

    // list_box_set_items keeps the alternate text when this offset is nonzero, so zero makes a new
    // list start with the main text.
    list->text_offset = 0;
    list_box_set_items(list.get(), p.count, p.record_size, p.alt_offset, p.records);

    register_ops();
    // The plain pointer is taken before ownership moves to the window, because list can no longer
    // be relied on afterwards.
    ListBox* result = list.get();
    if (!window_add_control(window, KIND_LIST_BOX, std::move(list))) return nullptr;
    return result;
}

// Keeps only the pointer to the records, so the array must stay in place for as long as the list
// uses it. A negative count is taken as 0, and an empty list has row -1.
void list_box_set_items(ListBox* list, int count, int record_size, int alt_offset, const void* records) {
    list->count = static_cast<int16_t>(std::max(count, 0));
    list->record_size = static_cast<int16_t>(record_size);
    list->alt_offset = static_cast<int16_t>(alt_offset);
    list->records = records;
    // A list that was showing the alternate text goes on doing so at the new records' offset; a
    // new alt_offset of 0 returns it to the main text.
    if (list->text_offset != 0) list->text_offset = list->alt_offset;
    list->shift = 0;
    list->user[0] = 0;
    list->top = 0;
    list->row = static_cast<int16_t>(list->count > 0 ? 0 : -1);
    limits(list);
}

// Does no range check, so index must lie in 0 to count - 1. With 40-byte records and text_offset
// 12, record 3 gives byte 3 * 40 + 12 = 132.
const char* list_box_text(const ListBox* list, int index) {
    return static_cast<const char*>(list->records) + static_cast<ptrdiff_t>(index) * list->record_size +
           list->text_offset;
}

// Neither clamps first nor changes row: callers pass a valid top, and set row beforehand or move
// it afterwards with list_box_move_row.
void list_box_show_from(ListBox* list, int first) {
    clear_area(list);
    // With 3 records and 10 rows, end is 3 and the other seven rows stay as clear_area left them.
    int end = std::min<int>(list->count, first + height_of(list));
    if (end <= 0) canvas_text(list->canvas, 1, 0, "- None -", 0);
    for (int i = 0; first + i < end; ++i) {
        list->paint_item(list, 1, static_cast<int16_t>(i), static_cast<int16_t>(first + i));
    }
    list->top = static_cast<int16_t>(first);
    list_box_highlight(list, true);
    list_box_draw(list);
}

void list_box_resize(ListBox* list, int height) {
    if (height < 1) return;
    const int width = width_of(list);
    // The record number is saved because row alone loses its meaning once top changes.
    const int index = list->row >= 0 ? list->top + list->row : -1;
    canvas_alloc(list->canvas, width, height);
    if (list->owner) area_frame(list->owner, list->x, list->y, width, height);
    limits(list);
    int top = std::min<int>(list->top, list->max_top);
    if (index >= 0) {
        // Keeps the record inside the new page with the least scrolling. Going from 10 rows to 4
        // with top 20 and record 27, the allowed range is 24 to 27, so top becomes 24 and row 3.
        top = std::clamp(top, std::max(index - height + 1, 0), index);
        list->row = static_cast<int16_t>(index - top);
    }
    list_box_show_from(list, top);
    call_moved(list);
}

void list_box_paint_item(ListBox* list, int16_t column, int16_t row, int16_t index) {
    canvas_name(list->canvas, column, row, list_box_text(list, index), list->canvas.width - 1 - column, NameCut::Mark);
}

// A paint_rows callback replaces the default painting completely. It is called before the test of
// row, so it must cope with row -1 in an empty list.
void list_box_highlight(ListBox* list, bool on) {
    if (list->paint_rows) {
        list->paint_rows(list, PAINT_CURSOR, on);
        return;
    }
    if (list->row < 0) return;
    uint8_t attr = !on             ? list_box_palette[AREA]
                   : list->focused ? list_box_palette[CURSOR]
                                   : list_box_palette[CURSOR_IDLE];
    canvas_set_attr(list->canvas, 0, list->row, width_of(list), attr, ATTR_WHOLE);
}

void list_box_move_row(ListBox* list, int row) {
    // The old row has to lose its highlight while list->row still names it. The new row is not
    // checked, so callers must keep it within 0 to max_row.
    list_box_highlight(list, false);
    list->row = static_cast<int16_t>(row);
    list_box_highlight(list, true);
    call_moved(list);
    list_box_draw(list);
}

void list_box_draw(ListBox* list) {
    if (!control_shown(*list)) return;
    control_put(*list);
    label_row_draw(*list, list->label_canvas, list->count > 0 && list->max_top > 0, list->top == 0,
                   list->top == list->max_top);
}

void list_box_focus(ListBox* list) {
    // Set before painting, because list_box_highlight picks the active or idle cursor colour from
    // this flag.
    list->focused = 1;
    paint_label(list, list_box_palette[LABEL_FOCUSED]);
    list_box_highlight(list, true);
    list_box_draw(list);
    call_moved(list);
}

void list_box_unfocus(ListBox* list) {
    list->focused = 0;
    cursor_hide();
    paint_label(list, list_box_palette[LABEL]);
    list_box_highlight(list, true);
    list_box_draw(list);
}

int16_t list_box_select(ListBox* list, int index) {
    if (index < 0 || index >= list->count) return 1;
    int height = height_of(list);
    // Places the record near the middle of the page: with 10 rows, record 50 gives top 46 and
    // lands on row 4.
    int centred = std::max(0, index - (height - 1) / 2);
    int16_t repainted = 0;
    if (index < list->top) {
        list_box_show_from(list, centred);
        repainted = 1;
    } else if (index >= list->top + height) {
        // Near the end the centred top could leave blank rows. With 100 records and 10 rows,
        // record 97 would give 93, so it is capped at 90 and the cursor goes to row 7.
        list_box_show_from(list, std::min<int>(centred, list->max_top));
        repainted = 1;
    }
    if (list->row != index - list->top) list_box_move_row(list, index - list->top);
    return repainted;
}

int16_t list_box_line_up(ListBox* list) {
    list_box_shift_reset(list);
    if (list->count <= 0) return Handled;
    if (list->row >= 1) {
        list_box_move_row(list, list->row - 1);
        return Handled;
    }
    if (list->top == 0) return AtTop;
    int width = width_of(list);
    // The highlight is part of the cells, so it is removed before the rows are copied; otherwise
    // it would travel with them. Only the newly exposed row is then painted through paint_item.
    list_box_highlight(list, false);
    --list->top;
    std::memmove(list->canvas.cells.data() + width, list->canvas.cells.data(),
                 sizeof(Cell) * static_cast<size_t>(width) * (height_of(list) - 1));
    canvas_fill_chars(list->canvas, 1, 0, width - 1, ' ');
    list->paint_item(list, 1, 0, list->top);
    list_box_highlight(list, true);
    call_moved(list);
    list_box_draw(list);
    return Handled;
}

int16_t list_box_line_down(ListBox* list) {
    list_box_shift_reset(list);
    if (list->count <= 0) return Handled;
    if (list->row < list->max_row) {
        list_box_move_row(list, list->row + 1);
        return Handled;
    }
    if (list->top == list->max_top) return AtBottom;
    int width = width_of(list);
    int height = height_of(list);
    list_box_highlight(list, false);
    std::memmove(list->canvas.cells.data(), list->canvas.cells.data() + width,
                 sizeof(Cell) * static_cast<size_t>(width) * (height - 1));
    canvas_fill_chars(list->canvas, 1, height - 1, width - 1, ' ');
    // top is not advanced until below, so the record entering at the bottom is still top + height.
    list->paint_item(list, 1, static_cast<int16_t>(height - 1), static_cast<int16_t>(list->top + height));
    list_box_highlight(list, true);
    ++list->top;
    call_moved(list);
    list_box_draw(list);
    return Handled;
}

int16_t list_box_page_up(ListBox* list) {
    list_box_shift_reset(list);
    if (list->count <= 0) return Handled;
    if (list->top <= 0) {
        if (list->row <= 0) return AtTop;
        list_box_move_row(list, 0);
    } else {
        list_box_show_from(list, std::max(0, list->top - height_of(list)));
    }
    return Handled;
}

int16_t list_box_page_down(ListBox* list) {
    list_box_shift_reset(list);
    if (list->count <= 0) return Handled;
    if (list->top == list->max_top) {
        if (list->row == list->max_row) return AtBottom;
        list_box_move_row(list, list->max_row);
    } else {
        // The last step may be shorter than a page: with 25 records, 10 rows and top 10, it goes
        // to 15 rather than 20. The cursor keeps its screen row.
        list_box_show_from(list, std::min<int>(list->top + height_of(list), list->max_top));
    }
    return Handled;
}

int16_t list_box_first(ListBox* list) {
    list_box_shift_reset(list);
    if (list->count <= 0) return Handled;
    if (list->top == 0 && list->row == 0) return AtTop;
    list->row = 0;
    call_moved(list);
    list_box_show_from(list, 0);
    return Handled;
}

int16_t list_box_last(ListBox* list) {
    list_box_shift_reset(list);
    if (list->count <= 0) return Handled;
    if (list->top == list->max_top && list->row == list->max_row) return AtBottom;
    list->row = list->max_row;
    call_moved(list);
    list_box_show_from(list, list->max_top);
    return Handled;
}

void list_box_shift_left(ListBox* list) {
    if (list->row < 0) return;
    const char* text = list_box_text(list, list->top + list->row);
    // The text area is width - 2 cells. In a 20-cell list, 18 remaining cells already fit and stop
    // the shift, while 19 allow one more step.
    if (text_width_after(text, list->shift) < width_of(list) - 1) return;
    ++list->shift;
    rewrite_row(list);
}

void list_box_shift_right(ListBox* list) {
    if (list->row < 0 || list->shift <= 0) return;
    --list->shift;
    rewrite_row(list);
}

void list_box_shift_reset(ListBox* list) {
    if (list->shift == 0) return;
    list->shift = 0;
    rewrite_row(list);
}

// Selects the first record whose first letter is equal to or after the typed one, ignoring case,
// and falls back to the last record. This works as a lookup only when the records are sorted by
// that letter. The comparison reads the record's first byte, even while the alternate text is
// shown.
void list_box_type_ahead(ListBox* list, int16_t ch) {
    list_box_shift_reset(list);
    if (list->count <= 0) return;
    int wanted = std::toupper(ch & 0xFF);
    for (int i = 0; i < list->count; ++i) {
        auto first = static_cast<unsigned char>(
            *(static_cast<const char*>(list->records) + static_cast<ptrdiff_t>(i) * list->record_size));
        if (std::toupper(first) >= wanted) {
            list_box_select(list, i);
            return;
        }
    }
    list_box_select(list, list->count - 1);
}

int16_t list_box_mouse(ListBox* list, const MouseEvent& event) {
    using Action = MouseEvent::Action;
    if (event.action == Action::WheelUp || event.action == Action::WheelDown) {
        // Stops early once a step reports the top or bottom of the list.
        for (int i = 0; i < WHEEL_LINES; ++i)
            if ((event.action == Action::WheelUp ? list_box_line_up(list) : list_box_line_down(list)) != Handled) break;
        return Handled;
    }
    int x = 0, y = 0;
    // Rows below the last record are ignored; with max_row -1, an empty list ignores them all.
    if (!control_cell(*list, event, x, y) || y > list->max_row) return Handled;
    list_box_shift_reset(list);
    if (y != list->row) list_box_move_row(list, y);
    return event.clicks == 2 ? MOUSE_AS_ENTER : int16_t{Handled};
}

int16_t list_box_key(ListBox* list, int16_t ascii, int16_t scan) {
    if (ascii != 0) {
        if (std::isalpha(ascii & 0xFF) && ascii < 0x80) {
            list->type_ahead(list, ascii);
            return Handled;
        }
        return NotHandled;
    }
    switch (scan) {
    case scan_f(2):  // the alternate text
        list_box_shift_reset(list);
        if (list->alt_offset > 0) {
            // Flips between the main text at offset 0 and the alternate text, then repaints from
            // the same top so the cursor stays on its record.
            list->text_offset = static_cast<int16_t>(list->text_offset ? 0 : list->alt_offset);
            list_box_show_from(list, list->top);
        }
        return Handled;
    case SCAN_HOME:  // the first visible record
        if (list->count > 0 && list->row > 0) {
            list_box_shift_reset(list);
            list_box_move_row(list, 0);
        }
        return Handled;
    case SCAN_UP: return list_box_line_up(list);
    case SCAN_PGUP: return list_box_page_up(list);
    case SCAN_END:  // the last visible record
        if (list->count > 0 && list->row < list->max_row) {
            list_box_shift_reset(list);
            list_box_move_row(list, list->max_row);
        }
        return Handled;
    case SCAN_DOWN: return list_box_line_down(list);
    case SCAN_PGDN: return list_box_page_down(list);
    // The function names give the direction the text moves, so Ctrl+Left, which looks further
    // left, shifts the text right.
    case SCAN_CTRL_LEFT: list_box_shift_right(list); return Handled;
    case SCAN_CTRL_RIGHT: list_box_shift_left(list); return Handled;
    case SCAN_CTRL_END:
    case SCAN_CTRL_HOME: return Handled;
    case SCAN_CTRL_PGDN: return list_box_last(list);
    case SCAN_CTRL_PGUP: return list_box_first(list);
    default: return NotHandled;
    }
}
