// Standard error of a batch run as a build log reads it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "shell/cmdline.h"
#include "shell/program_runner.h"
#include "shell/shell_fixture.h"

namespace {

class Messages : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        warm_bench();
    }
};

TEST_F(Messages, EveryLineBeginsWithTheProgramsName) {
    write_bytes(path("fw.bin"), Bytes(0x100, 0x42));
    // The field err is the whole of standard error, compared for equality, so an extra line or one
    // without the prefix fails. Address 800h is the first one past the end of the 2 KB memory, and
    // --compare is held to the same limit as a load.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"/nonexistent.hex"}, EXIT_BATCH_FAILED, "talox: Unable to find:\ntalox: /nonexistent.hex\n"},
        {{"/no/such/dir/fw"}, EXIT_BATCH_FAILED, "talox: Unable to find:\ntalox: /no/such/dir/fw\n"},
        {{"-L", "800", "fw.bin"}, EXIT_BATCH_FAILED,
         "talox: Load address out of range.\ntalox: Valid range: 0h - 7FFh.\n"},
        {{"--compare=fw.bin", "-L", "1000"}, EXIT_BATCH_FAILED,
         "talox: Load address out of range.\ntalox: Valid range: 0h - 7FFh.\n"},
        {{"--bogus"}, EXIT_USAGE, "talox: Invalid option - --bogus\n"},
        {{"/X"}, EXIT_USAGE, "talox: Invalid switch - /X\n"},
    };
    for (const auto& c : cases) {
        const Result r = talox(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
    }
}

TEST_F(Messages, QuietDropsTheProgressLinesAndKeepsTheMessages) {
    // 900h is 2304 bytes, of which 2048 fit. The 256 left over produce the message that has to
    // survive the quiet options.
    write_bytes(path("fw.bin"), Bytes(0x900, 0x42));
    const Result loud = talox({"fw.bin"});
    EXPECT_EQ(loud.status, EXIT_OK);
    EXPECT_NE(loud.err.find("talox: Loading 100%\n"), std::string::npos) << loud.err;
    for (const char* quiet : {"-q", "--quiet"}) {
        const Result r = talox({quiet, "fw.bin"});
        EXPECT_EQ(r.status, EXIT_OK);
        EXPECT_EQ(r.err, "talox: 256 bytes cut at the end of memory.\n") << quiet;
    }
}

// The form the manual gives for a second bench, run by the shell, comment lines and all.
TEST_F(Messages, ShowSetupFileGoesBackThroughTheDocumentedShellLine) {
    ASSERT_EQ(talox({"--set", "size=16", "--set", "blank-value=3C", "--set", "reset-line=high"}).status, EXIT_OK);
    const Result shown = talox({"--show-setup"});
    ASSERT_EQ(shown.status, EXIT_OK);
    std::ofstream(path("bench.conf")) << shown.out;
    // Changes the three settings to other values, so the final comparison can hold only if the
    // shell line really brings the first ones back.
    ASSERT_EQ(talox({"--set", "size=2", "--set", "blank-value=00", "--set", "reset-line=none"}).status, EXIT_OK);
    // sed turns "size=16" into "--set size=16", and the unquoted $( ) splits that into two
    // arguments. A comment line becomes "--set #..." and is removed by grep, since its words would
    // otherwise reach the program as arguments.
    const std::string command = "cd " + quoted(dir()) + " && " + quoted(TALOX_BINARY) +
                                " $(sed 's/^/--set /' bench.conf | grep -v '^--set #') </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(talox({"--show-setup"}).out, shown.out);
}

}  // namespace
