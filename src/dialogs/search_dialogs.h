#pragma once
// The Search menu: Find Hex, Find Ascii, Search Again and Go To over the
// emulation memory, the search itself in view/search.h. ignore_case,
// search_entire_scope, hex_history and ascii_history are settings.
#include <cstdint>

#include "ui/list_box.h"

// Search menu item indices (separators count).
constexpr int16_t SEARCH_FIND_HEX = 0;
constexpr int16_t SEARCH_FIND_ASCII = 1;
constexpr int16_t SEARCH_AGAIN = 2;
constexpr int16_t SEARCH_GO_TO = 4;
// Search Again backwards: no row of the Search menu.
constexpr int16_t SEARCH_AGAIN_BACK = 5;

// Runs the Search menu item on the View/Edit `view`. On a match (or a Go To
// address) switches the edited side to the kind searched, sets the edit column
// on the byte, moves the view pages when the address lies outside them, and
// returns the view record of the address, which the caller selects with
// list_box_select (then redraws the list when that returned 0, else places the
// cursor). -1 when cancelled, not found or out of range. Afterwards the caller
// enables "Search Again    F3" exactly when search_found is 1.
int32_t search_command(ListBox* view, int16_t item);
// What search_command does with the address r it found.
int32_t search_view_place(ListBox* view, int32_t r);

// Gives the Find histories room for their longest texts, so that storing a
// long one later leaves the heap as it was.
void search_histories_reserve();

// The dialogs; each returns the 32-bit address found or typed, or -1.
// cursor_offset: the byte under the View/Edit cursor in view_pages, where a
// From Cursor search starts. With Backwards checked the Find dialogs search
// towards address 0: from the end of the scope, or for a match starting before
// the cursor.
int32_t find_hex_dialog(uint16_t cursor_offset);
int32_t find_ascii_dialog(uint16_t cursor_offset);
// Only hex digits can be typed; more than 8 significant digits, or an address
// past the scope, is "Out of range." and the dialog stays open.
int32_t goto_dialog();
