// The set-up on the command line: --set through the dialogs' checks, stored,
// and --show-setup bringing a second bench to the same state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/clock.h"
#include "report/report.h"
#include "shell/cmdline.h"
#include "shell/program_runner.h"
#include "shell/shell_fixture.h"
#include "shell/startup.h"
#include "state/settings.h"

namespace {

// Nothing is run here. Each bad argument must come back from parse as an Error action with a
// message that is compared whole, so a new setting name, a changed order of names or a reworded
// range has to be followed here.
TEST(SetupLine, BadNamesAndValuesAreCommandLineErrorsNamingWhatIsValid) {
    const std::string names =
        "(bases, width, size, slot0-size, slot1-size, mode, slot0-mode, slot1-mode, split, swap, blank-fill, "
        "blank-value, verify-load, verify-save, reset-line, reset-hold, load-program, save-program, switch, format)";
    // A slot may be set to none, while the plain size may not be 0. The word is part of the rule:
    // "off" for a slot is refused like 3 or 16384.
    const std::string slot_sizes = " (none or 2, 4, 8, ... 8192 Kbyte, a single unit)";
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
        {{"--set", "slot0-size=3"}, "Invalid value - slot0-size=3" + slot_sizes},
        {{"--set", "slot1-size=off"}, "Invalid value - slot1-size=off" + slot_sizes},
        {{"--set", "slot1-size=16384"}, "Invalid value - slot1-size=16384" + slot_sizes},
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
    // The label printed with the action is mostly just "--set", so when a case fails it is the
    // message comparison that tells which one it was.
    for (const auto& c : cases) {
        const CommandLine line = parse(c.args);
        EXPECT_EQ(line.action, CommandLine::Action::Error) << c.args[0];
        EXPECT_EQ(line.message, c.message);
    }
    // 80 characters is one more than the longest path taken. The string joined in the call lives
    // until the end of that statement, so its c_str() stays valid while parse reads it.
    const std::string long_path(80, 'p');
    const CommandLine too_long = parse({"--set", ("load-program=" + long_path).c_str()});
    EXPECT_EQ(too_long.message, "Invalid value - load-program=" + long_path + " (a path of at most 79 characters)");
}

// Six settings in both spellings, "--set X" and "--set=X", must land in script.setup in the order
// typed. The closing --show-setup sets its own flag and adds no entry.
TEST(SetupLine, SettingsMakeABatchRunAndKeepTheirOrderAndValues) {
    // The forms taken are looser than the forms shown: an address may end in h, the case of a
    // setting's name or of a word such as None does not matter, and hex digits may be small
    // letters.
    const CommandLine line = parse({"--set", "bases=310h,300", "--set=reset-line=none", "--set", "Size=64",
                                    "--set", "blank-value=a5", "--set", "slot0-size=4096", "--set", "slot1-size=None",
                                    "--show-setup"});
    ASSERT_EQ(line.action, CommandLine::Action::Run) << line.message;
    EXPECT_TRUE(line.batch());
    EXPECT_TRUE(line.script.show_setup);
    // Stops the test on a wrong count, since the checks below index the entries directly.
    ASSERT_EQ(line.script.setup.size(), 6u);
    EXPECT_EQ(line.script.setup[0].name, SetupName::Bases);
    // The bases keep the order typed, so unit 0 gets 310h and unit 1 gets 300h. They are not
    // sorted.
    EXPECT_EQ(line.script.setup[0].bases[0], 0x310);
    EXPECT_EQ(line.script.setup[0].bases[1], 0x300);
    // Places in the table past the last address given stay 0.
    EXPECT_EQ(line.script.setup[0].bases[2], 0);
    // "none" has a different number for each setting: -1 for the reset line here, but 0 for the
    // slot size at the end of this test.
    EXPECT_EQ(line.script.setup[1].number, -1);
    EXPECT_EQ(line.script.setup[2].number, 64);
    // The blank value is read as hex without a prefix, so a5 gives 0xA5, which is 165.
    EXPECT_EQ(line.script.setup[3].number, 0xA5);
    EXPECT_EQ(line.script.setup[4].name, SetupName::Slot0Size);
    EXPECT_EQ(line.script.setup[4].number, 4096);
    EXPECT_EQ(line.script.setup[5].name, SetupName::Slot1Size);
    EXPECT_EQ(line.script.setup[5].number, 0);
}

// Bench and configuration file are found through TALOX_SIM and TALOX_INF, so one test can move
// between benches by changing the two variables and then carry a printed set-up across.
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
        // rfind with position 0 can only match at the start, so this asks whether the line begins
        // with #. Comparing that with the flag picks either the comments or the settings. getline
        // drops the newline, which lets a setting line serve as an argument unchanged.
        for (std::string line; std::getline(in, line);)
            if ((line.rfind("#", 0) == 0) == comments) out.push_back(line);
        return out;
    }

    // Another bench and configuration file, warm, for the runs from now on.
    void second_bench(const std::string& name = "b") {
        // The simulator state and the configuration file both lie inside this directory, so it is
        // made before anything is pointed at it.
        std::filesystem::create_directories(path(name));
        // The 1 replaces the value already there, and programs started later inherit it. Both
        // variables have to change before warm_bench, or the old bench would be the one warmed.
        setenv("TALOX_SIM", path(name + "/sim").c_str(), 1);
        setenv("TALOX_INF", path(name + "/talox.inf").c_str(), 1);
        warm_bench();
    }

    // Unit 0's cards on the bench the runs use now.
    static void fit(const std::string& slot0, const std::string& slot1) {
        // Only slot 0 is emptied before the cards go in. Callers come with slot 1 empty, either on
        // a new bench or after taking its card out themselves.
        for (const std::string& args :
             {std::string("card remove 300 0"), "card fit 300 0 " + slot0, "card fit 300 1 " + slot1}) {
            const std::string command = std::string(TALOX_SIM_BINARY) + " " + args + " >/dev/null";
            // ASSERT_EQ needs a function that returns void, and a failure leaves only this
            // function: the calling test goes on, already marked as failed.
            ASSERT_EQ(std::system(command.c_str()), 0) << args;
        }
    }

    // --set of every line --show-setup printed, the comments apart.
    static std::vector<std::string> set_args(const std::string& shown) {
        std::vector<std::string> args;
        // Each printed setting becomes two arguments, so "size=64" gives "--set", "size=64". The
        // printed order is kept, which puts bases ahead of the settings that follow it.
        for (const std::string& s : lines(shown, false)) args.insert(args.end(), {"--set", s});
        return args;
    }
};

