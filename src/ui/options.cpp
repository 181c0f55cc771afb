/*
 * Implements check boxes, radio buttons and text toggles, and groups that hold them under a title.
 * A group is one control of its owner window, but its items live in a borderless inner window
 * placed just below the title row. Keys, hot keys and mouse presses all end in option_group_key,
 * which moves the focus or changes a state. An item's position in the group's list also serves as
 * its control index in the inner window, so items must be added through option_group_add alone.
 */
#include "ui/options.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/terminal/keys.h"
#include "ui/control_paint.h"
#include "ui/label_row.h"

namespace {
constexpr uint8_t colour_palette[6] = {0x38, 0x3F, 0x3E, 0x37, 0x78, 0x7F};
constexpr uint8_t mono_palette[6] = {0x07, 0x0F, 0x0F, 0x07, 0x07, 0x0F};

// Indexes into check_box_palette, shared by items and group titles: the first four serve the
// items, the last two the title, and HOT is used by both.
enum Slot { NORMAL = 0, FOCUSED = 1, HOT = 2, DISABLED = 3, TITLE = 4, TITLE_FOCUSED = 5 };

bool is_toggle(const CheckBox* box) { return box->style >= TOGGLE_STYLE; }

// A box or radio button has a four-cell mark such as "[ ] " before its label, so hot letter 2 is
// at column 6. A toggle's label starts at column 0 and needs no offset.
int hot_column(const CheckBox* box) { return is_toggle(box) ? box->hot_index : box->hot_index + 4; }

// Colours the whole row first and the hot letter second, since the reverse order would paint over
// the letter. A hot_key of 0 means that the item has none.
void paint_look(CheckBox* box, uint8_t attr, bool hot) {
    canvas_set_attr(box->canvas, 0, 0, box->canvas.width, attr, ATTR_WHOLE);
    if (hot && box->hot_key != 0)
        canvas_set_attr(box->canvas, hot_column(box), 0, 1, check_box_palette[HOT], ATTR_FOREGROUND);
    check_box_draw(box);
}

bool valid_item(const OptionGroup* group, int index) { return index >= 0 && index < group->count; }

void paint_title(OptionGroup* group, uint8_t attr) {
    // Limits the colouring to the canvas: a 20-character title in a 12-cell group colours 12
    // cells.
    int n = std::min<int>(static_cast<int>(std::strlen(group->label)), group->canvas.width);
    if (n > 0) canvas_set_attr(group->canvas, 0, 0, n, attr, ATTR_WHOLE);
    if (group->hot_key >= 0)
        canvas_set_attr(group->canvas, group->hot_index, 0, 1, check_box_palette[HOT], ATTR_FOREGROUND);
}

void put_title(OptionGroup* group) { control_put(*group); }

// The hot-key choice of an item: it takes the focus inside the group and is set as by Enter.
void choose_item(OptionGroup* group, int index) {
    // The old item must be unfocused first, because option_group_focus_item overwrites current,
    // the only record of which item that was. Going through the Enter key then applies the
    // exclusive rule in one place.
    option_group_unfocus_item(group);
    option_group_focus_item(group, index);
    option_group_key(group, ASCII_ENTER, 0);
}

// The first enabled item with the code wins. Its index is left in result.item, where
// group_hot_select picks it up; without a match, result is not touched.
int16_t group_find_hot_key(ControlHeader* c, int16_t code, DialogResult& result) {
    auto* group = static_cast<OptionGroup*>(c);
    for (int k = 0; k < group->count; ++k) {
        const CheckBox* item = group->items[static_cast<size_t>(k)];
        if (item->enabled && item->hot_key == code) {
            result.item = static_cast<int16_t>(k);
            return 1;
        }
    }
    return 0;
}

void group_hot_select(ControlHeader* c, DialogResult& result, bool) {
    auto* group = static_cast<OptionGroup*>(c);
    if (valid_item(group, result.item)) choose_item(group, result.item);
}

// The title row, or the items' box below it.
bool group_hit(ControlHeader* c, const MouseEvent& event) {
    auto* group = static_cast<OptionGroup*>(c);
    int x = 0, y = 0;
    return control_cell(*group, event, x, y) || window_cell(*group->inner, event, x, y);
}

// A press on an enabled item sets it as its hot key does.
int16_t group_mouse(ControlHeader* c, const MouseEvent& event) {
    auto* group = static_cast<OptionGroup*>(c);
    if (event.action != MouseEvent::Action::Press) return NotHandled;
    for (int k = 0; k < group->count; ++k) {
        const CheckBox* item = group->items[static_cast<size_t>(k)];
        int x = 0, y = 0;
        if (item->enabled && control_cell(*item, event, x, y)) {
            choose_item(group, k);
            return Handled;
        }
    }
    // A press on the title, on a disabled item or between items changes nothing and is reported as
    // not handled.
    return NotHandled;
}

void register_box_ops() {
    control_ops_register(KIND_CHECK_BOX,
                         control_ops_of<CheckBox, check_box_focus, check_box_unfocus, check_box_draw>());
}

void register_group_ops() {
    // Starts from the common handlers and replaces those that must look inside the group, as hot
    // keys and mouse positions concern its items and not just the title row.
    ControlOps ops =
        control_ops_of<OptionGroup, option_group_focus, option_group_unfocus, option_group_draw, option_group_key>();
    ops.find_hot_key = group_find_hot_key;
    ops.hot_select = group_hot_select;
    ops.hit = group_hit;
    ops.mouse = group_mouse;
    control_ops_register(KIND_OPTION_GROUP, ops);
}
}  // namespace

