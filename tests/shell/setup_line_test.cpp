// The set-up on the command line: --set through the dialogs' checks, stored,
// and --show-setup bringing a second bench to the same state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "report/report.h"
#include "shell/cmdline.h"
#include "shell/program_runner.h"
#include "shell/shell_fixture.h"
#include "shell/startup.h"
#include "state/settings.h"

namespace {

TEST(SetupLine, BadNamesAndValuesAreCommandLineErrorsNamingWhatIsValid) {
    const std::string names =
        "(bases, width, size, mode, slot0-mode, slot1-mode, split, swap, blank-fill, blank-value, verify-load, "
        "verify-save, reset-line, reset-hold, load-program, save-program, switch, format)";
    const struct {
        std::vector<const char*> args;
        std::string message;
    } cases[] = {
        {{"--set", "memory=32"}, "Invalid setting - memory " + names},
        {{"--set=colour=red"}, "Invalid setting - colour " + names},
        {{"--set", "size"}, "Missing value - --set size (size=VALUE)"},
        {{"--set"}, "Missing setting after --set"},
        {{"--set", "size=3"}, "Invalid value - size=3 (2, 4, 8, ... 8192 Kbyte per unit)"},
        {{"--set", "size=16384"}, "Invalid value - size=16384 (2, 4, 8, ... 8192 Kbyte per unit)"},
        {{"--set", "size=0"}, "Invalid value - size=0 (2, 4, 8, ... 8192 Kbyte per unit)"},
        {{"--set", "width=32"}, "Invalid value - width=32 (8 or 16)"},
        {{"--set", "mode=flash"}, "Invalid value - mode=flash (rom or ram)"},
        {{"--set", "bases=300,340"},
         "Invalid value - bases=300,340 (one to four of 300, 310, 320, 330 for units 0 to 3, comma-separated)"},
        {{"--set", "bases=300,310,320,330,300"},
         "Invalid value - bases=300,310,320,330,300 (one to four of 300, 310, 320, 330 for units 0 to 3, "
         "comma-separated)"},
        {{"--set", "blank-value=100"}, "Invalid value - blank-value=100 (one or two hex digits)"},
        {{"--set", "verify-load=yes"}, "Invalid value - verify-load=yes (on or off)"},
        {{"--set", "reset-line=middle"}, "Invalid value - reset-line=middle (low, high or none)"},
        {{"--set", "reset-hold=10000"}, "Invalid value - reset-hold=10000 (0 to 9999 milliseconds)"},
        {{"--set", "format=elf"}, "Invalid value - format=elf (binary, intel, motorola or external)"},
        {{"--set", "split=on"}, "Invalid value - split=on (none or auto)"},
    };
    for (const auto& c : cases) {
        const CommandLine line = parse(c.args);
        EXPECT_EQ(line.action, CommandLine::Action::Error) << c.args[0];
        EXPECT_EQ(line.message, c.message);
    }
    const std::string long_path(80, 'p');
    const CommandLine too_long = parse({"--set", ("load-program=" + long_path).c_str()});
    EXPECT_EQ(too_long.message, "Invalid value - load-program=" + long_path + " (a path of at most 79 characters)");
}

TEST(SetupLine, SettingsMakeABatchRunAndKeepTheirOrderAndValues) {
    const CommandLine line = parse({"--set", "bases=310h,300", "--set=reset-line=none", "--set", "Size=64",
                                    "--set", "blank-value=a5", "--show-setup"});
    ASSERT_EQ(line.action, CommandLine::Action::Run) << line.message;
    EXPECT_TRUE(line.batch());
    EXPECT_TRUE(line.script.show_setup);
    ASSERT_EQ(line.script.setup.size(), 4u);
    EXPECT_EQ(line.script.setup[0].name, SetupName::Bases);
    EXPECT_EQ(line.script.setup[0].bases[0], 0x310);
    EXPECT_EQ(line.script.setup[0].bases[1], 0x300);
    EXPECT_EQ(line.script.setup[0].bases[2], 0);
    EXPECT_EQ(line.script.setup[1].number, -1);
    EXPECT_EQ(line.script.setup[2].number, 64);
    EXPECT_EQ(line.script.setup[3].number, 0xA5);
}

class SetupRun : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        warm_bench();
    }

    // The lines of a --show-setup, the comments apart.
    static std::vector<std::string> lines(const std::string& text, bool comments) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if ((line.rfind("#", 0) == 0) == comments) out.push_back(line);
        return out;
    }

    // Another bench and configuration file, warm, for the runs from now on.
    void second_bench() {
        std::filesystem::create_directories(path("b"));
        setenv("TALOX_SIM", path("b/sim").c_str(), 1);
        setenv("TALOX_INF", path("b/talox.inf").c_str(), 1);
        warm_bench();
    }
};

