#pragma once
// A program run on a pseudo-terminal of our own with everything it sends kept
// byte for byte: for what a terminal backend writes, and the modes it leaves.
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>
#include <termios.h>

class PtySession {
public:
    struct Options {
        int columns = 80;
        int rows = 25;
        std::string term = "xterm-256color";
        std::vector<std::pair<std::string, std::string>> env;  // set for the program
        std::string stdout_file;                               // standard output goes here instead of the terminal
    };

    // Starts argv[0] (an exact path) with the terminal as its controlling terminal.
    PtySession(const std::vector<std::string>& argv, const Options& options);
    ~PtySession();  // kills the program if it still runs
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    bool started() const { return pid_ > 0; }
    void send(const std::string& bytes);
    void resize(int columns, int rows);  // the program gets SIGWINCH

    // Reads until the output holds text (after from); on timeout records a failure.
    bool wait_for(const std::string& text, size_t from = 0, int timeout_ms = 10000);
    const std::string& output() const { return output_; }
    // Waits for the program to end, reading what it sends: its exit status, or
    // 128 + the signal that ended it; -1 (and a failure) on timeout.
    int wait_exit(int timeout_ms = 10000);
    // The terminal's modes as they are now.
    termios modes() const;

private:
    // Reads what is there within timeout_ms; false when the terminal has no writer left.
    bool read_some(int timeout_ms);

    int master_ = -1;
    pid_t pid_ = -1;
    int status_ = -1;
    std::string output_;
};
