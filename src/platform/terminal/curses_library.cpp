/*
 * Opens the curses library at run time and fills one table with the addresses of its functions and
 * variables. The table is bound in a local copy and published only when complete, so a failed call
 * leaves nothing half filled and the next call tries again.
 */
#include "platform/terminal/curses_library.h"

#include <dlfcn.h>

namespace {

template <typename T>
bool bind(void* library, const char* name, T& entry, std::string& error) {
    // For a variable such as COLORS this is its address, hence the pointer types in Curses.
    entry = reinterpret_cast<T>(dlsym(library, name));
    if (entry == nullptr) error = std::string(TALOX_CURSES_SONAME " has no ") + name;
    return entry != nullptr;
}

bool bind_all(void* library, Curses& c, std::string& error) {
// Each name adds one "&& bind(...)" to the chain, so the first missing entry stops it and is the
// one error names.
#define TALOX_CURSES_BIND(name) &&bind(library, #name, c.name, error)
    return true TALOX_CURSES_FUNCTIONS(TALOX_CURSES_BIND) && bind(library, "stdscr", c.standard_window, error) &&
           bind(library, "curscr", c.current_window, error) && bind(library, "COLORS", c.colours, error) &&
           bind(library, "COLOR_PAIRS", c.colour_pairs, error);
#undef TALOX_CURSES_BIND
}

}  // namespace

const Curses* curses_library(std::string& error) {
    static Curses curses;
    static bool loaded = false;
    if (loaded) return &curses;
    // Never closed: the screen and the library's exit handlers use it to the end.
    void* library = dlopen(TALOX_CURSES_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        error = std::string("cannot load the terminal library ") + TALOX_CURSES_SONAME + (reason ? ": " : "") +
                (reason ? reason : "");
        return nullptr;
    }
    Curses bound;
    if (!bind_all(library, bound, error)) return nullptr;
    curses = bound;
    loaded = true;
    return &curses;
}
