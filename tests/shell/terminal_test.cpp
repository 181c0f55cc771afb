// The built program on a real terminal: tmux runs it, the test reads the
// screen and types the keys a user would.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/shell_fixture.h"
#include "support/tmux.h"

namespace {

class Terminal : public TaloxTest {
protected:
    TmuxSession::Options options() const {
        TmuxSession::Options o;
        o.env = {{"TALOX_INF", config_file()}, {"TALOX_SIM", bench_dir()}};
        o.dir = dir();
        return o;
    }

    void SetUp() override {
        TaloxTest::SetUp();
        warm_bench();
    }

    // The first screen after start-up.
    void expect_main_screen(TmuxSession& session) {
        ASSERT_TRUE(session.wait_for(" Talox ", 20000));
        ASSERT_TRUE(session.wait_for("Options"));
        const std::string screen = session.capture();
        EXPECT_NE(screen.find("File"), std::string::npos) << screen;
        EXPECT_NE(screen.find("Search"), std::string::npos) << screen;
        EXPECT_NE(screen.find("\u2261"), std::string::npos) << "the \u2261 menu\n" << screen;
    }

    void quit_through_the_reminder(TmuxSession& session) {
        ASSERT_TRUE(session.wait_for("Power-down the TARGET System BEFORE"));
        session.send_keys({"Enter"});
        EXPECT_EQ(session.wait_exit(), 0);
        EXPECT_EQ(std::filesystem::file_size(config_file()), 397u);
    }
};

TEST_F(Terminal, AltF4Quits) {
    TMUX_REQUIRED();
    TmuxSession session({TALOX_BINARY}, options());
    ASSERT_TRUE(session.started());
    expect_main_screen(session);
    EXPECT_FALSE(std::filesystem::exists(config_file())) << "the settings are written at the end only";
    session.send_keys({"M-F4"});
    quit_through_the_reminder(session);
}

TEST_F(Terminal, FileMenuQuitQuits) {
    TMUX_REQUIRED();
    TmuxSession session({TALOX_BINARY}, options());
    ASSERT_TRUE(session.started());
    expect_main_screen(session);
    session.send_keys({"Enter"});
    ASSERT_TRUE(session.wait_for("Quit     Alt+F4"));
    session.send_keys({"End", "Enter"});
    quit_through_the_reminder(session);
}

TEST_F(Terminal, CommandNotBuiltSaysSo) {
    TMUX_REQUIRED();
    TmuxSession session({TALOX_BINARY}, options());
    ASSERT_TRUE(session.started());
    expect_main_screen(session);
    session.send_keys({"M-o", "s"});
    ASSERT_TRUE(session.wait_for("This command is not available yet."));
    session.send_keys({"Enter"});
    ASSERT_TRUE(session.wait_gone("This command is not available yet."));
    session.send_keys({"M-F4"});
    quit_through_the_reminder(session);
}

}  // namespace
