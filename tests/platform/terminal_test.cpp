// The terminal backend in a real terminal: this test program runs itself in
// tmux as the child below, which echoes every key's BIOS pair on its screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "platform/display_terminal.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "support/tmux.h"

namespace {

void put_text(int col, int row, const std::string& text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i) {
        const Cell cell = static_cast<Cell>(attr << 8 | static_cast<uint8_t>(text[i]));
        video_write(col + static_cast<int>(i), row, col + static_cast<int>(i), row, &cell);
    }
}

// Run only by the tests below, inside tmux.
TEST(TerminalChild, DISABLED_EchoKeys) {
    std::string error;
    ASSERT_TRUE(terminal_start(std::getenv("CHILD_MONO") != nullptr, error)) << error;
    put_text(1, 1, "Terminal ready \xC9\xCD\xBB", 0x1F);
    std::string line;
    for (;;) {
        video_cursor_set(0, 24);
        const KeyCode key = key_read();
        if (key == key_char('q')) break;
        char code[8];
        std::snprintf(code, sizeof code, "%04X ", key);
        line += code;
        put_text(1, 2 + static_cast<int>(line.size() / 80) - (line.size() % 80 == 0 ? 1 : 0),
                 line.substr((line.size() - 1) / 80 * 80), 0x07);
    }
    terminal_stop();
    std::printf("child done\n");
}

TmuxSession::Options child_options(int columns, int rows) {
    TmuxSession::Options options;
    options.columns = columns;
    options.rows = rows;
    return options;
}

std::vector<std::string> child_command() {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return {std::string(self, n > 0 ? static_cast<size_t>(n) : 0), "--gtest_also_run_disabled_tests",
            "--gtest_filter=TerminalChild.DISABLED_EchoKeys"};
}

TEST(Terminal, KeysArriveAsBiosPairsAndTheScreenIsCentred) {
    TMUX_REQUIRED();
    TmuxSession session(child_command(), child_options(100, 30));
    ASSERT_TRUE(session.wait_for("Terminal ready"));
    const auto lines = session.lines();
    ASSERT_GT(lines.size(), 2u);
    EXPECT_EQ(lines[2].find("Terminal ready \u2554\u2550\u2557"), 10u) << session.capture();

    session.send_keys({"a", "Up", "F1", "M-x", "C-Left", "Home", "End", "BTab", "F10", "M-F1", "S-F2",
                       "C-PageUp", "Delete", "Enter", "Tab", "BSpace"});
    session.send_keys({"Escape"});
    const std::string expected =
        "1E61 4800 3B00 2D00 7300 4700 4F00 0F00 4400 6800 5500 8400 5300 1C0D 0F09 0E08 011B";
    ASSERT_TRUE(session.wait_for("011B"));
    const auto shown = session.lines();
    ASSERT_GT(shown.size(), 4u);
    EXPECT_EQ(shown[3].substr(10) + " " + shown[4].substr(10), expected);
    session.send_keys({"q"});
    EXPECT_TRUE(session.wait_for("child done"));
    EXPECT_EQ(session.capture().find("Terminal ready"), std::string::npos) << "the alternate screen was not left";
    EXPECT_EQ(session.wait_exit(), 0);
}

TEST(Terminal, SmallTerminalAsksForMoreRoomUntilResized) {
    TMUX_REQUIRED();
    TmuxSession session(child_command(), child_options(70, 20));
    ASSERT_TRUE(session.wait_for("at least 80 x 25"));
    EXPECT_EQ(session.capture().find("Terminal ready"), std::string::npos);
    session.resize(80, 25);
    EXPECT_TRUE(session.wait_for("Terminal ready"));
    EXPECT_EQ(session.lines().at(0).find("Terminal ready"), 0u);
    session.send_keys({"q"});
    EXPECT_EQ(session.wait_exit(), 0);
}

TEST(Terminal, MonochromeUsesNoColours) {
    TMUX_REQUIRED();
    auto options = child_options(80, 25);
    options.env = {{"CHILD_MONO", "1"}};
    TmuxSession session(child_command(), options);
    ASSERT_TRUE(session.wait_for("Terminal ready"));
    const std::string screen = session.capture(true);
    EXPECT_EQ(screen.find("\x1b[4"), std::string::npos) << "a background colour in monochrome";
    EXPECT_NE(screen.find("\x1b[1m"), std::string::npos) << "bright text is not bold";
    session.send_keys({"q"});
    EXPECT_EQ(session.wait_exit(), 0);
}

}  // namespace