TEST_F(SetupRun, ShowSetupOnOneBenchSetsASecondBenchToTheSameState) {
    // The bases are left out on purpose of this list: the output must still show them, as its
    // first line.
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
    // The newline in the search ends the value, so size=64 is not found in a line such as
    // size=640.
    for (const std::string& s : settings) EXPECT_NE(first.out.find(s + "\n"), std::string::npos) << s;
    const std::vector<std::string> shown = lines(first.out, false);
    ASSERT_EQ(shown.front(), "bases=300");
    const std::vector<std::string> comments = lines(first.out, true);
    // Guards the two lookups below. The first comment line is counted but its text is not
    // compared.
    ASSERT_EQ(comments.size(), 3u) << first.out;
    EXPECT_EQ(comments[1], "# unit 0 at 300h: slot 0 PXA, slot 1 none");
    EXPECT_EQ(comments[2], "# memory: 64 Kbyte (slot bytes 05h, 6Dh); unit 0's cards hold 2048 Kbyte at most");

    second_bench();
    const Result fresh = talox({"--show-setup"});
    // If the second bench already had this set-up, the comparison at the end would hold even when
    // applying the settings did nothing.
    ASSERT_NE(lines(fresh.out, false), shown) << "the second bench must start elsewhere";
    const Result applied = talox(set_args(first.out));
    ASSERT_EQ(applied.status, EXIT_OK) << applied.err;
    const Result second = talox({"--show-setup"});
    // The whole text is compared, comments included, so the cards and the slot bytes reported must
    // agree as well as the settings.
    EXPECT_EQ(second.out, first.out);
}

