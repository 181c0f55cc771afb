#pragma once
// Real-terminal tests: a command run in a detached tmux session on a private
// tmux server (no user configuration, no status line), driven with send-keys
// and read with capture-pane.
#include <gtest/gtest.h>

#include "support/harness.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class TmuxSession {
public:
    struct Options {
        int columns = 80;
        int rows = 25;
        std::vector<std::pair<std::string, std::string>> env;  // set for the command
        std::string term = "tmux-256color";                    // TERM inside the session
        std::string dir;                                       // working directory; empty: ours
    };

    // Starts argv (the program and its arguments, quoted for the shell here).
    TmuxSession(const std::vector<std::string>& argv, const Options& options);
    explicit TmuxSession(const std::vector<std::string>& argv) : TmuxSession(argv, Options()) {}
    ~TmuxSession();  // kills the session and its server
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    bool started() const { return started_; }

    // tmux key names: "Enter", "Escape", "Tab", "BTab", "F1", "M-f", "C-Left", "PageDown", or letters.
    void send_keys(std::initializer_list<std::string> keys);
    void send_text(const std::string& text);  // typed literally
    void paste(const std::string& text);      // pasted, bracketed as the program asked
    void resize(int columns, int rows);

    // The pane's text, one line per row (trailing blanks cut); with_escapes adds attributes.
    std::string capture(bool with_escapes = false) const;
    std::vector<std::string> lines() const;

    // Polls the screen until it holds text; on timeout records a failure with the screen.
    bool wait_for(const std::string& text, int timeout_ms = 10000);
    // Polls until text is no longer on the screen.
    bool wait_gone(const std::string& text, int timeout_ms = 10000);
    // Waits for the command to end; its exit status, or -1 (and a failure) on timeout.
    int wait_exit(int timeout_ms = 10000);

private:
    bool tmux(std::vector<std::string> args, std::string* output = nullptr) const;

    std::string socket_;
    std::string config_dir_;
    std::string target_;
    bool started_ = false;
};

// The first statement of a real-terminal test.
#define TMUX_REQUIRED() TOOL_REQUIRED("tmux", "tmux")
