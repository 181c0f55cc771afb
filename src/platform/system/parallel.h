#pragma once
// Work shared out over the processors this process may use.
#include <functional>

// The processors this process may run on (its affinity), at least 1.
unsigned processors_available();

// Runs work(0) on the calling thread and work(1) .. work(count - 1) on threads
// of their own, which take no signals but those a fault raises (the calling
// thread takes them all), and returns when every one has ended. Each new one
// keeps to a processor of its own among those the calling thread is not on
// (in turn where there are fewer). A thread the system will not start is
// left out, so work is to share out what there is by itself.
void run_parallel(unsigned count, const std::function<void(unsigned)>& work);
