#include "platform/system/parallel.h"

#include <signal.h>
#include <sched.h>

#include <system_error>
#include <thread>
#include <vector>

unsigned processors_available() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

void run_parallel(unsigned count, const std::function<void(unsigned)>& work) {
    std::vector<std::jthread> threads;
    if (count > 1) {
        // A thread takes the signal mask of the one that starts it: the quit
        // signals are to reach the calling thread, whose waits they end.
        sigset_t all;
        sigset_t before;
        sigfillset(&all);
        // Those a fault raises stay: blocked, they would end the process.
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigdelset(&all, sig);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        threads.reserve(count - 1);
        for (unsigned i = 1; i < count; ++i) {
            try {
                threads.emplace_back([&work, i] { work(i); });
            } catch (const std::system_error&) {
                break;
            }
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    work(0);
}
