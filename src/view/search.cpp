#include "view/search.h"

#include <algorithm>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "hardware/memory.h"
#include "state/hex.h"
#include "state/settings.h"
#include "state/work_block.h"
#include "ui/edit_field.h"
#include "ui/message_box.h"
#include "ui/options.h"
#include "ui/window.h"
#include "view/view_edit.h"

namespace {

constexpr int16_t KIND_HEX = 1;
constexpr int16_t KIND_TEXT = 2;
constexpr int HISTORY_HEX = 64;
constexpr int HISTORY_TEXT = 32;
constexpr int GOTO_FIELD = 24;
constexpr int ADDRESS_DIGITS = 8;
constexpr int DIALOG_FRAME = 3;
constexpr int DIALOG_SCHEME = 3;

constexpr int ORIGIN_CURSOR = 0;
constexpr int ORIGIN_SCOPE = 1;

uint8_t upper(uint8_t ch) { return ch >= 'a' && ch <= 'z' ? static_cast<uint8_t>(ch - 32) : ch; }

uint32_t scope_last_address() {
    return last_block == 0 ? scope_bytes - 1u : static_cast<uint32_t>(last_block) * BLOCK_BYTES + BLOCK_BYTES - 1;
}

// The field, created first, has the focus when the dialog opens.
WindowPtr dialog_window(int width, int height, const char* title) {
    WindowPtr window = window_create(0, 0, width, height, DIALOG_FRAME, DIALOG_SCHEME, title, true, true, nullptr);
    if (window) window->focus_index = 0;
    return window;
}

void dialog_show(Window* window) {
    window_open(window);
    window_activate(window);
}

OptionGroup* origin_group(int x, int y, Window* window) {
    OptionGroup* group = option_group_create(
        {.x = x, .y = y, .width = 18, .height = 2, .capacity = 2, .exclusive = 1, .title = "Origin:"}, window);
    if (!group) return nullptr;
    option_group_add({.x = 1, .y = 0, .label = "From Cursor", .style = RADIO_STYLE}, group);
    option_group_add({.x = 1, .y = 1, .label = "Entire Scope", .style = RADIO_STYLE}, group);
    int current = search_entire_scope ? ORIGIN_SCOPE : ORIGIN_CURSOR;
    option_group_set(group, current, 1);
    option_group_focus_item(group, current);
    return group;
}

// Runs the dialog until Enter in the field or on `ok`: true; Cancel (the
// button after ok) or Esc: false. Enter anywhere else (a group) runs it again.
bool dialog_accepted(Window* window, int field, int ok) {
    for (;;) {
        DialogResult r = dialog_run(window);
        if (r.control < 0 || r.code < 0) return false;
        if (r.control == field || r.control == ok) return true;
        if (r.control == ok + 1) return false;
    }
}

// Copied into out's own buffer: a history keeps the room it was given.
void field_text(const EditField* field, std::string& out) {
    char text[257] = {};
    edit_field_get_text(field, text);
    out.assign(text);
}

// The search pages and position for the origin chosen, then the search itself.
int32_t search_from(Window* window, uint16_t cursor_offset, bool entire_scope, bool ignore_case) {
    if (entire_scope) {
        search_pages_start();
    } else {
        std::memcpy(search_pages, view_pages, 2 * BLOCK_BYTES);
        search_block = view_block;
        search_offset = cursor_offset;
    }
    window_close(window);
    return search_run(ignore_case);
}

// Whether the pattern lies at `at`, compared from its last byte to its first.
bool matches_at(const uint8_t* at, bool fold) {
    for (int k = search_length - 1; k >= 0; --k) {
        const uint8_t m = fold ? upper(at[k]) : at[k];
        if (m != search_pattern[k]) return false;
    }
    return true;
}

#if defined(__SSE2__)
// Each of the first two pattern bytes as memory may hold it: itself, and its
// lower-case form when case is folded.
struct Sieve {
    __m128i first[2];
    __m128i second[2];
};

Sieve sieve_of(bool fold) {
    auto forms = [fold](uint8_t ch, __m128i(&out)[2]) {
        out[0] = _mm_set1_epi8(static_cast<char>(ch));
        out[1] = _mm_set1_epi8(static_cast<char>(fold && ch >= 'A' && ch <= 'Z' ? ch + 32 : ch));
    };
    Sieve sieve;
    forms(search_pattern[0], sieve.first);
    forms(search_length > 1 ? search_pattern[1] : 0, sieve.second);
    return sieve;
}

__m128i load16(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

template <bool Fold>
__m128i equal(__m128i bytes, const __m128i (&forms)[2]) {
    const __m128i hit = _mm_cmpeq_epi8(bytes, forms[0]);
    if constexpr (Fold) return _mm_or_si128(hit, _mm_cmpeq_epi8(bytes, forms[1]));
    return hit;
}

// The positions of 16 whose first (and second) bytes fit the pattern.
template <bool Pair, bool Fold>
__m128i sift(const uint8_t* at, const Sieve& sieve) {
    const __m128i hit = equal<Fold>(load16(at), sieve.first);
    if constexpr (Pair) return _mm_and_si128(hit, equal<Fold>(load16(at + 1), sieve.second));
    return hit;
}

template <bool Pair, bool Fold>
bool candidates_match(const uint8_t* pages, int p, const Sieve& sieve, int& found) {
    for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(sift<Pair, Fold>(pages + p, sieve))); mask != 0;
         mask &= mask - 1) {
        const int q = p + __builtin_ctz(mask);
        if (matches_at(pages + q, Fold)) {
            found = q;
            return true;
        }
    }
    return false;
}

