/*
 * Implements a one-line text field that scrolls, with its cursor, selection, colours and label.
 * The text is a buffer of bytes; scroll is the first byte shown and column the cursor's distance
 * from it, so editing happens at scroll + column. An edit recomputes the limits of both and marks
 * the field dirty, then repaint redraws the canvas and edit_field_draw puts it on the screen.
 * Positions are kept in bytes but shown in cells, and cells_of converts them. The insert mode and
 * the palette are shared by all fields.
 */
#include "ui/edit_field.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/terminal/locale_text.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/keys.h"
#include "ui/control_paint.h"
#include "ui/label_row.h"
#include "ui/window.h"

int16_t insert_mode = 1;

namespace {
constexpr uint8_t colour_palette[6] = {0x1F, 0x5F, 0x78, 0x7F, 0x7E, 0x7A};
constexpr uint8_t mono_palette[6] = {0x07, 0x70, 0x07, 0x0F, 0x0F, 0x07};

enum Slot { INPUT = 0, SELECTED = 1, LABEL = 2, LABEL_FOCUSED = 3, HOT = 4, INDICATOR = 5 };

int16_t width_of(const EditField* f) { return f->canvas.width; }

void reset(EditField* f) {
    f->dirty = 1;
    f->scroll = f->max_scroll = f->max_column = 0;
    f->selection_start = f->selection_length = 0;
    f->column = f->length = 0;
    std::memset(f->text, 0, sizeof f->text);
}

void limits(EditField* f) {
    // The position after the last byte needs a cell for the cursor, hence the + 1. In a field 10
    // wide, 25 bytes give max_scroll 16 and max_column 9, which add up to 25; 4 bytes give 0 and
    // 4.
    f->max_scroll = static_cast<int16_t>(std::max(0, f->length - width_of(f) + 1));
    f->max_column = static_cast<int16_t>(std::min<int>(width_of(f) - 1, f->length));
}

// A text given to the field may name a file in UTF-8 (typed characters are
// ASCII): it is shown by its cells, which are never more than its bytes, so
// the byte positions of scrolling stay inside the field.
int cells_of(const EditField* f, int bytes) {
    bytes = std::clamp(bytes, 0, f->length - f->scroll);
    return text_width(std::string_view(f->text + f->scroll, static_cast<size_t>(bytes)));
}

bool inside_character(const EditField* f, int p) {
    // UTF-8 continuation bytes begin with the bits 10: in the pair C3 A9 the second gives A9 & C0
    // = 80, so the cursor may not stop before it. The start and the end of the text do not count
    // as inside.
    return p > 0 && p < f->length && (static_cast<uint8_t>(f->text[p]) & 0xC0) == 0x80;
}

void place_cursor(EditField* f) {
    // An unfocused field must leave the cursor alone, as another control may be using it.
    if (!f->focused || !f->owner) return;
    video_cursor_set(f->owner->x + f->x + cells_of(f, f->column) - 1, f->owner->y + f->y - 1);
}

// The selected cells that lie inside the shown part of the text.
void paint_selection(EditField* f, uint8_t attr) {
    if (f->selection_length <= 0) return;
    // A selection that starts left of the scroll gives a negative count here, which cells_of turns
    // into cell 0.
    int first = cells_of(f, f->selection_start - f->scroll);
    int end = std::min<int>(width_of(f), cells_of(f, f->selection_start + f->selection_length - f->scroll));
    if (end > first) canvas_set_attr(f->canvas, first, 0, end - first, attr, ATTR_WHOLE);
}

void repaint(EditField* f) {
    // Whoever changes the text or the scroll must set dirty first, or the canvas keeps the old
    // picture.
    if (!f->dirty) return;
    f->dirty = 0;
    canvas_fill_cells(f->canvas, 0, 0, width_of(f), ' ', edit_field_palette[INPUT]);
    // The rest of a character scrolled off on the left shows as blanks, one
    // a byte, as cells_of counts it.
    int lead = 0;
    while (lead < width_of(f) && inside_character(f, f->scroll + lead)) ++lead;
    canvas_name(f->canvas, lead, 0, f->text + f->scroll + lead, width_of(f) - lead, NameCut::Clip);
    if (f->focused) paint_selection(f, edit_field_palette[SELECTED]);
    edit_field_draw(f);
}

void drop_selection(EditField* f) {
    if (f->selection_length <= 0) return;
    // Painted back before the length is cleared, because paint_selection finds the cells by it.
    // Only colours change, so the text need not be drawn again.
    paint_selection(f, edit_field_palette[INPUT]);
    f->selection_length = 0;
    edit_field_draw(f);
}

int label_cells(const EditField* f) {
    int n = static_cast<int>(std::strlen(f->label));
    int room = f->label_canvas.width - (f->label_mode == LABEL_ABOVE ? 1 : 0);
    return std::min(n, room);
}

void paint_label(EditField* f, uint8_t attr) {
    if (!f->has_label) return;
    int n = label_cells(f);
    if (n > 0) canvas_set_attr(f->label_canvas, 0, 0, n, attr, ATTR_WHOLE);
    // Comes after the whole label is coloured, which would otherwise wipe out the colour of the
    // hot character.
    if (f->hot_key >= 0 && f->hot_index < n) {
        canvas_set_attr(f->label_canvas, f->hot_index, 0, 1, edit_field_palette[HOT], ATTR_FOREGROUND);
    }
}

// One byte to the left or right; false when the cursor cannot move.
bool step_left(EditField* f) {
    // After a deletion scroll can lie beyond max_scroll; then it goes back first and the column
    // stays, which keeps the field filled.
    if (f->column > 0 && f->scroll <= f->max_scroll) {
        --f->column;
    } else if (f->scroll > 0) {
        --f->scroll;
        f->dirty = 1;
    } else {
        return false;
    }
    return true;
}

bool step_right(EditField* f) {
    if (f->column < f->max_column) {
        ++f->column;
    } else if (f->scroll < f->max_scroll) {
        ++f->scroll;
        f->dirty = 1;
    } else {
        return false;
    }
    return true;
}

// The cursor moves by whole characters.
void cursor_left(EditField* f) {
    while (step_left(f) && inside_character(f, f->scroll + f->column)) {
    }
    place_cursor(f);
    repaint(f);
}

void cursor_right(EditField* f) {
    while (step_right(f) && inside_character(f, f->scroll + f->column)) {
    }
    place_cursor(f);
    repaint(f);
}

// False when the field refuses the character: the filter's, or no room.
bool insert_char(EditField* f, char ch) {
    ch = f->filter(ch);
    if (ch == 0 || f->length >= f->capacity) return false;
    int p = f->scroll + f->column;
    std::memmove(f->text + p + 1, f->text + p, static_cast<size_t>(f->length - p + 1));
    ++f->length;
    f->text[p] = ch;
    // The new limits must be there before cursor_right, which is bounded by them: after a fourth
    // character typed at the end, max_column has to rise from 3 to 4 for the cursor to follow.
    limits(f);
    f->dirty = 1;
    cursor_right(f);
    return true;
}

bool overwrite_char(EditField* f, char ch) {
    char stored = f->filter(ch);
    if (stored == 0) return false;
    int p = f->scroll + f->column;
    if (p >= f->length) return insert_char(f, ch);
    // The whole character goes: a byte of it left behind is no text.
    int end = p + 1;
    while (inside_character(f, end)) ++end;
    // For a character of three bytes end is p + 3: the tail, with its terminating zero, closes up
    // to p + 1 and the length drops by 2.
    std::memmove(f->text + p + 1, f->text + end, static_cast<size_t>(f->length - end + 1));
    f->length = static_cast<int16_t>(f->length - (end - p - 1));
    f->text[p] = stored;
    limits(f);
    f->dirty = 1;
    cursor_right(f);
    return true;
}

// The whole character before the cursor.
void delete_char(EditField* f) {
    const int p = f->scroll + f->column;
    if (f->length == 0 || p == 0) return;
    int start = p - 1;
    while (inside_character(f, start)) --start;
    std::memmove(f->text + start, f->text + p, static_cast<size_t>(f->length - p + 1));
    f->length = static_cast<int16_t>(f->length - (p - start));
    limits(f);
    f->dirty = 1;
    // One step for each byte removed. With width 10, scroll 16 and column 9, deleting the last of
    // 25 bytes lowers max_scroll to 15, so the step moves scroll to 15 and the cursor stands at
    // 24.
    for (int i = start; i < p; ++i) step_left(f);
    place_cursor(f);
    repaint(f);
}

// The column, in bytes from the scroll, of the character shown at cell x (a
// wide one covers two); past the text or the field's last column, the last
// character boundary there is.
int column_at_cell(const EditField* f, int x) {
    int p = f->scroll;
    int cells = 0;
    // The blanks of a character scrolled half off lead to the first whole one.
    while (inside_character(f, p)) {
        ++p;
        ++cells;
    }
    while (p < f->length) {
        int end = p + 1;
        while (inside_character(f, end)) ++end;
        const int width = text_width(std::string_view(f->text + p, static_cast<size_t>(end - p)));
        // Stops at the character that covers cell x. With a wide one first, x = 1 gives 0 + 2 > 1
        // and the cursor goes before it, while x = 2 passes it. The second test keeps the column
        // within max_column.
        if (cells + width > x || end - f->scroll > f->max_column) break;
        cells += width;
        p = end;
    }
    return std::min<int>(p - f->scroll, f->max_column);
}

int16_t field_mouse(ControlHeader* c, const MouseEvent& event) {
    return edit_field_mouse(static_cast<EditField*>(c), event);
}

void register_ops() {
    ControlOps ops = control_ops_of<EditField, edit_field_focus, edit_field_unfocus, edit_field_draw, edit_field_key>();
    ops.mouse = field_mouse;
    control_ops_register(KIND_EDIT_FIELD, ops);
}
}  // namespace

