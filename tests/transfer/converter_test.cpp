/*
 * Runs small shell scripts through run_converter and checks what reached them and what state the
 * screen is in afterwards. The argument tests read back a file in which the script leaves one line
 * per argument.
 */
#include "transfer/converter.h"

#include "engine_fixture.h"
#include "ui/message_box.h"

namespace {

class ConverterTest : public EngineTest {
protected:
    // printf repeats its format for each argument, so one holding blanks still gives a single
    // line. $0 is appended last, which is why the expected texts end with the script's path.
    std::string recorder() {
        return write_script("conv", "printf '%s\\n' \"$@\" > \"" + path("args") + "\"\nprintf '%s\\n' \"$0\" >> \"" +
                                        path("args") + "\"\n");
    }
};

TEST_F(ConverterTest, ArgumentsAreSwitchWordsInputOutput) {
    const std::string conv = recorder();
    struct Case {
        std::string sw;
        std::string want;
    };
    // An empty switch must add no argument at all, as an empty one would show up as a blank line;
    // " -a  -b " splits at runs of blanks into two.
    for (const Case& c : {Case{"/I", "/I\n"}, Case{"", ""}, Case{" -a  -b ", "-a\n-b\n"}}) {
        run_converter(conv, c.sw, "/work/APP.X", "/work/TEMP~~1.QOR");
        EXPECT_EQ(read_text(path("args")), c.want + "/work/APP.X\n/work/TEMP~~1.QOR\n" + conv + "\n") << c.sw;
    }
}

TEST_F(ConverterTest, InputWithBlanksStaysOneArgument) {
    const std::string conv = recorder();
    run_converter(conv, "", path("my app.x"), path("t.QOR"));
    EXPECT_EQ(read_text(path("args")), path("my app.x") + "\n" + path("t.QOR") + "\n" + conv + "\n");
}

TEST_F(ConverterTest, TerminalIsHandedOverAndTheScreenPutBack) {
    // The nonzero exit makes this the case of a converter that fails.
    const std::string conv = write_script("conv", "exit 3\n");
    ProgressBar* bar = nullptr;
    WindowPtr window = progress_window_open(" Loading ", 10, bar);
    const std::string before = screen_dump();
    video_cursor_set(5, 7);
    run_converter(conv, "", "in", "out");
    EXPECT_EQ(display().suspends(), 1);
    EXPECT_FALSE(display().suspended());
    EXPECT_EQ(screen_dump(), before);
    int column = 0, row = 0;
    video_cursor_get(column, row);
    EXPECT_EQ(column, 5);
    EXPECT_EQ(row, 7);
}

TEST_F(ConverterTest, NoSearchPathAndNoShell) {
    // A bare name is not looked up in PATH, and the switch is not shell text.
    const std::string marker = path("ran");
    // Were sh found through PATH, it would run the touch command and the marker would exist.
    run_converter("sh", "-c", "touch " + marker, "x");
    EXPECT_FALSE(std::filesystem::exists(marker));
    const std::string conv = recorder();
    // The switch is split at its blank even inside $( ), giving two plain words.
    run_converter(conv, "$(touch " + marker + ")", "a;b", "|c");
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(read_text(path("args")), "$(touch\n" + marker + ")\na;b\n|c\n" + conv + "\n");
}

}  // namespace