// Sifts positions p.. up to limit 64, then 16 at a time; p ends where fewer than 16 are left.
// Every load stays within the bytes a match at limit covers.
template <bool Pair, bool Fold>
bool sift_scan(const uint8_t* pages, int& p, int limit, int& found) {
    const Sieve sieve = sieve_of(Fold);
    for (; p + 64 <= limit + 1; p += 64) {
        const __m128i any = _mm_or_si128(
            _mm_or_si128(sift<Pair, Fold>(pages + p, sieve), sift<Pair, Fold>(pages + p + 16, sieve)),
            _mm_or_si128(sift<Pair, Fold>(pages + p + 32, sieve), sift<Pair, Fold>(pages + p + 48, sieve)));
        if (_mm_movemask_epi8(any) == 0) continue;
        for (int k = 0; k < 64; k += 16)
            if (candidates_match<Pair, Fold>(pages, p + k, sieve, found)) return true;
    }
    for (; p + 16 <= limit + 1; p += 16)
        if (candidates_match<Pair, Fold>(pages, p, sieve, found)) return true;
    return false;
}
#endif

// First match at or after search_offset up to limit in the search pages; false
// leaves search_offset past limit.
bool scan_pages(int limit, bool ignore_case) {
    const uint8_t* pages = search_pages;
    const bool fold = search_kind == KIND_TEXT && ignore_case;
    int p = search_offset;
    int found = -1;
#if defined(__SSE2__)
    const bool pair = search_length > 1;
    const bool hit =
        pair
            ? (fold ? sift_scan<true, true>(pages, p, limit, found) : sift_scan<true, false>(pages, p, limit, found))
            : (fold ? sift_scan<false, true>(pages, p, limit, found) : sift_scan<false, false>(pages, p, limit, found));
    if (hit) {
        search_offset = static_cast<uint16_t>(found);
        return true;
    }
#endif
    for (; p <= limit; ++p) {
        if (matches_at(pages + p, fold)) {
            search_offset = static_cast<uint16_t>(p);
            return true;
        }
    }
    search_offset = static_cast<uint16_t>(std::max<int>(limit + 1, search_offset));
    return false;
}

}  // namespace

int16_t hex_pattern(const char* text, uint8_t* pattern) {
    int16_t n = 0;
    for (const char* p = text; p[0] && n < SEARCH_PATTERN_MAX; p += 2) {
        const char pair[3] = {p[0], p[1] ? p[1] : '0', 0};
        pattern[n++] = static_cast<uint8_t>(hex_to_u32(pair));
        if (!p[1]) break;
    }
    return n;
}

int32_t search_run(bool ignore_case) {
    ProgressBar* bar = nullptr;
    WindowPtr window = progress_window_open(" Searching ", last_block, bar);
    const int limit = scope_bytes - search_length;
    bool found = false;
    int k = search_block;
    do {
        progress_bar_set(bar, k);
        progress_bar_draw(bar);
        found = scan_pages(limit, ignore_case);
        // The last pass already held the scope's last block: nothing beyond it is read.
        if (!found && last_block > 1 && k + 1 < last_block) {
            search_pages_next();
            search_offset = static_cast<uint16_t>(search_offset - BLOCK_BYTES);
        }
        if (progress_escape()) k = last_block;
        ++k;
    } while (k < last_block && !found);
    window_destroy(window);
    if (found) {
        search_found = 1;
        return static_cast<int32_t>(static_cast<uint32_t>(search_block) * BLOCK_BYTES + search_offset);
    }
    message_box("Not found.", nullptr, 1);
    search_found = 0;
    return -1;
}

int32_t find_hex_dialog(uint16_t cursor_offset) {
    WindowPtr window = dialog_window(38, 10, " Find ");
    if (!window) return -1;
    EditField* field = edit_field_create({.x = 3,
                                          .y = 3,
                                          .width = 32,
                                          .label = "Hexadecimal:",
                                          .max_length = HISTORY_HEX + 1,
                                          .filter = hex_digit_filter},
                                         window.get());
    button_create(24, 5, "    OK    ", -1, true, window.get());
    button_create(24, 7, "  Cancel  ", -1, true, window.get());
    OptionGroup* origin = origin_group(3, 5, window.get());
    if (!field || !origin) return -1;
    if (!hex_history.empty()) edit_field_set_text(field, hex_history.c_str());
    dialog_show(window.get());
    if (!dialog_accepted(window.get(), 0, 1)) return -1;

    search_entire_scope = option_group_get(origin, ORIGIN_SCOPE) ? 1 : 0;
    field_text(field, hex_history);
    if (hex_history.empty()) return -1;
    search_length = hex_pattern(hex_history.c_str(), search_pattern);
    return search_from(window.get(), cursor_offset, search_entire_scope != 0, false);
}