uint8_t edit_field_palette[6] = {0x1F, 0x5F, 0x78, 0x7F, 0x7E, 0x7A};

EditField::~EditField() { cursor_hide(); }

EditField* edit_field_create(const EditFieldParams& p, Window* window) {
    // A length outside 1 to 256 counts as 256. It includes the terminating zero, so capacity is
    // then 255.
    const int max_length = p.max_length < 1 || p.max_length > 256 ? 256 : p.max_length;
    auto field = std::make_unique<EditField>();
    control_setup(*field, p.x, p.y, p.label, p.hot_index, window);
    int label_length = static_cast<int>(std::strlen(field->label));
    int label_width = p.label_mode == LABEL_ABOVE ? p.width : std::max(p.width, label_length);
    canvas_alloc(field->canvas, p.width, p.height);
    canvas_alloc(field->label_canvas, label_width, 1);
    field->filter = p.filter ? p.filter : printable_filter;
    field->capacity = static_cast<int16_t>(max_length - 1);
    field->label_mode = p.label_mode;

    // Has to come before the fills and the label text, which take their colours from the live
    // palette.
    palette_select(edit_field_palette, colour_palette, mono_palette);
    const uint8_t fill = area_frame(window, p.x, p.y, p.width, p.height);
    canvas_fill_cells(field->label_canvas, 0, 0, p.width, fill, edit_field_palette[LABEL]);
    canvas_fill_cells(field->canvas, 0, 0, p.width, ' ', edit_field_palette[INPUT]);

    reset(field.get());
    if (label_length > 0) {
        field->has_label = 1;
        canvas_text_attr_at(field->label_canvas, 0, 0, edit_field_palette[LABEL], TEXT_AT_X, field->label);
        if (field->hot_key >= 0 && p.hot_index < field->label_canvas.width) {
            canvas_set_attr(field->label_canvas, p.hot_index, 0, 1, edit_field_palette[HOT], ATTR_FOREGROUND);
        }
        if (p.label_mode == LABEL_ABOVE)
            canvas_set_attr(field->label_canvas, p.width - 1, 0, 1, edit_field_palette[INDICATOR], ATTR_WHOLE);
    }

    register_ops();
    // Taken before the move empties field. The window owns the control from then on, so the
    // pointer lasts only as long as the window keeps it; on null the field is already destroyed.
    EditField* result = field.get();
    if (!window_add_control(window, KIND_EDIT_FIELD, std::move(field))) return nullptr;
    return result;
}

