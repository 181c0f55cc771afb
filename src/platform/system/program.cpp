#include "platform/system/program.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system/fd.h"
#include "platform/system/file.h"
#include "platform/system/file_guard.h"
#include "platform/system/path.h"
#include "platform/system/signals.h"
#include "platform/system/terminal_hooks.h"

namespace {

// Keeps the terminal's interrupt keys from ending Talox while a child has the
// terminal, and lets Talox hand the terminal's foreground to the child and back.
class ChildSignals {
public:
    ChildSignals() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, &int_);
        sigaction(SIGQUIT, &ignore, &quit_);
        sigaction(SIGTTOU, &ignore, &ttou_);
    }
    ~ChildSignals() {
        sigaction(SIGINT, &int_, nullptr);
        sigaction(SIGQUIT, &quit_, nullptr);
        sigaction(SIGTTOU, &ttou_, nullptr);
    }

private:
    struct sigaction int_ {};
    struct sigaction quit_ {};
    struct sigaction ttou_ {};
};

// The child runs in a process group of its own, so that a quit signal passed
// on reaches whatever it starts too (a converter script's own programs would
// otherwise go on writing after Talox has cleaned up). While it runs, that
// group is the terminal's foreground, as a shell would arrange.
class ChildGroup {
public:
    explicit ChildGroup(pid_t pid) : pid_(pid) {
        setpgid(pid_, pid_);
        if (isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp()) {
            foreground_ = tcsetpgrp(STDIN_FILENO, pid_) == 0;
        }
    }
    ~ChildGroup() {
        if (foreground_) tcsetpgrp(STDIN_FILENO, getpgrp());
    }
    ChildGroup(const ChildGroup&) = delete;
    ChildGroup& operator=(const ChildGroup&) = delete;

    void signal(int sig) const { kill(-pid_, sig); }

private:
    pid_t pid_;
    bool foreground_ = false;
};

class TerminalHandOver {
public:
    TerminalHandOver() {
        if (terminal_hooks().suspend) terminal_hooks().suspend();
    }
    ~TerminalHandOver() {
        if (terminal_hooks().resume) terminal_hooks().resume();
    }
};

// Starts exactly path with argv; returns its exit status, or -1 when it did not start.
int run_child(const std::string& path, const std::vector<std::string>& argv_text) {
    std::vector<char*> argv;
    std::vector<std::string> copies = argv_text;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        file_internal::error_store(errno);
        return -1;
    }
    FileDescriptor read_end{report[0]};
    FileDescriptor write_end{report[1]};
    ChildSignals child_signals;
    const pid_t pid = fork();
    if (pid < 0) {
        file_internal::error_store(errno);
        return -1;
    }
    if (pid == 0) {
        setpgid(0, 0);
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        signal(SIGTTOU, SIG_DFL);
        execv(path.c_str(), argv.data());
        const int error = errno;
        (void)!::write(report[1], &error, sizeof error);
        _exit(127);
    }
    ChildGroup group(pid);
    write_end.reset();
    int exec_error = 0;
    ssize_t got;
    do {
        got = ::read(read_end.get(), &exec_error, sizeof exec_error);
    } while (got < 0 && errno == EINTR);
    int status = 0;
    // A quit signal is passed on to the child once, so a converter that hangs
    // cannot keep the shutdown waiting.
    bool passed_on = false;
    for (;;) {
        if (!passed_on && signal_quit_pending() != 0) {
            group.signal(signal_quit_pending());
            passed_on = true;
        }
        if (waitpid(pid, &status, 0) >= 0) break;
        if (errno != EINTR) {
            file_internal::error_store(errno);
            return -1;
        }
    }
    if (got == static_cast<ssize_t>(sizeof exec_error)) {
        file_internal::error_store(exec_error);
        return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}

}  // namespace

int program_run(const std::string& path, const std::vector<std::string>& args) {
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    TerminalHandOver hand_over;
    return run_child(path, argv);
}

int shell_run(const std::string& prompt) {
    std::string shell = env_get("SHELL");
    if (shell.empty() || shell[0] != '/' || !file_is_executable(shell)) shell = "/bin/sh";
    TerminalHandOver hand_over;
    const std::string text = "\n" + prompt + "\n";
    (void)!::write(STDOUT_FILENO, text.data(), text.size());
    return run_child(shell, {shell});
}
