#pragma once
// What the system services need from whoever owns the terminal. The display
// layer installs these; without them the services leave the terminal alone.
#include <functional>

struct TerminalHooks {
    std::function<void()> suspend;  // give the terminal to a child program
    std::function<void()> resume;   // and take it back
    std::function<void()> flush;    // show what is drawn, before a pause
    std::function<void()> release;  // hand the terminal back before dying by a signal
};

void terminal_hooks_set(TerminalHooks hooks);
const TerminalHooks& terminal_hooks();
