/*
 * Records what the program reports and passes each call on to inner_ when there is one. Alone,
 * message and ask take their result from answers, and wait uses the clock. progress and bars_ grow
 * together, so index i in both stands for the same window.
 */
#include "support/recorder.h"

#include <ostream>

#include "platform/system/clock.h"

void PrintTo(const RecordedMessage& m, std::ostream* os) {
    *os << '"' << m.text << "\" / \"" << m.second << "\", " << m.buttons << " buttons, answer " << m.result;
}

void PrintTo(const RecordedProgress& p, std::ostream* os) {
    *os << '"' << p.title << "\":";
    for (int percent : p.percents) *os << ' ' << percent;
}

int16_t Recorder::next_answer() {
    if (answers.empty()) return 0;
    const int16_t answer = answers.front();
    answers.pop_front();
    return answer;
}

Answer Recorder::message(const char* text, const char* second_text, Buttons buttons) {
    // With an inner reporter the list of answers is left untouched.
    const Answer result = inner_ ? inner_->message(text, second_text, buttons) : static_cast<Answer>(next_answer());
    messages.push_back({text, second_text ? second_text : "", buttons, result});
    return result;
}

int16_t Recorder::ask(ScreenQuestion& box, const char* line) {
    const int16_t result = inner_ ? inner_->ask(box, line) : next_answer();
    asks.push_back({line, result});
    return result;
}

void Recorder::progress_open(ProgressState& state) {
    progress.push_back({state.title, {state.percent()}});
    // Kept only to compare addresses; it is not dereferenced, as the state may be gone later.
    bars_.push_back(&state);
    if (on_progress_open) on_progress_open(state.title);
    if (inner_) inner_->progress_open(state);
}

void Recorder::progress_show(ProgressState& state) {
    // A later window may reuse the address of one that has gone.
    for (size_t i = bars_.size(); i-- > 0;) {
        if (bars_[i] != &state) continue;
        const int percent = state.percent();
        // Only a change from the last entry is kept: showing 0, 0, 5, 5, 10 records 0, 5, 10.
        if (progress[i].percents.back() != percent) progress[i].percents.push_back(percent);
        break;
    }
    if (inner_) inner_->progress_show(state);
}

// Records nothing and leaves the entry in bars_, so its indexes stay matched with progress.
void Recorder::progress_hide(ProgressState& state) {
    if (inner_) inner_->progress_hide(state);
}

bool Recorder::escape() { return inner_ ? inner_->escape() : false; }

void Recorder::wait(int seconds, const char* title) {
    waits.push_back({title, seconds});
    if (inner_) {
        inner_->wait(seconds, title);
        return;
    }
    clock_delay_ms(static_cast<unsigned>(seconds) * 1000);
}

Recorder& recorder_install(std::unique_ptr<Reporter> inner) {
    auto recorder = std::make_unique<Recorder>(std::move(inner));
    // Taken before the move; it must not be used after the next reporter_set, which
    // TaloxTest::set_monochrome also calls.
    Recorder& installed = *recorder;
    reporter_set(std::move(recorder));
    return installed;
}

void Recorder::ending(const char* line) {
    endings.push_back(line);
    if (inner_) inner_->ending(line);
}
