/*
 * Waits through inotify until a named file has been rewritten and then left alone. The watch lies
 * on the file's directory, so a new file renamed onto the name is noticed too. After a successful
 * open(), wait() sleeps in ppoll, lets drain() sort the queued events, and measures the quiet
 * period from the last touch. Quit signals are blocked during wait() except inside ppoll.
 */
#include "platform/system/watch.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/system/clock.h"
#include "platform/system/path.h"
#include "platform/system/signals.h"

namespace {

constexpr uint32_t DONE = IN_CLOSE_WRITE | IN_MOVED_TO;
// All of these restart the quiet period, but only those in DONE complete a change.
constexpr uint32_t TOUCHED = DONE | IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM;
constexpr uint32_t GONE = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

}  // namespace

bool FileWatch::open(const std::string& path, std::string& error) {
    // Non-blocking, so that drain() can read until the queue is empty without getting stuck there.
    fd_ = FileDescriptor(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (!fd_) {
        error = std::string("cannot watch files: ") + std::strerror(errno);
        return false;
    }
    const std::string dir = path_dirname(path);
    if (inotify_add_watch(fd_.get(), dir.c_str(), TOUCHED | GONE | IN_ONLYDIR) < 0) {
        error = "cannot watch " + dir + ": " + std::strerror(errno);
        fd_.reset();
        return false;
    }
    name_ = path_basename(path);
    return true;
}

int FileWatch::drain(bool& touched) {
    // The events are read in place through a cast, so the buffer needs their alignment.
    alignas(inotify_event) char buffer[16384];
    int result = 0;
    for (;;) {
        const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
        // An empty queue (EAGAIN) is the usual way out.
        if (n <= 0) return result;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Advanced before the checks below, so that their continue goes on to the next event.
            // len counts the name with its padding.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & GONE) return -1;
            // Events without a name concern the directory itself, the others may be about its
            // other files.
            if (event->len == 0 || name_ != event->name) continue;
            if (event->mask & TOUCHED) touched = true;
            if (event->mask & DONE) result = 1;
        }
    }
}

namespace {

// Holds the quit signals back from the check of their flag to the wait, which
// lets them in: one that came before the wait began ends it all the same.
class QuitSignalsHeld {
public:
    QuitSignalsHeld() {
        sigset_t quit;
        sigemptyset(&quit);
        for (const int sig : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&quit, sig);
        // The old mask is kept both for ppoll and for the destructor to put back.
        pthread_sigmask(SIG_BLOCK, &quit, &before_);
    }
    ~QuitSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    QuitSignalsHeld(const QuitSignalsHeld&) = delete;
    QuitSignalsHeld& operator=(const QuitSignalsHeld&) = delete;

    const sigset_t* before() const { return &before_; }

private:
    sigset_t before_;
};

}  // namespace

FileWatch::Event FileWatch::wait(unsigned quiet_ms, std::string& error) {
    bool changed = false;
    uint64_t last_touch = 0;
    const QuitSignalsHeld held;
    for (;;) {
        // A signal that comes after this check stays pending until ppoll lets it in; that fails
        // with EINTR, and the loop gets back here.
        if (signal_quit_pending()) return Event::Quit;
        // Until a change is complete, wait without end; then until quiet_ms
        // have passed since the file was last touched.
        timespec timeout{};
        const timespec* limit = nullptr;
        if (changed) {
            // With quiet_ms 1500 and a touch 200 ms ago, 1300 ms are left: 1 s and 300000000 ns.
            const uint64_t quiet_since = clock_ms() - last_touch;
            if (quiet_since >= quiet_ms) return Event::Changed;
            const uint64_t left = quiet_ms - quiet_since;
            timeout.tv_sec = static_cast<time_t>(left / 1000);
            timeout.tv_nsec = static_cast<long>(left % 1000 * 1000000);
            limit = &timeout;
        }
        pollfd p{fd_.get(), POLLIN, 0};
        const int ready = ppoll(&p, 1, limit, held.before());
        if (ready < 0) {
            if (errno != EINTR) {
                error = std::string("watching failed: ") + std::strerror(errno);
                return Event::Error;
            }
            continue;
        }
        // The time is up; the top of the loop decides by the clock whether the quiet period is
        // really over.
        if (ready == 0) continue;
        bool touched = false;
        const int got = drain(touched);
        if (got < 0) {
            error = "the watched directory went away";
            return Event::Error;
        }
        if (got > 0) changed = true;
        if (touched) last_touch = clock_ms();
    }
}