void edit_field_set_text(EditField* field, const char* text) {
    reset(field);
    std::strncpy(field->text, text ? text : "", static_cast<size_t>(field->capacity));
    field->text[field->capacity] = 0;
    field->length = static_cast<int16_t>(std::strlen(field->text));
    // All of it is selected, so the first accepted character replaces it; the cursor goes to the
    // end, and a long text shows its tail.
    field->selection_length = field->length;
    limits(field);
    if (field->scroll < field->max_scroll) field->scroll = field->max_scroll;
    field->column = field->max_column;
    repaint(field);
    place_cursor(field);
}

// destination needs room for the text and its zero, at most capacity + 1 bytes.
void edit_field_get_text(const EditField* field, char* destination) {
    std::memcpy(destination, field->text, static_cast<size_t>(field->length) + 1);
}

void edit_field_draw(EditField* field) {
    if (!control_shown(*field)) return;
    int width = width_of(field);
    if (field->has_label && field->label_mode == LABEL_ABOVE) {
        uint8_t mark = 0xFE;
        // The mark tells where the view stands: a text that does not scroll, its start, its end or
        // between. With max_scroll 16 the end mark shows from scroll 15 on.
        if (field->length > 0 && field->max_scroll > 0) {
            if (field->scroll == 0) {
                mark = 0x1A;
            } else if (field->scroll >= field->max_scroll - 1) {
                mark = 0x1B;
            } else {
                mark = 0x1D;
            }
        }
        cell_set_char(field->label_canvas, width - 1, 0, mark);
    }
    control_put(*field);
    if (!field->has_label) return;
    if (field->label_mode == LABEL_ABOVE) {
        control_put(*field, field->label_canvas, 0, -1);
    } else {
        int n = static_cast<int>(std::strlen(field->label));
        // Leaves one column free before the field: a label of 4 covers -5 to -2. n limits the
        // copy, as the canvas may be wider than the label.
        control_put(*field, field->label_canvas, -1 - n, 0, n);
    }
}

