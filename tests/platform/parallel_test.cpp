/*
 * Runs run_parallel with several counts and has each part record its thread and signal mask in a
 * vector indexed by part number, which the test then checks: index 0 runs on the calling thread,
 * the others elsewhere with SIGINT and SIGTERM blocked.
 */
#include "platform/system/parallel.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Seen {
    int runs = 0;
    std::thread::id thread;
    bool quit_blocked = false;
    bool fault_blocked = false;
};

TEST(ParallelTest, EveryPartRunsOnceAndOnlyTheFirstOnTheCallingThread) {
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    for (unsigned count : {1u, 2u, 3u, 5u, 8u, 13u}) {
        SCOPED_TRACE("count " + std::to_string(count));
        std::vector<Seen> seen(count);
        std::mutex lock;
        run_parallel(count, [&](unsigned i) {
            sigset_t mask;
            pthread_sigmask(SIG_SETMASK, nullptr, &mask);
            // The parts write to different elements, but an index run twice could put two threads
            // on one count; the lock keeps runs exact for that check.
            const std::lock_guard<std::mutex> hold(lock);
            ++seen[i].runs;
            seen[i].thread = std::this_thread::get_id();
            seen[i].quit_blocked = sigismember(&mask, SIGINT) && sigismember(&mask, SIGTERM);
            seen[i].fault_blocked = sigismember(&mask, SIGSEGV) || sigismember(&mask, SIGBUS);
        });
        // Read without the lock, so run_parallel must not return before the last part has ended.
        EXPECT_EQ(seen[0].thread, std::this_thread::get_id());
        EXPECT_FALSE(seen[0].quit_blocked);
        for (unsigned i = 0; i < count; ++i) {
            EXPECT_EQ(seen[i].runs, 1) << "part " << i;
            EXPECT_FALSE(seen[i].fault_blocked) << "part " << i;
            if (i > 0) {
                EXPECT_NE(seen[i].thread, seen[0].thread) << "part " << i;
                EXPECT_TRUE(seen[i].quit_blocked) << "part " << i;
            }
        }
        sigset_t after;
        pthread_sigmask(SIG_SETMASK, nullptr, &after);
        EXPECT_EQ(sigismember(&after, SIGINT), sigismember(&before, SIGINT));
    }
}

}  // namespace
