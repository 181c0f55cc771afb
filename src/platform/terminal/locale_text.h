#pragma once
// Text from outside the program (file and directory names, paths) as the
// user's locale shows it: UTF-8, each character taking one cell or two.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/terminal/screen.h"

// Shown for each byte that is no character of the locale, and for characters
// a terminal must not get (controls) or cannot give a cell of their own.
constexpr char32_t TEXT_PLACEHOLDER = U'\uFFFD';

struct Glyph {
    char32_t ch;    // the character shown
    uint8_t width;  // cells: 1 or 2
    uint8_t bytes;  // of the text it stands for
};

std::vector<Glyph> text_glyphs(std::string_view text);
// Cells the whole text takes.
int text_width(std::string_view text);
// Cells the text takes once its first `skip` characters are left out.
int text_width_after(std::string_view text, int skip);
// The longest beginning of text, ending at a character's end, that fits in cells.
std::string_view text_fit(std::string_view text, int cells);
// The character a cell shows; 0 for the right half of a wide one.
char32_t cell_character(Cell cell);
// The first cell of a glyph: its code page 437 character where there is one.
Cell glyph_cell(const Glyph& glyph, uint8_t attr);
