#pragma once
// SIGHUP, SIGTERM and SIGINT ask the program to quit: the key wait and the key
// poll notice it in the main flow and run the quit handler. A crash restores
// the terminal before the program dies.
#include <functional>
#include <string>

#include <termios.h>

// Installs the quit and crash handlers.
void signals_install();
// The shell's shutdown sequence; it is not expected to return. Without one, a
// quit signal restores the terminal and ends the program by that signal.
void quit_handler_set(std::function<void()> handler);
// The quit signal that arrived and was not handled yet, or 0.
int signal_quit_pending();
// The same, and the caller handles it: the quit handler will not run for it.
int signal_quit_claim();
// Runs the quit handler when a quit signal arrived (main flow only).
void signals_check();
// The quit signal last handed to the quit handler, or 0.
int signal_quit_taken();
// "SIGHUP", "SIGTERM", "SIGINT", else "signal N".
std::string signal_name(int sig);

// What the crash handler writes to the terminal on fd and the modes it puts
// back. The terminal backend sets this while it owns the terminal.
void signals_terminal_set(int fd, const termios& saved, const std::string& restore_sequence);
void signals_terminal_clear();
