/*
 * These tests check how UTF-8 text is split into glyphs, measured in terminal cells and stored in
 * screen cells. The parameterised test compares characters, widths and byte counts from
 * text_glyphs, and the two others cover cutting text to a width and the way from a glyph to a cell
 * and back.
 */
#include "platform/terminal/locale_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct GlyphCase {
    const char* text;
    std::u32string shown;
    std::vector<int> widths;
};

// GoogleTest finds this by the argument's type and uses it to show the parameter; otherwise it
// would print the struct's raw bytes.
void PrintTo(const GlyphCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class GlyphTest : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(GlyphTest, CharactersAndTheirCells) {
    const GlyphCase& c = GetParam();
    const std::vector<Glyph> glyphs = text_glyphs(c.text);
    std::u32string shown;
    std::vector<int> widths;
    size_t bytes = 0;
    for (const Glyph& g : glyphs) {
        shown += g.ch;
        widths.push_back(g.width);
        // The glyphs' byte lengths must add up to the input, so a bad byte is replaced but never
        // skipped.
        bytes += g.bytes;
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(widths, c.widths);
    EXPECT_EQ(bytes, std::string(c.text).size()) << "every byte is accounted for";
}

constexpr char32_t P = TEXT_PLACEHOLDER;

// A malformed sequence gives one placeholder per byte, so C0 AF gives two. C2 9B is well formed
// but a control character, so it gives one placeholder that covers both bytes. Some literals are
// split in two because a hex escape would otherwise take in a following b or c as a digit.
INSTANTIATE_TEST_SUITE_P(
    Texts, GlyphTest,
    ::testing::Values(GlyphCase{"prog.hex", U"prog.hex", {1, 1, 1, 1, 1, 1, 1, 1}},
                      GlyphCase{"pr\xC3\xB8ve_\xC3\xBC\xE2\x82\xAC", U"pr\u00F8ve_\u00FC\u20AC", {1, 1, 1, 1, 1, 1, 1, 1}},
                      GlyphCase{"\xE6\x97\xA5\xE6\x9C\xAC.bin", U"\u65E5\u672C.bin", {2, 2, 1, 1, 1, 1}},
                      GlyphCase{"\xF0\x9F\x8E\x89", U"\U0001F389", {2}},
                      // Bytes that are no UTF-8: one placeholder each, the rest read on.
                      GlyphCase{"a\xFF" "b", {U'a', P, U'b'}, {1, 1, 1}},
                      GlyphCase{"\xC3", {P}, {1}},
                      GlyphCase{"\xC0\xAF", {P, P}, {1, 1}},              // overlong '/'
                      GlyphCase{"\xED\xA0\x80", {P, P, P}, {1, 1, 1}},    // a surrogate
                      GlyphCase{"\xF4\x90\x80\x80", {P, P, P, P}, {1, 1, 1, 1}},  // past U+10FFFF
                      // Controls would reach the terminal as commands; a combining mark has no cell.
                      GlyphCase{"a\x1B[2J", {U'a', P, U'[', U'2', U'J'}, {1, 1, 1, 1, 1}},
                      GlyphCase{"\xC2\x9B", {P}, {1}},
                      GlyphCase{"e\xCC\x81", {U'e', P}, {1, 1}}));

TEST(LocaleText, WidthAndFitCountCellsAndStopAtCharacters) {
    // 12 cells from 16 bytes: the three characters outside ASCII take two or three bytes but one
    // cell each.
    EXPECT_EQ(text_width("pr\xC3\xB8ve_\xC3\xBC\xE2\x82\xAC.hex"), 12);
    EXPECT_EQ(text_width("\xE6\x97\xA5\xE6\x9C\xAC"), 4);
    // Skipping one character leaves a wide one and two narrow ones, 2 + 1 + 1.
    EXPECT_EQ(text_width_after("\xE6\x97\xA5\xE6\x9C\xAC.x", 1), 4);
    // The second character would need cells 3 and 4, so the result stays one cell short instead of
    // splitting it.
    EXPECT_EQ(text_fit("\xE6\x97\xA5\xE6\x9C\xAC", 3), "\xE6\x97\xA5");
    EXPECT_EQ(text_fit("\xE6\x97\xA5\xE6\x9C\xAC", 4), "\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(text_fit("pr\xC3\xB8ve", 3), "pr\xC3\xB8");
    // The bad byte counts as one cell, like its placeholder, but the original byte is what is
    // returned.
    EXPECT_EQ(text_fit("ab\xFF" "cd", 3), "ab\xFF");
}

TEST(LocaleText, CellsKeepCodePage437WhereItHasTheCharacter) {
    // u-umlaut is 81h in code page 437; o-slash and the euro sign are not there.
    EXPECT_EQ(glyph_cell({U'\u00FC', 1, 2}, 0x1F), cell_of(0x81, 0x1F));
    // A character outside the code page is kept in the cell by its code point, next to the
    // attribute.
    const Cell euro = glyph_cell({U'\u20AC', 1, 3}, 0x1F);
    EXPECT_EQ(cell_code_point(euro), U'\u20AC');
    EXPECT_EQ(cell_attr(euro), 0x1F);
    EXPECT_EQ(cell_character(euro), U'\u20AC');
    EXPECT_EQ(cell_character(cell_of(0xCD, 0x07)), U'\u2550');
    // The right half of a wide character has no character of its own and reads as 0.
    EXPECT_EQ(cell_character(cell_wide_right(0x07)), 0u);
    EXPECT_EQ(cell_character(cell_with_attr(euro, 0x70)), U'\u20AC') << "a new attribute keeps the character";
}

}  // namespace