uint8_t check_box_palette[6] = {0x38, 0x3F, 0x3E, 0x37, 0x78, 0x7F};

CheckBox* check_box_create(const CheckBoxParams& p, Window* window) {
    auto box = std::make_unique<CheckBox>();
    control_setup(*box, p.x, p.y, p.label, p.hot_index, window, 0);
    box->label_length = static_cast<int16_t>(std::strlen(box->label));
    box->style = static_cast<int16_t>(p.style);
    if (is_toggle(box.get())) {
        // At most one byte less than the buffer is copied, so the last byte is not written here
        // and must already be zero to end a long text.
        std::strncpy(box->off_text, p.off_text ? p.off_text : "", sizeof box->off_text - 1);
        std::strncpy(box->on_text, p.on_text ? p.on_text : "", sizeof box->on_text - 1);
    }
    // A toggle is as wide as its label plus off_text, so a label of 10 and an off_text of 3 give
    // 13 cells; on_text has no part in this. The other styles add 4 cells for the mark.
    int width = box->label_length + (is_toggle(box.get()) ? static_cast<int>(std::strlen(box->off_text)) : 4);
    canvas_alloc(box->canvas, std::max(width, 1), 1);
    box->state = 0;

    palette_select(check_box_palette, colour_palette, mono_palette);
    uint8_t attr = check_box_palette[NORMAL];
    if (is_toggle(box.get())) {
        canvas_fill_cells(box->canvas, 0, 0, box->canvas.width, ' ', attr);
        canvas_text_attr_at(box->canvas, box->label_length, 0, attr, TEXT_AT_X, box->off_text);
        canvas_text_attr_at(box->canvas, 0, 0, attr, TEXT_AT_X, box->label);
    } else {
        canvas_text_attr_at(box->canvas, 0, 0, attr, TEXT_AT_X, p.style == RADIO_STYLE ? "( ) " : "[ ] ");
        canvas_text_attr_at(box->canvas, 4, 0, attr, TEXT_AT_X, box->label);
    }
    if (box->hot_key != 0)
        canvas_set_attr(box->canvas, hot_column(box.get()), 0, 1, check_box_palette[HOT], ATTR_FOREGROUND);

    register_box_ops();
    CheckBox* result = box.get();
    if (!window_add_control(window, KIND_CHECK_BOX, std::move(box))) return nullptr;
    return result;
}