TEST_F(SetupRun, SlotModesThatDifferAreShownApartAndModeSetsBoth) {
    const Result set = talox({"--set", "size=8", "--set", "slot0-mode=rom", "--set", "slot1-mode=ram"});
    ASSERT_EQ(set.status, EXIT_OK) << set.err;
    const std::string apart = talox({"--show-setup"}).out;
    // The newlines in front and between require two whole lines, one directly after the other.
    EXPECT_NE(apart.find("\nslot0-mode=rom\nslot1-mode=ram\n"), std::string::npos) << apart;
    // The newline in front matters: without it the search would find the "mode=" inside
    // "slot0-mode=".
    EXPECT_EQ(apart.find("\nmode="), std::string::npos) << apart;
    // Slot 1 is already ram, so only slot 0 has to change for the two to agree and fold into one
    // mode line. The size of 8 comes from the earlier run, which shows that a later --set leaves
    // other stored settings alone.
    ASSERT_EQ(talox({"--set", "mode=ram"}).status, EXIT_OK);
    const std::string both = talox({"--show-setup"}).out;
    EXPECT_NE(both.find("\nsize=8\nmode=ram\n"), std::string::npos) << both;
    EXPECT_EQ(both.find("slot0-mode"), std::string::npos) << both;
}

// Advanced Setup's sizes per slot, which the size alone cannot give, are
// shown after it and bring a fresh bench with the same cards to them.
TEST_F(SetupRun, SlotSizesGoToASecondBenchWithTheSameCards) {
    // A size line is expected only where the slots add up to a size that --set size takes. 4096 +
    // 4096 = 8192 is one, so it is shown along with the slot sizes; 4096 + 2048 = 6144 and 2048 +
    // 1024 = 3072 are not, so those set-ups show the slots alone.
    const struct {
        const char* slot0;
        const char* slot1;
        std::vector<std::string> settings;
        const char* shown;   // from width to the mode lines
        const char* memory;  // the memory comment
    } cases[] = {
        {"PXC", "PXB", {"slot0-size=4096", "slot1-size=2048"}, "width=8\nslot0-size=4096\nslot1-size=2048\nmode=rom\n",
         "# memory: 6144 Kbyte (slot bytes 4Dh, 4Ah); unit 0's cards hold 8192 Kbyte at most"},
        {"PXA", "PXA", {"width=16", "slot0-size=2048", "slot1-size=1024", "slot1-mode=ram"},
         "width=16\nslot0-size=2048\nslot1-size=1024\nslot0-mode=rom\nslot1-mode=ram\n",
         "# memory: 3072 Kbyte (slot bytes 4Bh, 29h); unit 0's cards hold 4096 Kbyte at most"},
        {"PXC", "PXC", {"size=8192", "slot0-size=4096", "slot1-size=4096", "mode=ram"},
         "width=8\nsize=8192\nslot0-size=4096\nslot1-size=4096\nmode=ram\n",
         "# memory: 8192 Kbyte (slot bytes 0Dh, 2Bh); unit 0's cards hold 8192 Kbyte at most"},
        // Slot 1 alone: the size it gives is a plain one, in slot 0.
        {"PXA", "PXA", {"slot0-size=none", "slot1-size=2048"}, "width=8\nsize=2048\nslot0-size=none\nslot1-size=2048\n",
         "# memory: 2048 Kbyte (slot bytes 6Dh, 6Ah); unit 0's cards hold 4096 Kbyte at most"},
    };
    int bench = 0;
    for (const auto& c : cases) {
        // The last setting is part of the name because two cases use the same pair of cards.
        const std::string name = std::string(c.slot0) + "+" + c.slot1 + " " + c.settings.back();
        // The number gives each case its own pair of directories, first0 and second0, then first1
        // and second1, so no case starts from the set-up of another. It goes up only once the
        // second bench has used it.
        second_bench("first" + std::to_string(bench));
        fit(c.slot0, c.slot1);
        std::vector<std::string> args;
        for (const std::string& s : c.settings) args.insert(args.end(), {"--set", s});
        const Result set = talox(args);
        ASSERT_EQ(set.status, EXIT_OK) << name << ": " << set.err;
        const Result first = talox({"--show-setup"});
        EXPECT_NE(first.out.find(std::string("\n") + c.shown), std::string::npos) << name << ":\n" << first.out;
        EXPECT_NE(first.out.find(std::string("\n") + c.memory + "\n"), std::string::npos) << name << ":\n" << first.out;
        // set_args leaves comments out, so a size given only in a comment would never reach the
        // second bench.
        EXPECT_EQ(first.out.find("# size"), std::string::npos) << name;

        second_bench("second" + std::to_string(bench++));
        // The same cards are needed because the memory comment states what they hold, and the full
        // outputs are compared below.
        fit(c.slot0, c.slot1);
        ASSERT_NE(talox({"--show-setup"}).out, first.out) << name;
        const Result applied = talox(set_args(first.out));
        ASSERT_EQ(applied.status, EXIT_OK) << name << ": " << applied.err;
        EXPECT_EQ(talox({"--show-setup"}).out, first.out) << name;
    }
}

