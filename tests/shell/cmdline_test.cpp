/*
 * Feeds argument lists to the command line parser and checks the CommandLine it returns: either a
 * run with its source, address and switches, or a stop with usage, help, version or an error. An
 * argument with a slash may be a path or a switch, and which it is depends on the files that
 * exist, so parse hands the parser a fixed set of names instead of the disk. Two tables hold the
 * bulk of the cases, one for lines that run and one for lines that stop. Parsing gives a value,
 * and the last test passes one to cmdline_apply to set the globals.
 */
#include "shell/cmdline.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "state/settings.h"
#include "ui/window.h"

namespace {

using Action = CommandLine::Action;

// "-r" also reads as a switch, but as it exists here it is taken as the source and remain stays 0.
// The lookup is exact in case: "b" is not the existing "B", so it still works as a switch.
const std::set<std::string> existing = {"/home/me/fw.hex", "/srv/images", "B", "-r"};
bool fake_exists(const std::string& path) { return existing.count(path) != 0; }

// The program's name goes in first, as argv[0], and before the pointers are taken, because
// inserting moves the strings. The pointers refer to args, which ends with this call, so the
// returned CommandLine must hold copies and no pointers into argv.
CommandLine parse(std::vector<std::string> args) {
    args.insert(args.begin(), "talox");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    return cmdline_parse(static_cast<int>(argv.size()), argv.data(), fake_exists);
}

// The table fills these by position: after the source come the address, mono, scan and remain, so
// "fw.hex", 0x1000, 1, 0, 1 stands for /L:1000 /B /R.
struct RunCase {
    std::vector<std::string> args;
    std::string source;  // empty: none given
    uint32_t load_start;
    int16_t mono, scan, remain;
};

// GoogleTest finds this overload through the type's namespace and uses it in failure output, which
// then shows the command line in place of the object's raw bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << "talox " << ::testing::PrintToString(c.args); }

class CommandLineRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(CommandLineRun, SetsTheState) {
    const RunCase& c = GetParam();
    CommandLine line = parse(c.args);
    // A line that stopped ends the test here with its message, which says more than the mismatched
    // fields that would follow.
    ASSERT_EQ(line.action, Action::Run) << line.message;
    EXPECT_EQ(line.source_given, c.source.empty() ? 0 : 1);
    EXPECT_EQ(line.source_path, c.source);
    EXPECT_EQ(line.load_start, c.load_start);
    EXPECT_EQ(line.force_mono, c.mono);
    EXPECT_EQ(line.scan_item_enabled, c.scan);
    EXPECT_EQ(line.remain_after_load, c.remain);
}

const std::string path79(79, 'p');
// 6 + 294 = 300 characters, with a slash inside that must not be taken for the start of a switch.
const std::string path300 = "build/" + std::string(294, 'p');

// Switches joined to a missing plain name are split off: "fw.hex/l:10/r/b" gives the source
// fw.hex, address 10h, remain and mono. "out/fw.hex/R" stays whole, because the part before /R has
// a slash of its own. Leading zeros do not count against an address, so the ten digits 0012345678
// still fit in 32 bits. "-br" is -b and -r together, and after "--" every argument is a source, so
// "/R" there is the last source and not a switch.
INSTANTIATE_TEST_SUITE_P(
    Forms, CommandLineRun,
    ::testing::Values(
        RunCase{{}, "", 0, 0, 0, 0}, RunCase{{"fw.hex"}, "fw.hex", 0, 0, 0, 0},
        RunCase{{"fw.hex", "/L:1000", "/B", "/R"}, "fw.hex", 0x1000, 1, 0, 1},
        RunCase{{"fw.hex", "/l:1a2b"}, "fw.hex", 0x1A2B, 0, 0, 0},
        RunCase{{"fw.hex", "/L:1000/R"}, "fw.hex", 0x1000, 0, 0, 1},
        RunCase{{"fw.hex/l:10/r/b"}, "fw.hex", 0x10, 1, 0, 1},
        RunCase{{"/L:0012345678", "x"}, "x", 0x12345678, 0, 0, 0},
        RunCase{{"/L:FFFFFFFF", "x"}, "x", 0xFFFFFFFF, 0, 0, 0},
        // Bare words and switches of any case.
        RunCase{{"b"}, "", 0, 1, 0, 0}, RunCase{{"S"}, "", 0, 0, 1, 0}, RunCase{{"r", "fw.hex"}, "fw.hex", 0, 0, 0, 1},
        RunCase{{"/s/B"}, "", 0, 1, 1, 0},
        // Paths: an existing name is never a switch, a missing one with '/' inside stays whole.
        RunCase{{"/home/me/fw.hex"}, "/home/me/fw.hex", 0, 0, 0, 0},
        RunCase{{"/srv/images", "/R"}, "/srv/images", 0, 0, 0, 1}, RunCase{{"out/fw.hex"}, "out/fw.hex", 0, 0, 0, 0},
        RunCase{{"out/fw.hex/R"}, "out/fw.hex/R", 0, 0, 0, 0}, RunCase{{"-r"}, "-r", 0, 0, 0, 0},
        // A missing absolute path, by a second '/' or a dotted piece, is a source the load names.
        RunCase{{"/home/me/missing.hex"}, "/home/me/missing.hex", 0, 0, 0, 0},
        RunCase{{"/nonexistent.hex"}, "/nonexistent.hex", 0, 0, 0, 0},
        RunCase{{"/srv/none", "/R"}, "/srv/none", 0, 0, 0, 1},
        // Several sources: the last one counts.
        RunCase{{"a.hex", "b.hex", "/R", "c.hex"}, "c.hex", 0, 0, 0, 1}, RunCase{{path79}, path79, 0, 0, 0, 0},
        // Paths longer than the settings' text fields are ordinary.
        RunCase{{path300}, path300, 0, 0, 0, 0},
        RunCase{{std::string(120, 'q') + "/R"}, std::string(120, 'q'), 0, 0, 0, 1},
        // Conventional forms.
        RunCase{{"-L", "100", "fw.hex"}, "fw.hex", 0x100, 0, 0, 0},
        RunCase{{"-Lff", "fw.hex"}, "fw.hex", 0xFF, 0, 0, 0},
        RunCase{{"--load-address=AbC", "fw.hex"}, "fw.hex", 0xABC, 0, 0, 0},
        RunCase{{"--load-address", "20", "fw.hex"}, "fw.hex", 0x20, 0, 0, 0},
        RunCase{{"-b", "--remain", "fw.hex"}, "fw.hex", 0, 1, 0, 1}, RunCase{{"--mono", "-R"}, "", 0, 1, 0, 1},
        RunCase{{"-br", "fw.hex"}, "fw.hex", 0, 1, 0, 1}, RunCase{{"--", "-b", "/R"}, "/R", 0, 0, 0, 0}));

struct StopCase {
    std::vector<std::string> args;
    Action action;
    // Usage, help and version leave this empty; only errors carry a text.
    std::string message;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << "talox " << ::testing::PrintToString(c.args); }

class CommandLineStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(CommandLineStop, StopsWithTheMessage) {
    const StopCase& c = GetParam();
    CommandLine line = parse(c.args);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.message, c.message);
}

