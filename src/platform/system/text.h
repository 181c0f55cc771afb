#pragma once
// Small text helpers shared by the platform's users.
#include <cstdint>
#include <string>
#include <string_view>

// Upper-case hexadecimal digits without leading zeros (at least one).
std::string hex_text(uint32_t value);
// The text with control bytes shown as '?', for lines on a terminal: a name
// from a file or the environment must not send escape sequences.
std::string printable_text(const std::string& text);
// The whole text of a small file such as one under /proc, which tells no
// size; empty when it cannot be read.
std::string file_text(const char* path);
// Calls take(line) for each line of text, without its '\n'.
template <typename Take>
void for_each_line(std::string_view text, Take take) {
    while (!text.empty()) {
        const size_t lf = text.find('\n');
        take(text.substr(0, lf));
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
}
