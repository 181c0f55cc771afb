/*
 * Runs a small shell script in a tmux session and checks that the terminal's size, the
 * environment, typed text, named keys and the exit status all pass through the helper.
 */
#include "support/tmux.h"

#include <gtest/gtest.h>

namespace {

TEST(Tmux, RunsACommandInARealTerminal) {
    TMUX_REQUIRED();
    TmuxSession::Options options;
    options.columns = 90;
    options.rows = 30;
    options.env = {{"GREETING", "hello there"}};
    TmuxSession session({"sh", "-c", "stty size; echo \"$GREETING $TERM\"; read line; echo \"got $line\"; exit 3"},
                        options);
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.wait_for("hello there tmux-256color"));
    // stty prints rows before columns, so 90 columns by 30 rows reads "30 90".
    EXPECT_EQ(session.lines().at(0), "30 90");
    session.send_text("abc'd");
    session.send_keys({"Enter"});
    EXPECT_TRUE(session.wait_for("got abc'd"));
    EXPECT_EQ(session.wait_exit(), 3);
}

}  // namespace