// Arguments are taken from left to right and the first one that stops the line decides: "/?"
// before "/X" gives usage, "/X" before "/?" an error. An address must fit in 32 bits, so the nine
// digits 123456789 are refused. In "/L:/R" the second slash starts a new switch, which leaves the
// address empty, and the message names "/L:" alone. Errors quote the form that was typed, as in
// "-L xyz" for a value given separately.
INSTANTIATE_TEST_SUITE_P(
    Forms, CommandLineStop,
    ::testing::Values(StopCase{{"/?"}, Action::Usage, ""}, StopCase{{"fw.hex", "/?", "/X"}, Action::Usage, ""},
                      StopCase{{"-h"}, Action::Help, ""}, StopCase{{"--help"}, Action::Help, ""},
                      StopCase{{"--version"}, Action::Version, ""},
                      StopCase{{"/X", "/?"}, Action::Error, "Invalid switch - /X"},
                      StopCase{{"fw.hex", "/Q"}, Action::Error, "Invalid switch - /Q"},
                      StopCase{{"/nonexistent"}, Action::Error, "Invalid switch - /nonexistent"},
                      StopCase{{"fw.hex", "/L1000"}, Action::Error, "Invalid switch - /L1000"},
                      StopCase{{"fw.hex", "/LX:5"}, Action::Error, "Invalid switch - /LX:5"},
                      // Joined to a missing name, a malformed switch is still named as one.
                      StopCase{{"two.bin/L1000"}, Action::Error, "Invalid switch - /L1000"},
                      StopCase{{"two.bin/R/LX:5"}, Action::Error, "Invalid switch - /LX:5"},
                      StopCase{{"two.bin/L:12G4"}, Action::Error, "Invalid address - /L:12G4"},
                      StopCase{{"fw.hex", "/L:12G4"}, Action::Error, "Invalid address - /L:12G4"},
                      StopCase{{"fw.hex", "/L:"}, Action::Error, "Invalid address - /L:"},
                      StopCase{{"fw.hex", "/L:/R"}, Action::Error, "Invalid address - /L:"},
                      StopCase{{"fw.hex", "/L:123456789"}, Action::Error, "Invalid address - /L:123456789"},
                      StopCase{{"-L", "xyz"}, Action::Error, "Invalid address - -L xyz"},
                      StopCase{{"-L"}, Action::Error, "Missing address after -L"},
                      StopCase{{"--load-address="}, Action::Error, "Invalid address - --load-address="},
                      StopCase{{"-x"}, Action::Error, "Invalid option - -x"},
                      StopCase{{"--bogus"}, Action::Error, "Invalid option - --bogus"}));

