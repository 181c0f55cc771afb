#include "platform/system/clock.h"

#include <cerrno>
#include <chrono>
#include <ctime>

#include "platform/system/signals.h"
#include "platform/system/terminal_hooks.h"

namespace {
bool virtual_on = false;
uint64_t virtual_now = 0;
}  // namespace

uint64_t clock_ms() {
    if (virtual_on) return virtual_now;
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void clock_delay_ms(unsigned ms) {
    if (virtual_on) {
        virtual_now += ms;
        return;
    }
    // Whatever is drawn before a pause should be seen during it.
    if (terminal_hooks().flush) terminal_hooks().flush();
    // A quit signal cuts the pause short: a long reset hold must not keep
    // the shutdown waiting.
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (signal_quit_pending() == 0 && nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

void clock_use_virtual(bool on) {
    virtual_on = on;
    virtual_now = 0;
}

void clock_advance_ms(unsigned ms) { virtual_now += ms; }
