#pragma once
// The real terminal through ncursesw: the screen shown on the alternate
// screen, centred, in 16 colours or in monochrome; keys read from the tty.
#include <string>

// Installs the terminal display and the terminal's keys (and the signal
// handlers). False, with the reason in error, when there is no terminal.
bool terminal_start(bool force_mono, std::string& error);
// Gives the terminal back as it was found; safe to call when not started.
void terminal_stop();
