/*
 * Turns numbers, text and file contents into strings, keeping no state between calls.
 */
#include "platform/system/text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/system/fd.h"

std::string hex_text(uint32_t value) {
    // Room for the eight digits of FFFFFFFFh and the closing zero.
    char text[9];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
    return text;
}

std::string printable_text(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        // As unsigned, bytes from 80h up (UTF-8) do not count as below 20h and stay.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    return out;
}

std::string file_text(const char* path) {
    const FileDescriptor fd(open(path, O_RDONLY | O_CLOEXEC));
    std::string text;
    if (!fd) return text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // An error midway ends like the end of the file: what was read so far is returned.
        if (got <= 0) return text;
        text.append(buffer, static_cast<size_t>(got));
    }
}