// Keeps the state as given, so check_box_get returns the same number, while the display only
// distinguishes zero from nonzero. It affects this item alone; clearing the others of an exclusive
// group is left to option_group_key.
void check_box_set(CheckBox* box, int16_t state) {
    ScreenBusy busy;
    box->state = state;
    if (is_toggle(box)) {
        canvas_text_at(box->canvas, box->label_length, 0, TEXT_AT_X, state ? box->on_text : box->off_text);
    } else if (box->style == RADIO_STYLE) {
        cell_set_char(box->canvas, 1, 0, state ? 0x07 : ' ');
    } else {
        cell_set_char(box->canvas, 1, 0, state ? 'X' : ' ');
    }
    check_box_draw(box);
}

int16_t check_box_get(const CheckBox* box) { return box->state; }

void check_box_focus(CheckBox* box) {
    box->focused = 1;
    paint_look(box, check_box_palette[FOCUSED], true);
}

void check_box_unfocus(CheckBox* box) {
    box->focused = 0;
    paint_look(box, check_box_palette[NORMAL], true);
}

void check_box_disable(CheckBox* box) {
    // A cleared enabled flag also takes the item out of hot-key search and mouse presses in the
    // group. The look is painted without the hot letter.
    box->enabled = 0;
    box->focused = 0;
    paint_look(box, check_box_palette[DISABLED], false);
}

void check_box_draw(CheckBox* box) {
    ScreenBusy busy;
    control_put(*box);
}

OptionGroup* option_group_create(const OptionGroupParams& p, Window* window) {
    auto group = std::make_unique<OptionGroup>();
    control_setup(*group, p.x, p.y, p.title, p.hot_index, window);
    canvas_alloc(group->canvas, p.width, 1);
    // Fixes the number of items the group will accept. A negative capacity counts as 0, and
    // option_group_add then refuses every item.
    group->capacity = static_cast<int16_t>(std::max(p.capacity, 0));
    group->items.reserve(static_cast<size_t>(group->capacity));
    group->current = 0;
    group->selected = 0;
    group->count = 0;
    group->exclusive = static_cast<int16_t>(p.exclusive);

    // The inner window uses screen coordinates, hence the owner's position is added, plus one row
    // for the title. option_group_draw computes the position again before each opening.
    group->inner = window_create({window->x + p.x, window->y + p.y + 1, p.width, p.height},
                                 {.frame = FRAME_NONE, .scheme = SCHEME_GROUP}, "");
    if (!group->inner) return nullptr;

    palette_select(check_box_palette, colour_palette, mono_palette);
    // The items' box lies below the title row, which sits on its frame.
    const uint8_t fill = area_frame(window, p.x, p.y + 1, p.width, p.height);
    canvas_fill_cells(group->canvas, 0, 0, p.width, fill, check_box_palette[TITLE]);
    canvas_text_attr(group->canvas, 0, 0, check_box_palette[TITLE], group->label, 0);
    // A hot letter beyond the group's width has no cell in the title canvas, so it is not
    // coloured.
    if (group->hot_key >= 0 && p.hot_index < p.width) {
        canvas_set_attr(group->canvas, p.hot_index, 0, 1, check_box_palette[HOT], ATTR_FOREGROUND);
    }

    register_group_ops();
    OptionGroup* result = group.get();
    if (!window_add_control(window, KIND_OPTION_GROUP, std::move(group))) return nullptr;
    return result;
}

bool option_group_add(const CheckBoxParams& item, OptionGroup* group) {
    if (group->count >= group->capacity) return false;
    // The inner window owns the item and the group keeps only a pointer to it. If creation fails,
    // the list and count stay as they were.
    CheckBox* box = check_box_create(item, group->inner.get());
    if (!box) return false;
    group->items.push_back(box);
    group->count = static_cast<int16_t>(group->items.size());
    return true;
}

