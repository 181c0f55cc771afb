/*
 * Runs a program on the slave side of a pseudo-terminal while the test holds the master side. The
 * constructor forks and execs; send and resize act on the master. Output is read only inside
 * wait_for and wait_exit, both through read_some, which appends to output_. status_ stays -1 until
 * wait_exit has reaped the program, and the destructor uses that to decide whether to kill it.
 */
#include "support/pty.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int remaining_ms(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

PtySession::PtySession(const std::vector<std::string>& argv, const Options& options) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return;
    }
    const char* slave_name = ptsname(master_);
    if (slave_name == nullptr) {
        ADD_FAILURE() << "no pseudo-terminal";
        return;
    }
    const std::string slave = slave_name;
    winsize size{};
    size.ws_col = static_cast<unsigned short>(options.columns);
    size.ws_row = static_cast<unsigned short>(options.rows);
    // Set before fork, so the program finds the right size at its first look.
    ioctl(master_, TIOCSWINSZ, &size);

    std::vector<std::string> copies = argv;
    std::vector<char*> args;
    for (std::string& a : copies) args.push_back(a.data());
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) {
        ADD_FAILURE() << "fork failed";
        return;
    }
    if (pid_ == 0) {
        // A new session has no controlling terminal, so the open below can make the slave that
        // terminal.
        setsid();
        const int fd = open(slave.c_str(), O_RDWR);  // becomes the controlling terminal
        // _exit skips the exit handlers and stream buffers copied from the test process. wait_exit
        // reports 126 for a failed open and 127 for a failed exec.
        if (fd < 0) _exit(126);
        dup2(fd, STDIN_FILENO);
        dup2(fd, STDERR_FILENO);
        if (options.stdout_file.empty()) {
            dup2(fd, STDOUT_FILENO);
        } else {
            const int out = open(options.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out < 0) _exit(126);
            dup2(out, STDOUT_FILENO);
        }
        setenv("TERM", options.term.c_str(), 1);
        for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
        execv(args[0], args.data());
        _exit(127);
    }
}

PtySession::~PtySession() {
    // Once reaped, the process id may belong to another process, so it must not be signalled.
    if (pid_ > 0 && status_ < 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
}

void PtySession::send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

void PtySession::resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);
}

bool PtySession::read_some(int timeout_ms) {
    pollfd in{master_, POLLIN, 0};
    const int ready = poll(&in, 1, timeout_ms);
    if (ready <= 0) return true;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
        output_.append(buffer, static_cast<size_t>(n));
        return true;
    }
    // Linux answers EIO once no process has the slave open.
    return n < 0 && errno == EINTR;
}

bool PtySession::wait_for(const std::string& text, size_t from, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // The whole output is searched again after each read, so text split across two reads is
        // found. To wait for a second showing, pass the earlier output().size() as from.
        if (output_.find(text, from) != std::string::npos) return true;
        const int left = remaining_ms(deadline);
        if (left == 0 || !read_some(left)) break;
    }
    ADD_FAILURE() << "the terminal never showed \"" << text << "\"";
    return false;
}

int PtySession::wait_exit(int timeout_ms) {
    if (status_ >= 0) return status_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // The last output may still sit in the terminal after the program has ended; read
            // until a pass adds nothing.
            for (;;) {
                const size_t had = output_.size();
                if (!read_some(0) || output_.size() == had) break;
            }
            // A program killed by SIGKILL, signal 9, gives 137.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_;
        }
        const int left = remaining_ms(deadline);
        if (left == 0) break;
        // The 20 ms cap brings waitpid round often. Without a writer read_some returns at once, so
        // the sleep keeps this loop from spinning.
        if (!read_some(std::min(left, 20))) poll(nullptr, 0, 5);  // no writer left: it is ending
    }
    ADD_FAILURE() << "the program did not end";
    return -1;
}

termios PtySession::modes() const {
    termios modes{};
    tcgetattr(master_, &modes);
    return modes;
}
