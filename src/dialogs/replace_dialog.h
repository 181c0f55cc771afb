#pragma once
// Replace Hex and Replace Ascii of the Edit menu: what to find, what to put
// in its place (as many bytes), from the cursor or over the entire scope,
// each match asked about (Replace) or all at once (Replace All). One
// undoable step; the count is told in a message.
#include <cstdint>

#include "ui/list_box.h"

// kind: SEARCH_KIND_HEX or SEARCH_KIND_TEXT. The caller has written the
// view's edits back. Returns the number replaced, -1 when cancelled or
// refused. The view pages are loaded again afterwards; the caller redraws.
int32_t replace_dialog(ListBox* view, int16_t kind);