TEST(CommandLine, FormatNamesTheSourcesFormatForThisRun) {
    struct Case {
        std::vector<std::string> args;
        // -1 marks a line that names no format. Names match in any case, and the value may stand
        // alone, be joined to -f or follow an equals sign.
        int16_t format;
    };
    const Case cases[] = {
        {{"fw.hex"}, -1},
        {{"-f", "intel", "fw.hex"}, FORMAT_INTEL},
        {{"-fMotorola", "fw.s19"}, FORMAT_MOTOROLA},
        {{"--format=BINARY", "fw.bin"}, FORMAT_BINARY},
        {{"--format", "external", "fw.x"}, FORMAT_EXTERNAL},
        {{"-f", "ELF", "fw.elf"}, FORMAT_ELF},
    };
    for (const Case& c : cases) {
        CommandLine line = parse(c.args);
        ASSERT_EQ(line.action, Action::Run) << line.message;
        EXPECT_EQ(line.file_format, c.format) << c.args[0];
    }
    // The names listed depend on the option: loading also offers elf and auto, which the list for
    // --save-format leaves out.
    EXPECT_EQ(parse({"-f", "coff"}).message, "Invalid format - coff (binary, intel, motorola, external, elf or auto)");
    // ELF is read, never written.
    EXPECT_EQ(parse({"--save=x", "--from=0", "--to=1", "--save-format=elf"}).message,
              "Invalid format - elf (binary, intel, motorola or external)");
    EXPECT_EQ(parse({"--format"}).message, "Missing format after --format");
}

// Both conditions are needed: without a source there is nothing to load, and /R asks the program
// to stay open after the load.
TEST(CommandLine, BatchOnlyWithSourceAndWithoutRemain) {
    EXPECT_TRUE(parse({"fw.hex"}).batch());
    EXPECT_FALSE(parse({"fw.hex", "/R"}).batch());
    EXPECT_FALSE(parse({"/R"}).batch());
    EXPECT_FALSE(parse({}).batch());
}

TEST(CommandLine, UsageTextIsTheSevenLines) {
    EXPECT_EQ(cmdline_usage(false),
              "TALOX source [/L:x] [/B] [/R]\n"
              "\n"
              "source      Specifies the file to load.\n"
              "/L:x        Specifies the load address in hexadecimal.\n"
              "/B          Starts TALOX using black-and-white color scheme.\n"
              "/R          Remains in TALOX after loading source. By default, the\n"
              "            program exits after loading the file.\n");
    const std::string help = cmdline_usage(true);
    // This is a prefix test: the long help must open with the short usage word for word, so a
    // change to the short text has to show in both.
    EXPECT_EQ(help.rfind(cmdline_usage(false), 0), 0u);
    for (const char* form : {"-L ADDR", "--load-address=ADDR", "--mono", "--remain", "--help", "--version"})
        EXPECT_NE(help.find(form), std::string::npos) << form;
    // The parser accepts /S, which sets scan_item_enabled, but the help must not mention it.
    EXPECT_EQ(help.find("/S"), std::string::npos);
}

TEST(CommandLine, ApplySetsTheGlobals) {
    settings_defaults();
    // Cleared by hand so that the 1 expected below can come only from cmdline_apply.
    force_mono = 0;
    cmdline_apply(parse({"fw.hex", "/L:4000", "/B", "/S", "/R"}));
    EXPECT_EQ(force_mono, 1);
    EXPECT_EQ(scan_item_enabled, 1);
    EXPECT_EQ(remain_after_load, 1);
    EXPECT_EQ(source_given, 1);
    EXPECT_EQ(source_path, "fw.hex");
    EXPECT_EQ(load_start, 0x4000u);
    // These globals outlive the test, so they are put back for whatever runs after it in the same
    // process.
    force_mono = 0;
    settings_defaults();
}

}  // namespace