void edit_field_focus(EditField* field) {
    // Set first, since place_cursor ignores a field without focus. A selection kept from before
    // gets its colour back below.
    field->focused = 1;
    paint_label(field, edit_field_palette[LABEL_FOCUSED]);
    paint_selection(field, edit_field_palette[SELECTED]);
    edit_field_draw(field);
    place_cursor(field);
}

void edit_field_unfocus(EditField* field) {
    field->focused = 0;
    cursor_hide();
    paint_label(field, edit_field_palette[LABEL]);
    paint_selection(field, edit_field_palette[INPUT]);
    edit_field_draw(field);
}

void set_insert_mode(int16_t flag) {
    insert_mode = flag;
    video_cursor_shape(flag ? CursorShape::Normal : CursorShape::Solid);
}

int16_t edit_field_key(EditField* field, int16_t ascii, int16_t scan) {
    if (ascii == 0) {
        // Other keys without a character end the selection before they act, even those the field
        // then leaves to the dialog. Delete on a selected text therefore removes one character,
        // not the selection.
        if (scan != SCAN_INSERT) drop_selection(field);
        switch (scan) {
        case SCAN_HOME:
            if (field->scroll > 0) {
                field->scroll = 0;
                field->dirty = 1;
                repaint(field);
            }
            field->column = 0;
            place_cursor(field);
            return Handled;
        case SCAN_END:
            if (field->scroll < field->max_scroll) {
                field->scroll = field->max_scroll;
                field->dirty = 1;
                repaint(field);
            }
            field->column = field->max_column;
            place_cursor(field);
            return Handled;
        case SCAN_LEFT: cursor_left(field); return Handled;
        case SCAN_RIGHT: cursor_right(field); return Handled;
        case SCAN_INSERT: set_insert_mode(insert_mode ? 0 : 1); return Handled;
        case SCAN_DELETE: delete_char(field); return Handled;
        case SCAN_CTRL_HOME:
            reset(field);
            repaint(field);
            place_cursor(field);
            return Handled;
        default: return NotHandled;
        }
    }
    if (ascii < 0x20 || ascii > 0x7E) return NotHandled;
    const char ch = static_cast<char>(ascii);
    // A refused character leaves the text and its selection as they are, and
    // says so: typing into a full field must not go nowhere unnoticed.
    if (field->filter(ch) == 0) {
        speaker_beep();
        return Handled;
    }
    // Empties the whole field, which fits the selections made by edit_field_set_text and
    // edit_field_select_all: both span the whole text.
    if (field->selection_length > 0) {
        reset(field);
        repaint(field);
        place_cursor(field);
    }
    if (!(insert_mode ? insert_char(field, ch) : overwrite_char(field, ch))) speaker_beep();
    return Handled;
}

int16_t edit_field_mouse(EditField* field, const MouseEvent& event) {
    int x = 0, y = 0;
    if (event.action != MouseEvent::Action::Press || !control_cell(*field, event, x, y)) return NotHandled;
    drop_selection(field);
    field->column = static_cast<int16_t>(column_at_cell(field, x));
    place_cursor(field);
    return Handled;
}

void edit_field_select_all(EditField* field) {
    field->selection_start = 0;
    field->selection_length = field->length;
    limits(field);
    field->scroll = field->max_scroll;
    field->column = field->max_column;
    field->dirty = 1;
    repaint(field);
    place_cursor(field);
}

// A filter returns the character to store, or 0 to refuse it.
char printable_filter(char ch) {
    auto c = static_cast<unsigned char>(ch);
    return c >= 0x20 && c <= 0x7E ? ch : 0;
}

char hex_digit_filter(char ch) {
    if (ch >= '0' && ch <= '9') return ch;
    if (ch >= 'A' && ch <= 'F') return ch;
    // Stored in upper case: 'a' is 97 and becomes 65, 'A'.
    if (ch >= 'a' && ch <= 'f') return static_cast<char>(ch - 32);
    return 0;
}

char decimal_digit_filter(char ch) { return ch >= '0' && ch <= '9' ? ch : 0; }
