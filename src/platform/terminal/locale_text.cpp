/*
 * Turns UTF-8 text from outside into glyphs of one or two screen cells, and measures, cuts and
 * converts text by them. text_glyphs decodes the text and puts a placeholder where a byte or
 * character cannot be shown; the width and fitting functions walk its result, so they all count
 * the same cells. glyph_cell and cell_character translate between characters and screen cells.
 */
#include "platform/terminal/locale_text.h"

#include <clocale>
#include <cwchar>

#include <locale.h>

#include "platform/terminal/cp437.h"

namespace {

// Widths come from the C library's UTF-8 tables whatever locale the program
// runs in; null when there are none (then every character takes one cell).
locale_t utf8_locale() {
    // Made at the first call and kept until the program ends.
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
        return l != nullptr ? l : newlocale(LC_CTYPE_MASK, "en_US.UTF-8", nullptr);
    }();
    return locale;
}

int char_width(char32_t ch) {
    // Controls, from 0x7F to 0x9F as well, get -1, which text_glyphs turns into the placeholder.
    if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) return -1;
    if (ch < 0x7F) return 1;
    const locale_t utf8 = utf8_locale();
    if (utf8 == nullptr) return 1;
    // wcwidth reads the calling thread's locale, so it is switched for this one call and then put
    // back.
    const locale_t before = uselocale(utf8);
    const int width = wcwidth(static_cast<wchar_t>(ch));
    uselocale(before);
    return width;
}

// The character at the start of text and its length; 0 when the first byte
// starts no valid UTF-8 sequence (overlong forms and surrogates included).
char32_t decode(std::string_view text, size_t& length) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t first = byte(0);
    length = 0;
    if (first < 0x80) {
        length = 1;
        return first;
    }
    size_t n = 0;
    char32_t ch = 0;
    char32_t least = 0;
    // The lead byte gives the length and the top bits. For E2 82 AC, n is 3 and ch goes 0x2, 0x82,
    // 0x20AC, which is not below 0x800 and passes; C0 80 gives 0, below 0x80, and is refused.
    if ((first & 0xE0) == 0xC0) {
        n = 2, ch = first & 0x1F, least = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        n = 3, ch = first & 0x0F, least = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        n = 4, ch = first & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        ch = ch << 6 | (byte(i) & 0x3F);
    }
    if (ch < least || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return 0;
    length = n;
    return ch;
}

}  // namespace

std::vector<Glyph> text_glyphs(std::string_view text) {
    std::vector<Glyph> glyphs;
    // A glyph stands for at least one byte, so this is always room enough.
    glyphs.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t length = 0;
        const char32_t ch = decode(text.substr(i), length);
        if (length == 0) {
            glyphs.push_back({TEXT_PLACEHOLDER, 1, 1});
            // Only the one byte is passed over, so a valid character right after it is still
            // found.
            ++i;
            continue;
        }
        const int width = char_width(ch);
        // Zero-width and unprintable characters would merge with their
        // neighbours or reach the terminal as commands.
        if (width == 1 || width == 2)
            glyphs.push_back({ch, static_cast<uint8_t>(width), static_cast<uint8_t>(length)});
        else
            glyphs.push_back({TEXT_PLACEHOLDER, 1, static_cast<uint8_t>(length)});
        i += length;
    }
    return glyphs;
}

int text_width(std::string_view text) { return text_width_after(text, 0); }

int text_width_after(std::string_view text, int skip) {
    int cells = 0;
    for (const Glyph& g : text_glyphs(text)) {
        if (skip > 0)
            --skip;
        else
            cells += g.width;
    }
    return cells;
}

std::string_view text_fit(std::string_view text, int cells) {
    size_t bytes = 0;
    int used = 0;
    for (const Glyph& g : text_glyphs(text)) {
        // A wide character that would only half fit ends the text: two wide ones in 3 cells give
        // the first alone.
        if (used + g.width > cells) break;
        used += g.width;
        bytes += g.bytes;
    }
    return text.substr(0, bytes);
}

char32_t cell_character(Cell cell) {
    if (cell_is_wide_right(cell)) return 0;
    const char32_t unicode = cell_code_point(cell);
    return unicode != 0 ? unicode : cp437_to_unicode(static_cast<uint8_t>(cell & 0xFF));
}

Cell glyph_cell(const Glyph& glyph, uint8_t attr) {
    const int byte = cp437_from_unicode(glyph.ch);
    // A wide glyph stays Unicode even if code page 437 has it; the caller must add its right half.
    if (byte >= 0 && glyph.width == 1) return cell_of(static_cast<uint8_t>(byte), attr);
    return cell_unicode(glyph.ch, attr);
}