void search_histories_reserve() {
    hex_history.reserve(HISTORY_HEX);
    ascii_history.reserve(HISTORY_TEXT);
}

int32_t find_ascii_dialog(uint16_t cursor_offset) {
    WindowPtr window = dialog_window(44, 12, " Find ");
    if (!window) return -1;
    EditField* field = edit_field_create(
        {.x = 3, .y = 3, .width = 38, .label = "Ascii:", .max_length = HISTORY_TEXT + 1}, window.get());
    OptionGroup* option = option_group_create(
        {.x = 3, .y = 5, .width = 18, .height = 1, .capacity = 1, .title = "Option:"}, window.get());
    if (option) option_group_add({.x = 1, .y = 0, .label = "Ignore case"}, option);
    OptionGroup* origin = origin_group(23, 5, window.get());
    button_create(17, 9, "    OK    ", -1, true, window.get());
    button_create(30, 9, "  Cancel  ", -1, true, window.get());
    if (!field || !option || !origin) return -1;
    if (!ascii_history.empty()) edit_field_set_text(field, ascii_history.c_str());
    option_group_set(option, 0, ignore_case ? 1 : 0);
    dialog_show(window.get());
    if (!dialog_accepted(window.get(), 0, 3)) return -1;

    field_text(field, ascii_history);
    ignore_case = option_group_get(option, 0) ? 1 : 0;
    search_entire_scope = option_group_get(origin, ORIGIN_SCOPE) ? 1 : 0;
    search_length = static_cast<int16_t>(std::min<size_t>(ascii_history.size(), SEARCH_PATTERN_MAX));
    if (search_length == 0) return -1;
    for (int i = 0; i < search_length; ++i) {
        auto ch = static_cast<uint8_t>(ascii_history[static_cast<size_t>(i)]);
        search_pattern[i] = ignore_case ? upper(ch) : ch;
    }
    return search_from(window.get(), cursor_offset, search_entire_scope != 0, ignore_case != 0);
}

int32_t goto_dialog() {
    WindowPtr window = dialog_window(30, 8, " Go To ");
    if (!window) return -1;
    EditField* field = edit_field_create({.x = 3,
                                          .y = 3,
                                          .width = 24,
                                          .label = "Address (Hex):",
                                          .max_length = GOTO_FIELD + 1,
                                          .filter = hex_digit_filter},
                                         window.get());
    button_create(6, 5, "  OK  ", -1, true, window.get());
    button_create(15, 5, "  Cancel  ", -1, true, window.get());
    if (!field) return -1;
    dialog_show(window.get());
    for (;;) {
        if (!dialog_accepted(window.get(), 0, 1)) return -1;
        std::string text;
        field_text(field, text);
        if (text.empty()) return -1;
        // Leading zeros are not significant; anything longer than 32 bits is out of range, not cut.
        size_t first = std::min(text.find_first_not_of('0'), text.size());
        std::string digits = text.substr(first);
        if (digits.size() <= ADDRESS_DIGITS) {
            uint32_t value = hex_to_u32(digits.c_str());
            if (value <= scope_last_address()) return static_cast<int32_t>(value);
        }
        window_close(window.get());
        message_box("Out of range.", nullptr, 1);
        dialog_show(window.get());
    }
}

int32_t search_command(ListBox* view, int16_t item) {
    const uint16_t cursor = view_cursor_offset(view);
    int32_t r = -1;
    switch (item) {
    case SEARCH_FIND_HEX:
        search_kind = KIND_HEX;
        r = find_hex_dialog(cursor);
        break;
    case SEARCH_FIND_ASCII:
        search_kind = KIND_TEXT;
        r = find_ascii_dialog(cursor);
        break;
    case SEARCH_AGAIN:
        // Nothing to continue from: the pattern and position are stale or cleared.
        if (!search_found) return -1;
        ++search_offset;
        r = search_run(ignore_case != 0);
        break;
    case SEARCH_GO_TO: r = goto_dialog(); break;
    default: return -1;
    }
    if (r < 0) return -1;

    if (search_kind == KIND_HEX) edit_side(view) = 0;
    if (search_kind == KIND_TEXT) edit_side(view) = 1;
    edit_column(view) = static_cast<int16_t>(edit_side(view) ? r & 0x0F : 2 * (r & 0x0F));
    const int b = r >> BLOCK_SHIFT;
    const int line = (r >> 4) & 0x3FF;
    int f = line < 32 && b > 0 ? b - 1 : b;
    if (last_block >= 2) {
        f = std::min<int>(f, last_block - 1);
    } else {
        f = 0;
    }
    if (f != view_block) pages_move(static_cast<uint16_t>(f));
    return (r >> 4) - 1024 * f;
}