void option_group_set(OptionGroup* group, int index, int16_t state) {
    if (!valid_item(group, index)) return;
    // Records the index even when state is 0, so selected means the item last set or cleared, not
    // necessarily one that is on.
    group->selected = static_cast<int16_t>(index);
    check_box_set(group->items[static_cast<size_t>(index)], state);
}

int16_t option_group_get(const OptionGroup* group, int index) {
    return valid_item(group, index) ? check_box_get(group->items[static_cast<size_t>(index)]) : 0;
}

void option_group_focus_item(OptionGroup* group, int index) {
    if (!valid_item(group, index)) return;
    // current and the inner window's focus_index must name the same item, or arrow keys and the
    // window's own focus would drift apart. This does not unfocus the previous item; callers do
    // that first.
    group->current = static_cast<int16_t>(index);
    group->inner->focus_index = static_cast<int16_t>(index);
    check_box_focus(group->items[static_cast<size_t>(index)]);
}

void option_group_unfocus_item(OptionGroup* group) {
    if (valid_item(group, group->current)) check_box_unfocus(group->items[static_cast<size_t>(group->current)]);
}

void option_group_disable_item(OptionGroup* group, int index) {
    if (valid_item(group, index)) check_box_disable(group->items[static_cast<size_t>(index)]);
}

void option_group_focus(OptionGroup* group) {
    group->focused = 1;
    paint_title(group, check_box_palette[TITLE_FOCUSED]);
    put_title(group);
    // A group entered before any item was focused starts on its current item.
    if (group->inner->focus_index < 0) group->inner->focus_index = group->current;
    window_activate(group->inner.get());
}

// Leaves current alone, so the group remembers its item for the next time it is entered.
void option_group_unfocus(OptionGroup* group) {
    group->focused = 0;
    paint_title(group, check_box_palette[TITLE]);
    put_title(group);
    window_deactivate(group->inner.get());
}

void option_group_draw(OptionGroup* group) {
    put_title(group);
    if (!control_shown(*group)) return;
    // The owner may have moved since (a centred dialog after a resize).
    group->inner->x = static_cast<int16_t>(group->owner->x + group->x);
    group->inner->y = static_cast<int16_t>(group->owner->y + group->y + 1);
    window_open(group->inner.get());
    // Opening leaves the inner window inactive; a focused group keeps its focused item.
    if (group->focused) window_activate(group->inner.get());
}

int16_t option_group_key(OptionGroup* group, int16_t ascii, int16_t scan) {
    int c = group->current;
    if (ascii == 0) {
        int next = c;
        switch (scan) {
        case SCAN_HOME:
            if (c <= 0) return Handled;
            next = 0;
            break;
        case SCAN_UP:
        // Left and Right do the same as Up and Down, so the items form a single sequence however
        // they are laid out.
        case SCAN_LEFT: next = window_prev_control(group->inner.get(), c); break;
        case SCAN_RIGHT:
        case SCAN_DOWN: next = window_next_control(group->inner.get(), c); break;
        case SCAN_END:  // disabled items are not skipped here
            next = group->count - 1;
            break;
        default: return NotHandled;
        }
        // Also covers an empty group, where End gives -1. The key counts as handled even when the
        // focus stays put.
        if (next != c && valid_item(group, next)) {
            option_group_unfocus_item(group);
            option_group_focus_item(group, next);
        }
        return Handled;
    }
    if (ascii == ASCII_ENTER || ascii == ASCII_SPACE) {
        if (!valid_item(group, c)) return Handled;
        // Clearing the selected item before reading the current one keeps an exclusive group from
        // ending up with none set. If item 2 is both selected and current, it is cleared, read as
        // 0 and set to 1 again. With item 1 selected and item 2 off and current, 1 is cleared and
        // 2 set. In a group that is not exclusive, Enter simply flips the item.
        if (group->exclusive) option_group_set(group, group->selected, 0);
        option_group_set(group, c, option_group_get(group, c) ? 0 : 1);
        return Handled;
    }
    return NotHandled;
}