// What Advanced Setup's lists do not offer, or its OK refuses, is refused with
// the dialog's message, and a set-up that is refused stores nothing.
TEST_F(SetupRun, SlotSizesTheListsOrTheDialogRefuseAreRefused) {
    // The Slot 1 list depends on slot 0. With two PXC cards and slot 0 at 4096 it ends at 4096,
    // and with slot 0 at 8192 on a PXC it offers only None; either way the total stays within 8192
    // Kbyte.
    const struct {
        const char* slot0;
        const char* slot1;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"PXA", "PXA", {"--set", "slot0-size=512", "--set", "slot1-size=2048"},
         "talox: This setup shows some memory twice.\ntalox: With slot 1 in use, slot 0 must fill 2048 Kbyte.\n"},
        {"PXC", "PXB", {"--set", "slot0-size=2048", "--set", "slot1-size=1024"},
         "talox: This setup shows some memory twice.\ntalox: With slot 1 in use, slot 0 must fill 4096 Kbyte.\n"},
        // A PXB card does not answer at address 0.
        {"PXC", "PXB", {"--set", "slot0-size=none", "--set", "slot1-size=1024"},
         "talox: 1024 Kbyte does not fit the memory cards.\n"},
        {"PXC", "PXB", {"--set", "slot0-size=8192", "--set", "slot1-size=1024"},
         "talox: With slot 0 at 8192 Kbyte, the Slot 1 list has no 1024 Kbyte.\ntalox: It offers None.\n"},
        {"PXC", "PXC", {"--set", "slot0-size=4096", "--set", "slot1-size=8192"},
         "talox: With slot 0 at 4096 Kbyte, the Slot 1 list has no 8192 Kbyte.\ntalox: It offers None, 2 to 4096 "
         "Kbyte.\n"},
        {"PXA", "PXB", {"--set", "slot0-size=4096"},
         "talox: The Slot 0 list has no 4096 Kbyte.\ntalox: It offers None, 2 to 2048 Kbyte.\n"},
        {"PXA", "PXA", {"--set", "slot0-size=none", "--set", "slot1-size=none"}, "talox: No memory set in either slot.\n"},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.slot0) + "+" + c.slot1 + " " + c.args[1];
        fit(c.slot0, c.slot1);
        // All cases share one bench, so each begins by storing a size that fits every pair of
        // cards. This also makes sure there is a configuration file to compare with.
        ASSERT_EQ(talox({"--set", "size=2"}).status, EXIT_OK) << name;
        const Bytes stored = read_bytes(config_file());
        const Result r = talox(c.args);
        EXPECT_EQ(r.status, EXIT_USAGE) << name;
        EXPECT_EQ(r.err, c.err) << name;
        // In several cases the first setting would be accepted by itself. The file must still
        // match byte for byte, so settings are stored together or not at all.
        EXPECT_EQ(read_bytes(config_file()), stored) << name;
        // fit empties only slot 0, so the card in slot 1 is taken out here for the next case.
        const std::string command = std::string(TALOX_SIM_BINARY) + " card remove 300 1 >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << name;
    }
}

