// Accesses as text, for the tests' traces. A file of their own, so that only
// what prints them links the stream library.
#include <cstdio>
#include <ostream>

#include "platform/sim/board_sim.h"

std::ostream& operator<<(std::ostream& os, const SimPortAccess& access) {
    char text[32];
    std::snprintf(text, sizeof text, "%s %03Xh %02Xh", access.out ? "out" : "in", access.port, access.value);
    return os << text;
}

std::ostream& operator<<(std::ostream& os, const SimWindowAccess& access) {
    char text[48];
    std::snprintf(text, sizeof text, "%s %04Xh:%04Xh %zu", access.write ? "write" : "read", access.segment,
                  access.offset, access.count);
    return os << text;
}
