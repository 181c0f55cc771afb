#include "platform/system/clock.h"

#include <chrono>
#include <thread>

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
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void clock_use_virtual(bool on) {
    virtual_on = on;
    virtual_now = 0;
}

void clock_advance_ms(unsigned ms) { virtual_now += ms; }