// The man page's example, after the size is set once.
TEST_F(SetupRun, SizeSetOnceLetsALaterRunUseTheWholeRange) {
    // The unnamed stream is destroyed at the end of the statement, which writes out and closes the
    // file before talox reads it. The record holds four bytes at address 0; its bytes add up to
    // 0Eh, so the checksum is F2h.
    std::ofstream(path("fw.hex")) << ":0400000001020304F2\n:00000001FF\n";
    const std::vector<std::string> example = {"-f", "auto", "fw.hex", "--reset", "--crc", "--from=0", "--to=7FFF"};
    // Run before any size is stored, the same arguments are refused. They end at 7FFFh, the last
    // address of 32 Kbyte (8000h bytes), and pass below once size=32 has been stored by a separate
    // run.
    EXPECT_EQ(talox(example).status, EXIT_USAGE);
    const Result set = talox({"--set", "size=32"});
    ASSERT_EQ(set.status, EXIT_OK) << set.err;
    const Result r = talox(example);
    EXPECT_EQ(r.status, EXIT_OK) << r.err;
    EXPECT_NE(r.out.find(" 0h-7FFFh\n"), std::string::npos) << r.out;
    EXPECT_EQ(memory("0", "4"), (Bytes{1, 2, 3, 4}));
}

TEST_F(SetupRun, RefusedSettingsSayWhyAsTheDialogsDoAndStoreNothing) {
    // A known blank value is stored first, so a stray 11 from the refused runs would show up as a
    // change in the file.
    ASSERT_EQ(talox({"--set", "blank-value=00"}).status, EXIT_OK);
    const Bytes stored = read_bytes(config_file());
    // The refused setting comes first in one case and last in another, so neither order may let
    // the valid blank-value through. An empty load-program gets past the command line and is
    // refused only in combination with external.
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
        // The reporter that run installs stays in place after the call, so it is removed here
        // before the base class tears down the rest.
        reporter_set(nullptr);
        TaloxTest::TearDown();
    }

    void sim(const std::string& args) {
        const std::string command = std::string(TALOX_SIM_BINARY) + " " + args + " >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << args;
    }

    // Parses and runs inside the test process, so the clock and the settings variables can be read
    // afterwards. Messages go to stderr, where the tests capture them.
    int run(std::vector<std::string> args) {
        const CommandLine line = run_line(std::move(args));
        reporter_set(stderr_reporter());
        return talox_run(line, RunHooks{});
    }
};

TEST_F(SetupUnits, BasesBringTheBoardsUpAndSplitSharesTheDataBetweenThem) {
    // The second unit and its card must be on the bench before bases names 310h, since an address
    // where no card is detected is refused.
    sim("unit add 310");
    sim("card fit 310 0 PXA");
    testing::internal::CaptureStderr();
    const int status = run({"--set", "bases=300,310", "--set", "size=16", "--set", "split=auto"});
    // The capture is ended before the first check, so the text is at hand for the failure messages
    // and a new capture can start later.
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, EXIT_OK) << err;
    EXPECT_NE(err.find("talox: Wait\n"), std::string::npos) << "the dialog's settling wait: " << err;
    EXPECT_EQ(err.find("Redefine"), std::string::npos) << "the size is set in the same run: " << err;
    EXPECT_GE(clock_ms(), 5000u);

    // The run left its values in these same variables. Resetting them first proves that what is
    // checked below was read back from the file.
    settings_defaults();
    ASSERT_EQ(settings_read(config_file()), 1);
    EXPECT_EQ(unit_count, 2);
    EXPECT_EQ(io_base[0], 0x300);
    EXPECT_EQ(io_base[1], 0x310);
    // The size is given per unit: 16 Kbyte for each of two units makes 32.
    EXPECT_EQ(memory_kb, 32);
    EXPECT_EQ(split_mode, 1);

    // The slots are set in Advanced Setup, which takes a single unit.
    const std::pair<const char*, const char*> per_slot[] = {{"slot1-size=none", "sizes"}, {"slot0-mode=rom", "modes"}};
    // The stored table still has two units here, which is what makes both per-slot settings
    // refused. The two messages differ in one word.
    for (const auto& [setting, what] : per_slot) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(run({"--set", setting}), EXIT_USAGE) << setting;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("talox: Slot ") + what + " are set in Advanced Setup,\ntalox: which takes a single unit.\n");
    }

    // Without the size, the dialog's reminder; one unit cannot split.
    settings_defaults();
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"--set", "bases=310"}), EXIT_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "talox: Wait\ntalox: Redefine 'Size' under 'Options' menu.\n");
    // The run before left a table with one unit, so there is nothing to split the data between.
    settings_defaults();
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"--set", "split=auto"}), EXIT_USAGE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "talox: Auto-Split needs two or four units.\n");
}

}  // namespace
