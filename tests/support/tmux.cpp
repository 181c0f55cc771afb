/*
 * Drives a program inside a tmux server of its own, to test what a terminal would show. The
 * constructor writes a configuration, wraps the command so that its exit status lands in a file,
 * and starts a detached session. Later calls each run a short tmux client through run, addressed
 * by socket_ and target_. The waiting methods poll the captured screen or the status file, with a
 * short sleep between looks, until their timeout.
 */
#include "support/tmux.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs argv (searched on PATH) and collects its standard output; true on exit status 0.
bool run(const std::vector<std::string>& argv, std::string* output) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    std::vector<std::string> copies = argv;
    std::vector<char*> args;
    for (std::string& a : copies) args.push_back(a.data());
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        return false;
    }
    if (pid == 0) {
        // The copy made by dup2 lacks the close-on-exec flag, so it survives exec while the pipe's
        // own two descriptors close.
        dup2(out[1], STDOUT_FILENO);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    // While this end stays open in the parent, read would not see the end of the output.
    close(out[1]);
    std::string text;
    char buffer[4096];
    // Read to the end before waitpid: a child blocked on a full pipe would not exit.
    for (;;) {
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (output) *output = text;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Nothing but a single quote is special inside single quotes, so each one closes the string, adds
// an escaped quote and opens it again: it's becomes 'it'\''s'. An empty word becomes '' and still
// counts as an argument.
std::string shell_quote(const std::string& word) {
    std::string out = "'";
    for (char c : word) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

void pause_briefly() { std::this_thread::sleep_for(std::chrono::milliseconds(40)); }

int elapsed_ms(std::chrono::steady_clock::time_point start) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

TmuxSession::TmuxSession(const std::vector<std::string>& argv, const Options& options) {
    static int serial = 0;
    std::string pattern = (fs::temp_directory_path() / "talox-tmux-XXXXXX").string();
    // socket_ and config_dir_ are still empty here, so the destructor has nothing to undo.
    if (mkdtemp(pattern.data()) == nullptr) return;
    config_dir_ = pattern;
    socket_ = config_dir_ + "/socket";
    target_ = "t" + std::to_string(getpid()) + "_" + std::to_string(++serial);
    {
        // The block closes and flushes the file before tmux reads it. remain-on-exit keeps the
        // last screen for capture after the command ends, status off leaves all rows to the
        // program, and escape-time 0 passes a lone Esc on without delay.
        std::ofstream config(config_dir_ + "/tmux.conf");
        config << "set -g status off\n"
               << "set -g remain-on-exit on\n"
               << "set -g default-terminal " << options.term << "\n"
               << "set -g escape-time 0\n"
               << "set -g history-limit 0\n";
    }
    std::string command;
    // tmux hands the command to a shell as one string, so each word is quoted to arrive unchanged.
    for (const std::string& word : argv) command += (command.empty() ? "" : " ") + shell_quote(word);
    // tmux itself sometimes loses a dead pane's status, so the shell keeps it.
    const std::string status_file = shell_quote(config_dir_ + "/status");
    // $? is saved first, as the next command replaces it. The rename puts the file in place whole,
    // so wait_exit does not read a half-written number.
    command += "; s=$?; echo $s > " + status_file + ".new; mv " + status_file + ".new " + status_file;
    // The private socket and configuration keep the user's own tmux server and settings out of the
    // test.
    std::vector<std::string> args{"tmux",
                                  "-S",
                                  socket_,
                                  "-f",
                                  config_dir_ + "/tmux.conf",
                                  "new-session",
                                  "-d",
                                  "-s",
                                  target_,
                                  "-x",
                                  std::to_string(options.columns),
                                  "-y",
                                  std::to_string(options.rows)};
    if (!options.dir.empty()) {
        args.push_back("-c");
        args.push_back(options.dir);
    }
    for (const auto& [name, value] : options.env) {
        args.push_back("-e");
        args.push_back(name + "=" + value);
    }
    args.push_back(command);
    started_ = run(args, nullptr);
    if (!started_) ADD_FAILURE() << "tmux could not start: " << command;
}

TmuxSession::~TmuxSession() {
    // Needs the socket, so it comes before the directory is removed.
    if (!socket_.empty()) run({"tmux", "-S", socket_, "kill-server"}, nullptr);
    std::error_code ignored;
    if (!config_dir_.empty()) fs::remove_all(config_dir_, ignored);
}

bool TmuxSession::tmux(std::vector<std::string> args, std::string* output) const {
    args.insert(args.begin(), {"tmux", "-S", socket_});
    return run(args, output);
}

void TmuxSession::send_keys(std::initializer_list<std::string> keys) {
    std::vector<std::string> args{"send-keys", "-t", target_};
    args.insert(args.end(), keys.begin(), keys.end());
    if (!tmux(args)) ADD_FAILURE() << "tmux send-keys failed";
}

void TmuxSession::send_text(const std::string& text) {
    // -l sends the text as it stands: Enter types five letters here, but presses the key in
    // send_keys.
    if (!tmux({"send-keys", "-t", target_, "-l", text})) ADD_FAILURE() << "tmux send-keys -l failed";
}

void TmuxSession::paste(const std::string& text) {
    // -- lets the text begin with a dash. -p adds the paste brackets if the program asked for
    // them, and -d drops the buffer afterwards.
    if (!tmux({"set-buffer", "--", text}) || !tmux({"paste-buffer", "-p", "-d", "-t", target_}))
        ADD_FAILURE() << "tmux paste-buffer failed";
}

void TmuxSession::resize(int columns, int rows) {
    if (!tmux({"resize-window", "-t", target_, "-x", std::to_string(columns), "-y", std::to_string(rows)}))
        ADD_FAILURE() << "tmux resize-window failed";
}

std::string TmuxSession::capture(bool with_escapes) const {
    std::string text;
    std::vector<std::string> args{"capture-pane", "-p", "-t", target_};
    if (with_escapes) args.push_back("-e");
    tmux(args, &text);
    return text;
}

std::vector<std::string> TmuxSession::lines() const {
    std::vector<std::string> out;
    std::string text = capture();
    size_t start = 0;
    // A final newline adds no empty line, but a blank row between others is kept as an empty
    // string.
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool TmuxSession::wait_for(const std::string& text, int timeout_ms) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // Sees only the screen of the moment, so text that comes and goes between two captures is
        // missed. The time is checked after the screen, so even a timeout of 0 gets one look.
        const std::string screen = capture();
        if (screen.find(text) != std::string::npos) return true;
        if (elapsed_ms(start) > timeout_ms) {
            ADD_FAILURE() << "\"" << text << "\" did not appear within " << timeout_ms << " ms. Screen:\n" << screen;
            return false;
        }
        pause_briefly();
    }
}

bool TmuxSession::wait_gone(const std::string& text, int timeout_ms) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const std::string screen = capture();
        // Text that has not appeared yet also counts as gone; use wait_for first if that matters.
        if (screen.find(text) == std::string::npos) return true;
        if (elapsed_ms(start) > timeout_ms) {
            ADD_FAILURE() << "\"" << text << "\" stayed on the screen for " << timeout_ms << " ms. Screen:\n" << screen;
            return false;
        }
        pause_briefly();
    }
}

int TmuxSession::wait_exit(int timeout_ms) {
    const auto start = std::chrono::steady_clock::now();
    const std::string status_file = config_dir_ + "/status";
    for (;;) {
        std::ifstream in(status_file);
        int status = -1;
        // Fails while the file does not exist yet. The file stays, so a later call returns the
        // same status.
        if (in >> status) return status;
        if (elapsed_ms(start) > timeout_ms) {
            ADD_FAILURE() << "the command did not end within " << timeout_ms << " ms. Screen:\n" << capture();
            return -1;
        }
        pause_briefly();
    }
}
