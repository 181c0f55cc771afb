#pragma once
// Keys for whole runs of the program, with the screen taken at each key the
// program asks for, so a test can look at screens that are gone when the run
// ends.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hardware/registers.h"
#include "platform/board/board.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/keyboard.h"
#include "shell/cmdline.h"
#include "support/harness.h"

class RecordingKeys : public KeySource {
public:
    explicit RecordingKeys(std::vector<KeyCode> keys) : keys_(std::move(keys)) {}

    bool wait(KeyCode& key, unsigned) override { return take(key); }
    // No type-ahead: a key is only ever given to a wait, so polls (ESC checks
    // of long operations) cannot swallow keys meant for the next dialog.
    bool poll(KeyCode&) override { return false; }
    // Each KEY_PASTE_EVENT among the keys hands over the next of these texts,
    // each KEY_MOUSE_EVENT the next of these reports (in 0-based screen cells).
    std::vector<std::string> pastes;
    std::vector<MouseEvent> reports;
    const std::string& pasted() const override { return paste_; }
    MouseEvent mouse() const override { return mouse_; }

    // The screen as it was when key i was asked for.
    const std::vector<Cell>& screen(size_t i) const { return screens_.at(i); }
    size_t asked() const { return screens_.size(); }
    size_t left() const { return keys_.size() - next_; }
    // Row (1-based) of screen i as CP437 bytes.
    std::string row(size_t i, int r) const {
        std::string out;
        for (int c = 0; c < 80; ++c) out += static_cast<char>(screen(i)[static_cast<size_t>(r - 1) * 80 + c] & 0xFF);
        return out;
    }
    // Runs at each key asked for, with its index, before the key is given: a
    // test looks at (or changes) the program's state in the middle of a run.
    std::function<void(size_t)> on_ask;

    bool contains(size_t i, const std::string& text) const {
        for (int r = 1; r <= 25; ++r)
            if (row(i, r).find(text) != std::string::npos) return true;
        return false;
    }

private:
    bool take(KeyCode& key) {
        std::vector<Cell> cells(80 * 25);
        video_read(1, 1, 80, 25, cells.data());
        screens_.push_back(std::move(cells));
        if (on_ask) on_ask(screens_.size() - 1);
        if (next_ >= keys_.size()) {
            ADD_FAILURE() << "the program waits for a key the test did not give";
            throw ScriptExhausted{};
        }
        key = keys_[next_++];
        if (key == KEY_PASTE_EVENT && pastes_taken_ < pastes.size()) paste_ = pastes[pastes_taken_++];
        if (key == KEY_MOUSE_EVENT && reports_taken_ < reports.size()) mouse_ = reports[reports_taken_++];
        return true;
    }

    std::vector<KeyCode> keys_;
    std::string paste_;
    size_t pastes_taken_ = 0;
    MouseEvent mouse_;
    size_t reports_taken_ = 0;
    size_t next_ = 0;
    std::vector<std::vector<Cell>> screens_;
};

// Installs the keys as the only source and keeps a pointer to read them back.
inline RecordingKeys* record_keys(std::vector<KeyCode> keys) {
    auto source = std::make_unique<RecordingKeys>(std::move(keys));
    RecordingKeys* raw = source.get();
    key_source_set(std::move(source));
    return raw;
}

// Brings the bench's board up as an earlier run would have, so a run of the
// program starts warm, without the five-second settling wait.
inline void warm_bench() {
    std::string error;
    ASSERT_TRUE(board_open(error)) << error;
    ASSERT_EQ(unit_detect(0), UNIT_INITIALISED) << "the bench's board was expected to be cold";
    board_backend_set(nullptr);
}

// The command line of talox run with args, no argument taken for a path.
inline CommandLine parse(std::vector<const char*> args) {
    args.insert(args.begin(), "talox");
    return cmdline_parse(static_cast<int>(args.size()), args.data(), [](const std::string&) { return false; });
}

// The command line of talox run with args as the program takes it, paths
// looked up; a test runs only a line that parses to a run.
inline CommandLine run_line(std::vector<std::string> args) {
    args.insert(args.begin(), "talox");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    const CommandLine line = cmdline_parse(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.action, CommandLine::Action::Run) << line.message;
    return line;
}

// A command line and the error it must stop with.
struct BadLine {
    std::vector<const char*> args;
    const char* message;
};