TEST_F(SetupRun, ShowSetupOnOneBenchSetsASecondBenchToTheSameState) {
    const std::vector<std::string> settings = {
        "size=64",           "width=16",          "mode=ram",         "swap=on",
        "blank-fill=on",     "blank-value=A5",    "verify-load=off",  "verify-save=off",
        "reset-line=low",    "reset-hold=250",    "load-program=/bin/cat", "save-program=/bin/true",
        "switch=-x",         "format=external"};
    std::vector<std::string> args;
    for (const std::string& s : settings) args.insert(args.end(), {"--set", s});
    const Result set = talox(args);
    ASSERT_EQ(set.status, EXIT_OK) << set.err;
    const Result first = talox({"--show-setup"});
    ASSERT_EQ(first.status, EXIT_OK) << first.err;
    for (const std::string& s : settings) EXPECT_NE(first.out.find(s + "\n"), std::string::npos) << s;
    const std::vector<std::string> shown = lines(first.out, false);
    ASSERT_EQ(shown.front(), "bases=300");
    const std::vector<std::string> comments = lines(first.out, true);
    ASSERT_EQ(comments.size(), 3u) << first.out;
    EXPECT_EQ(comments[1], "# unit 0 at 300h: slot 0 PXA, slot 1 none");
    EXPECT_EQ(comments[2], "# memory: 64 Kbyte (slot bytes 05h, 6Dh); unit 0's cards hold 2048 Kbyte at most");

    second_bench();
    const Result fresh = talox({"--show-setup"});
    ASSERT_NE(lines(fresh.out, false), shown) << "the second bench must start elsewhere";
    std::vector<std::string> again;
    for (const std::string& s : shown) again.insert(again.end(), {"--set", s});
    const Result applied = talox(again);
    ASSERT_EQ(applied.status, EXIT_OK) << applied.err;
    const Result second = talox({"--show-setup"});
    EXPECT_EQ(second.out, first.out);
}

TEST_F(SetupRun, SlotModesThatDifferAreShownApartAndModeSetsBoth) {
    const Result set = talox({"--set", "size=8", "--set", "slot0-mode=rom", "--set", "slot1-mode=ram"});
    ASSERT_EQ(set.status, EXIT_OK) << set.err;
    const std::string apart = talox({"--show-setup"}).out;
    EXPECT_NE(apart.find("\nslot0-mode=rom\nslot1-mode=ram\n"), std::string::npos) << apart;
    EXPECT_EQ(apart.find("\nmode="), std::string::npos) << apart;
    ASSERT_EQ(talox({"--set", "mode=ram"}).status, EXIT_OK);
    const std::string both = talox({"--show-setup"}).out;
    EXPECT_NE(both.find("\nsize=8\nmode=ram\n"), std::string::npos) << both;
    EXPECT_EQ(both.find("slot0-mode"), std::string::npos) << both;
}

