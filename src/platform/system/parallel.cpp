#include "platform/system/parallel.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <system_error>
#include <thread>
#include <vector>

namespace {

cpu_set_t allowed_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) CPU_ZERO(&set);
    return set;
}

// The processors a new thread is to keep to, one each, when there are no
// more of them than threads: left free, a scheduler that packs threads onto
// few processors (as some virtual machines' do) has them take turns on one
// while the others stay idle. Empty where the threads may go anywhere.
std::vector<int> processors_for_threads(unsigned count) {
    const cpu_set_t allowed = allowed_processors();
    std::vector<int> others;
    if (count < 2 || static_cast<unsigned>(CPU_COUNT(&allowed)) > count) return others;
    const int here = sched_getcpu();
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed) && cpu != here) others.push_back(cpu);
    }
    return others;
}

void keep_to(int cpu) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
}

// Starts work(first + 1) .. work(last - 1): the upper half of them on a new
// thread that starts the rest of its half the same way, and so on, so the
// starts (a thread can take a tenth of a millisecond to start) are made by
// several threads at once and the first waits for few of them. The threads
// are ended by the vector's end.
void start_range(unsigned first, unsigned last, const std::vector<int>& processors,
                 const std::function<void(unsigned)>& work, std::vector<std::jthread>& threads) {
    while (last - first > 1) {
        const unsigned middle = first + (last - first + 1) / 2;
        try {
            threads.emplace_back([middle, last, &processors, &work] {
                if (!processors.empty()) keep_to(processors[(middle - 1) % processors.size()]);
                std::vector<std::jthread> started;
                start_range(middle, last, processors, work, started);
                work(middle);
            });
        } catch (const std::system_error&) {
        }
        last = middle;
    }
}

}  // namespace

unsigned processors_available() {
    const cpu_set_t set = allowed_processors();
    const int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

void run_parallel(unsigned count, const std::function<void(unsigned)>& work) {
    if (count <= 1) {
        work(0);
        return;
    }
    const std::vector<int> processors = processors_for_threads(count);
    // A thread takes the signal mask of the one that starts it: the quit
    // signals are to reach the calling thread, whose waits they end.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    // Those a fault raises stay: blocked, they would end the process.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigdelset(&all, sig);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    // Every thread they start takes the mask on.
    std::vector<std::jthread> threads;
    start_range(0, count, processors, work, threads);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    work(0);
}
