#pragma once
// A reporter for tests: it writes down every message, question, progress
// window and wait, and hands each on to the reporter it stands in front of
// (the screen or standard error). Standing alone it answers messages from a
// list and waits on the virtual clock.
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "report/report.h"

struct RecordedMessage {
    std::string text;
    std::string second;  // empty when there was none
    int buttons = 0;
    int16_t result = 0;  // the answer the caller got

    bool operator==(const RecordedMessage&) const = default;
};

struct RecordedAsk {
    std::string line;
    int16_t result = 0;

    bool operator==(const RecordedAsk&) const = default;
};

struct RecordedProgress {
    std::string title;          // as given, padding included
    std::vector<int> percents;  // each new percentage shown, from the opening on

    bool operator==(const RecordedProgress&) const = default;
};

struct RecordedWait {
    std::string title;
    int seconds = 0;

    bool operator==(const RecordedWait&) const = default;
};

void PrintTo(const RecordedMessage& m, std::ostream* os);
void PrintTo(const RecordedProgress& p, std::ostream* os);

class Recorder : public Reporter {
public:
    explicit Recorder(std::unique_ptr<Reporter> inner = nullptr) : inner_(std::move(inner)) {}

    Answer message(const char* text, const char* second_text, Buttons buttons) override;
    int16_t ask(ScreenQuestion& box, const char* line) override;
    void progress_open(ProgressState& progress) override;
    void progress_show(ProgressState& progress) override;
    void progress_hide(ProgressState& progress) override;
    bool escape() override;
    void wait(int seconds, const char* title) override;
    void ending(const char* line) override;

    std::vector<RecordedMessage> messages;
    std::vector<RecordedAsk> asks;
    std::vector<RecordedProgress> progress;
    std::vector<RecordedWait> waits;
    std::vector<std::string> endings;

    // Alone: the answers to messages and questions in turn; 0 once they run out.
    std::deque<int16_t> answers;
    // Called with the title when a progress window opens, before it is shown.
    std::function<void(const std::string& title)> on_progress_open;

private:
    int16_t next_answer();

    std::unique_ptr<Reporter> inner_;
    std::vector<const ProgressState*> bars_;  // the display of each entry of progress
};

// Installs a recorder in front of inner (null: alone) until the next
// reporter_set, and returns it.
Recorder& recorder_install(std::unique_ptr<Reporter> inner = nullptr);
