#include "platform/system/parallel.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <memory>
#include <vector>

namespace {

cpu_set_t allowed_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) CPU_ZERO(&set);
    return set;
}

// The processors the new threads are to keep to, one each, those after the
// calling thread's first: left free, a scheduler that packs threads onto few
// processors (as some virtual machines' do) starts a new thread behind the
// busy one that started it, or has two take turns on one while others stay
// idle. Where there are fewer processors than threads, they are dealt out
// again from the first.
std::vector<int> processors_for_threads() {
    const cpu_set_t allowed = allowed_processors();
    const int here = sched_getcpu();
    std::vector<int> others;
    for (int step = 1; step <= CPU_SETSIZE; ++step) {
        const int cpu = (here + step) % CPU_SETSIZE;
        if (CPU_ISSET(cpu, &allowed) && cpu != here) others.push_back(cpu);
    }
    return others;
}

// A thread that keeps to a processor from its start, where cpu >= 0: one
// that moves itself there first runs where the scheduler puts it, which can
// be behind the busy thread that started it. Joined at its end.
class Worker {
public:
    Worker(int cpu, std::function<void()> body) : body_(std::move(body)) {
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) != 0) return;
        if (cpu >= 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            pthread_attr_setaffinity_np(&attributes, sizeof one, &one);
        }
        started_ = pthread_create(&id_, &attributes, run, this) == 0;
        pthread_attr_destroy(&attributes);
    }
    ~Worker() {
        if (started_) pthread_join(id_, nullptr);
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

private:
    static void* run(void* self) {
        static_cast<Worker*>(self)->body_();
        return nullptr;
    }

    std::function<void()> body_;
    pthread_t id_{};
    bool started_ = false;
};

using Workers = std::vector<std::unique_ptr<Worker>>;

// Starts work(first + 1) .. work(last - 1): the upper half of them on a new
// thread that starts the rest of its half the same way, and so on, so the
// starts (a thread can take a tenth of a millisecond to start) are made by
// several threads at once and the first waits for few of them. A thread the
// system will not start leaves its half out. The threads are joined at the
// end of workers.
void start_range(unsigned first, unsigned last, const std::vector<int>& processors,
                 const std::function<void(unsigned)>& work, Workers& workers) {
    while (last - first > 1) {
        const unsigned middle = first + (last - first + 1) / 2;
        const int cpu = processors.empty() ? -1 : processors[(middle - 1) % processors.size()];
        workers.push_back(std::make_unique<Worker>(cpu, [middle, last, &processors, &work] {
            Workers started;
            start_range(middle, last, processors, work, started);
            work(middle);
        }));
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
    const std::vector<int> processors = processors_for_threads();
    // A thread takes the signal mask of the one that starts it: the quit
    // signals are to reach the calling thread, whose waits they end.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    // Those a fault raises stay: blocked, they would end the process.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigdelset(&all, sig);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    // Every thread they start takes the mask on.
    Workers workers;
    start_range(0, count, processors, work, workers);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    work(0);
}
