#pragma once
// The engine bench with what the dialog tests need besides: every screen row
// shown while a scripted pause ran, looks at the screen at chosen pauses, and
// helpers that read the file dialog's lists off the screen.
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/terminal/keys.h"
#include "transfer/engine_fixture.h"

class DialogTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(chdir(dir().c_str()), 0);
        tick_handler_set([this] { tick(); });
    }

    // Runs a dialog over the keys scripted so far, which the looks count from.
    template <class F>
    auto run(F dialog) {
        scripted_ = keys_left();
        return dialog();
    }

    // A pause during which look runs once, with the screen as it then stands.
    void look(std::function<void()> body) {
        looks_.push_back({keys_left(), std::move(body)});
        pause(60);
    }
    // A pause that lets a message box be seen before the next key answers it.
    void box() { pause(60); }

    bool seen(const std::string& text) const {
        return std::any_of(rows_.begin(), rows_.end(),
                           [&](const std::string& row) { return row.find(text) != std::string::npos; });
    }

    // The file dialog at 80 x 25 stands at column 13, row 3.
    static constexpr int FILE_X = 13;
    static constexpr int FILE_Y = 3;
    // The names of the visible grid cells, down each column.
    std::vector<std::string> grid_names() const {
        std::vector<std::string> names;
        for (int column = 0; column < 2; ++column) {
            for (int row = 0; row < 11; ++row) {
                const std::string cell = trimmed(screen_text(FILE_X + 3 + column * 17 + 1, FILE_Y + 6 + row, 15));
                if (!cell.empty()) names.push_back(cell);
            }
        }
        return names;
    }
    std::vector<std::string> directory_names() const { return list_names(FILE_Y + 13, 4); }
    std::string name_field() const { return trimmed(screen_text(FILE_X + 3, FILE_Y + 3, 33)); }
    std::string directory_line() const { return trimmed(screen_text(FILE_X + 1, FILE_Y + 18, 53)); }
    std::string free_line() const { return trimmed(screen_text(FILE_X + 1, FILE_Y + 19, 53)); }

    static std::string trimmed(const std::string& text) {
        const size_t first = text.find_first_not_of(' ');
        if (first == std::string::npos) return "";
        return text.substr(first, text.find_last_not_of(' ') - first + 1);
    }

private:
    std::vector<std::string> list_names(int top, int rows) const {
        std::vector<std::string> names;
        for (int row = 0; row < rows; ++row) {
            const std::string cell = trimmed(screen_text(FILE_X + 39 + 1, top + row, 11));
            if (!cell.empty() && cell != "- None -") names.push_back(cell);
        }
        return names;
    }

    void tick() {
        for (int row = 1; row <= 25; ++row) rows_.insert(screen_text(row));
        const size_t consumed = scripted_ - keys_left();
        if (!looks_.empty() && looks_.front().at == consumed) {
            auto body = std::move(looks_.front().body);
            looks_.pop_front();
            body();
        }
    }

    struct Look {
        size_t at;  // script items taken before its pause
        std::function<void()> body;
    };
    std::deque<Look> looks_;
    size_t scripted_ = 0;
    std::set<std::string> rows_;
};
