/*
 * Quit signals are only noted by their handler; ordinary code picks them up later by calling
 * signals_check or signal_quit_claim. Crash signals cannot wait, so their handler itself puts the
 * terminal back from a copy prepared by signals_terminal_set, then lets the signal end the
 * process.
 */
#include "platform/system/signals.h"

#include <algorithm>
#include <csignal>
#include <cstring>

#include <unistd.h>

#include "platform/system/terminal_hooks.h"

namespace {

volatile sig_atomic_t quit_signal = 0;
int quit_taken = 0;
std::function<void()> quit_handler;

// Read by the crash handler: plain storage, filled before it is armed.
struct CrashRestore {
    char sequence[256];
    size_t length;
    termios modes;
    int fd;
};
CrashRestore crash_restore;
volatile sig_atomic_t crash_armed = 0;

constexpr int QUIT_SIGNALS[] = {SIGHUP, SIGTERM, SIGINT};
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// A second quit signal before the first is taken replaces it.
extern "C" void on_quit(int sig) { quit_signal = sig; }

extern "C" void on_crash(int sig) {
    if (crash_armed) {
        // Disarmed first, so a different crash signal raised during the restore does not start it
        // again.
        crash_armed = 0;
        const char* p = crash_restore.sequence;
        size_t left = crash_restore.length;
        while (left > 0) {
            const ssize_t n = write(crash_restore.fd, p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<size_t>(n);
        }
        tcsetattr(crash_restore.fd, TCSANOW, &crash_restore.modes);
    }
    signal(sig, SIG_DFL);
    // The signal is blocked while its handler runs, so this one takes effect on return, with the
    // default action.
    raise(sig);
}

void handle(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a quit signal must wake the key wait.
    action.sa_flags = 0;
    sigaction(sig, &action, nullptr);
}

}  // namespace

void signals_install() {
    for (int sig : QUIT_SIGNALS) handle(sig, on_quit);
    for (int sig : CRASH_SIGNALS) handle(sig, on_crash);
}

void quit_handler_set(std::function<void()> handler) { quit_handler = std::move(handler); }

int signal_quit_pending() { return quit_signal; }

// Takes the signal without running the quit handler or changing what signal_quit_taken returns.
int signal_quit_claim() {
    const int sig = quit_signal;
    quit_signal = 0;
    return sig;
}

void signals_check() {
    const int sig = quit_signal;
    if (sig == 0) return;
    // Cleared before the handler runs, so a signal arriving meanwhile is kept for the next check.
    quit_signal = 0;
    quit_taken = sig;
    if (quit_handler) {
        quit_handler();
        return;
    }
    if (terminal_hooks().release) terminal_hooks().release();
    signal(sig, SIG_DFL);
    raise(sig);
}

int signal_quit_taken() { return quit_taken; }

std::string signal_name(int sig) {
    switch (sig) {
    case SIGHUP: return "SIGHUP";
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    default: return "signal " + std::to_string(sig);
    }
}

void signals_terminal_set(int fd, const termios& saved, const std::string& restore_sequence) {
    // Disarmed while the fields change, so a crash here cannot use a half-filled copy. A sequence
    // longer than 256 bytes is cut to fit.
    crash_armed = 0;
    const size_t length = std::min(restore_sequence.size(), sizeof crash_restore.sequence);
    std::memcpy(crash_restore.sequence, restore_sequence.data(), length);
    crash_restore.length = length;
    crash_restore.modes = saved;
    crash_restore.fd = fd;
    crash_armed = 1;
}

void signals_terminal_clear() { crash_armed = 0; }