// The man page's example, after the size is set once.
TEST_F(SetupRun, SizeSetOnceLetsALaterRunUseTheWholeRange) {
    std::ofstream(path("fw.hex")) << ":0400000001020304F2\n:00000001FF\n";
    const std::vector<std::string> example = {"-f", "auto", "fw.hex", "--reset", "--crc", "--from=0", "--to=7FFF"};
    EXPECT_EQ(talox(example).status, EXIT_USAGE);
    const Result set = talox({"--set", "size=32"});
    ASSERT_EQ(set.status, EXIT_OK) << set.err;
    const Result r = talox(example);
    EXPECT_EQ(r.status, EXIT_OK) << r.err;
    EXPECT_NE(r.out.find(" 0h-7FFFh\n"), std::string::npos) << r.out;
    EXPECT_EQ(memory("0", "4"), (Bytes{1, 2, 3, 4}));
}

TEST_F(SetupRun, RefusedSettingsSayWhyAsTheDialogsDoAndStoreNothing) {
    ASSERT_EQ(talox({"--set", "blank-value=00"}).status, EXIT_OK);
    const Bytes stored = read_bytes(config_file());
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--set", "size=8192", "--set", "blank-value=11"},
         "talox: 8192 Kbyte does not fit the memory cards.\ntalox: They hold 2048 Kbyte at most.\n"},
        {{"--set", "blank-value=11", "--set", "split=auto"}, "talox: Auto-Split needs two or four units.\n"},
        {{"--set", "format=external", "--set", "load-program="},
         "talox: External needs a load program that can be run.\n"},
        {{"--set", "bases=310"}, "talox: Card NOT detected at address 310h.\n"},
        {{"--set", "bases=300,300"}, "talox: Units 0 and 1 cannot share address 300h.\n"},
    };
    for (const auto& c : cases) {
        const Result r = talox(c.args);
        EXPECT_EQ(r.status, EXIT_USAGE) << c.args[1];
        EXPECT_EQ(r.err, c.err) << c.args[1];
        EXPECT_EQ(read_bytes(config_file()), stored) << c.args[1];
    }
}

// A new unit table waits for the boards to settle: run in the process, on the virtual clock.
class SetupUnits : public TaloxTest {
protected:
    void TearDown() override {
        reporter_set(nullptr);
        TaloxTest::TearDown();
    }

    void sim(const std::string& args) {
        const std::string command = std::string(TALOX_SIM_BINARY) + " " + args + " >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << args;
    }

    int run(std::vector<std::string> args) {
        args.insert(args.begin(), "talox");
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        const CommandLine line = cmdline_parse(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(line.action, CommandLine::Action::Run) << line.message;
        reporter_set(stderr_reporter());
        return talox_run(line, RunHooks{});
    }
};

TEST_F(SetupUnits, BasesBringTheBoardsUpAndSplitSharesTheDataBetweenThem) {
    sim("unit add 310");
    sim("card fit 310 0 PXA");
    testing::internal::CaptureStderr();
    const int status = run({"--set", "bases=300,310", "--set", "size=16", "--set", "split=auto"});
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, EXIT_OK) << err;
    EXPECT_NE(err.find("talox: Wait\n"), std::string::npos) << "the dialog's settling wait: " << err;
    EXPECT_EQ(err.find("Redefine"), std::string::npos) << "the size is set in the same run: " << err;
    EXPECT_GE(clock_ms(), 5000u);

    settings_defaults();
    ASSERT_EQ(settings_read(config_file()), 1);
    EXPECT_EQ(unit_count, 2);
    EXPECT_EQ(io_base[0], 0x300);
    EXPECT_EQ(io_base[1], 0x310);
    EXPECT_EQ(memory_kb, 32);
    EXPECT_EQ(split_mode, 1);

    // Without the size, the dialog's reminder; one unit cannot split.
    settings_defaults();
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"--set", "bases=310"}), EXIT_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "talox: Wait\ntalox: Redefine 'Size' under 'Options' menu.\n");
    settings_defaults();
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"--set", "split=auto"}), EXIT_USAGE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "talox: Auto-Split needs two or four units.\n");
}

}  // namespace
