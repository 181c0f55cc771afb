#pragma once
// The terminal library, opened when the screen starts instead of being linked:
// a batch run, most often a short load from a build script, never pays for
// loading it.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

#include <string>

// The entry points the terminal display uses, with the library's own types.
// clang-format off
#define TALOX_CURSES_FUNCTIONS(X) \
    X(assume_default_colors) X(beep) X(clearok) X(curs_set) X(delscreen) X(doupdate) X(endwin) \
    X(getmaxx) X(getmaxy) X(has_colors) X(init_pair) X(intrflush) X(leaveok) X(mvwadd_wch) \
    X(mvwaddnstr) X(newterm) X(noecho) X(nonl) X(raw) X(resize_term) X(scrollok) X(set_term) \
    X(setcchar) X(start_color) X(tigetstr) X(tiparm) X(typeahead) X(werase) X(wmove) X(wnoutrefresh)
// clang-format on

struct Curses {
#define TALOX_CURSES_POINTER(name) decltype(&::name) name = nullptr;
    TALOX_CURSES_FUNCTIONS(TALOX_CURSES_POINTER)
#undef TALOX_CURSES_POINTER
    WINDOW** standard_window = nullptr;  // stdscr
    WINDOW** current_window = nullptr;   // curscr
    int* colours = nullptr;              // COLORS
    int* colour_pairs = nullptr;         // COLOR_PAIRS
};

// The library, loaded on the first call and kept for the rest of the run;
// nullptr, with the reason in error, when it cannot be loaded.
const Curses* curses_library(std::string& error);
