// The built program run as a build script runs it: arguments, exit status and
// the lines on standard output and standard error.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sim/sim_bench.h"
#include "shell/cmdline.h"
#include "shell/program_runner.h"
#include "shell/shell_fixture.h"

namespace {

using Binary = ProgramTest;

// The expected text comes from cmdline_usage itself, so this checks which stream and status it
// leaves with; the wording is pinned by the command line tests.
TEST_F(Binary, UsageAndHelp) {
    Result usage = talox({"/?"});
    EXPECT_EQ(usage.status, EXIT_OK);
    EXPECT_EQ(usage.out, cmdline_usage(false));
    EXPECT_EQ(usage.err, "");

    Result help = talox({"--help"});
    EXPECT_EQ(help.status, EXIT_OK);
    EXPECT_EQ(help.out, cmdline_usage(true));

    Result version = talox({"--version"});
    EXPECT_EQ(version.status, EXIT_OK);
    // A search by rfind from position 0 can match only at the very start, so this tests the prefix
    // and leaves the version number free.
    EXPECT_EQ(version.out.rfind("talox ", 0), 0u) << version.out;
}

TEST_F(Binary, CommandLineErrorsExitWithTwoAndTouchNothing) {
    Result bad_switch = talox({"fw.bin", "/X"});
    EXPECT_EQ(bad_switch.status, EXIT_USAGE);
    EXPECT_EQ(bad_switch.err, "talox: Invalid switch - /X\n");

    Result bad_address = talox({"fw.bin", "/L:12G4"});
    EXPECT_EQ(bad_address.status, EXIT_USAGE);
    EXPECT_EQ(bad_address.err, "talox: Invalid address - /L:12G4\n");

    Result empty_address = talox({"fw.bin", "/L:"});
    EXPECT_EQ(empty_address.status, EXIT_USAGE);
    EXPECT_EQ(empty_address.err, "talox: Invalid address - /L:\n");

    // No settings file may exist after these runs: a bad command line has to end the program
    // before anything is saved.
    EXPECT_FALSE(std::filesystem::exists(config_file()));
}

// One test for the batch runs, on a board that is already up.
TEST_F(Binary, BatchRunsExitWithTheLoadsOutcome) {
    // The blocks below run in order on one bench and one settings file, so each starts from what
    // the earlier ones left behind.
    warm_bench();
    Bytes image(1500);
    // 13 is odd, so the byte values repeat only after 256 bytes and a load shifted by a few bytes
    // would show. The 1500 bytes are the 5DCh read back below.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + 1);
    write_bytes(path("fw.bin"), image);
    {
        SCOPED_TRACE("loaded");
        Result r = talox({"fw.bin", "/l:100"});
        EXPECT_EQ(r.status, EXIT_OK) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(read_bytes(config_file()).size(), 397u);
        EXPECT_EQ(memory("100", "5DC"), image);
    }
    {
        SCOPED_TRACE("intel for this run only");
        // 02 bytes AA 55 at 0080h, then the end record.
        std::ofstream(path("fw.hex")) << ":02008000AA557F\n:00000001FF\n";
        Result r = talox({"--format=intel", "fw.hex"});
        EXPECT_EQ(r.status, EXIT_OK) << r.err;
        EXPECT_EQ(memory("80", "2"), (Bytes{0xAA, 0x55}));
        // The settings are read back from disk because a format named on the command line must not
        // carry over into the next run.
        const Bytes config = read_bytes(config_file());
        ASSERT_EQ(config.size(), 397u);
        EXPECT_EQ(config[155], 0);  // the stored format stays binary
    }
    {
        SCOPED_TRACE("out of range");
        // With the old file gone, finding a full one afterwards proves that a run whose load fails
        // still writes its settings.
        std::filesystem::remove(config_file());
        // 800h is past the end of this bench's memory, whereas the first load, ending before 100h
        // + 5DCh = 6DCh, still fitted.
        Result r = talox({"fw.bin", "/L:800"});
        EXPECT_EQ(r.status, EXIT_BATCH_FAILED);
        EXPECT_NE(r.err.find("Load address out of range.\n"), std::string::npos) << r.err;
        EXPECT_EQ(read_bytes(config_file()).size(), 397u);
    }
    {
        SCOPED_TRACE("missing file");
        Result r = talox({"nothing-here.bin"});
        EXPECT_EQ(r.status, EXIT_BATCH_FAILED);
        EXPECT_NE(r.err, "");
    }
}

// An empty command line names no source, so this is not a batch run; it must give up for want of a
// terminal before it writes any settings.
TEST_F(Binary, InteractiveRunWithoutATerminalExitsWithTwo) {
    Result r = talox({});
    EXPECT_EQ(r.status, EXIT_USAGE);
    EXPECT_NE(r.err.find("needs a terminal"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(config_file()));
}

TEST_F(Binary, BoardThatCannotBeOpenedExitsWithOne) {
    write_bytes(path("fw.bin"), Bytes(16, 0xA5));
    Result r = talox({"fw.bin"}, "TALOX_BOARD=nonsense");
    EXPECT_EQ(r.status, EXIT_BATCH_FAILED);
    // The message has to name the variable, since that is where the user must change the value.
    EXPECT_NE(r.err.find("TALOX_BOARD"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(config_file()));
}

// Each would block in open() before, past every signal.
TEST_F(Binary, SourcesAndBenchFilesThatAreFifosEndTheRunAtOnce) {
    std::filesystem::create_directories(bench_dir());
    // Nothing ever writes to these FIFOs, so a run that waited for data would hang the test. A
    // failure status with the file named shows that the program looked at the kind of file instead
    // of waiting.
    ASSERT_EQ(mkfifo((bench_dir() + "/sim.conf").c_str(), 0600), 0);
    write_bytes(path("fw.bin"), Bytes(16, 0x55));
    Result bench = talox({"fw.bin"});
    EXPECT_EQ(bench.status, EXIT_BATCH_FAILED);
    EXPECT_NE(bench.err.find("sim.conf is not a regular file."), std::string::npos) << bench.err;
    // The FIFO has to go before the bench is used again, or the runs below would fail on it and
    // never reach the source file.
    std::filesystem::remove(bench_dir() + "/sim.conf");

    warm_bench();
    ASSERT_EQ(mkfifo(path("f.hex").c_str(), 0600), 0);
    // The same FIFO is tried without a format and as Intel hex, because a source must be refused
    // whether or not its format is named.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"f.hex"}, std::vector<std::string>{"f.hex", "-f", "intel"}}) {
        Result r = talox(args);
        EXPECT_EQ(r.status, EXIT_BATCH_FAILED) << args.back();
        EXPECT_NE(r.err.find("f.hex"), std::string::npos) << r.err;
    }
}

TEST_F(Binary, SecondTaloxOnABenchInUseSaysWhoHasIt) {
    warm_bench();
    // The test process takes the lock itself, which is why the message must carry its own process
    // number. The descriptor holds the lock until reset; the same command then succeeds, so the
    // lock was all that stood in its way.
    FileDescriptor lock;
    std::string error;
    ASSERT_TRUE(sim_bench_lock(bench_dir(), lock, error)) << error;
    write_bytes(path("fw.bin"), Bytes(16, 0x55));
    Result r = talox({"fw.bin"});
    EXPECT_EQ(r.status, EXIT_BATCH_FAILED);
    EXPECT_EQ(r.err,
              "talox: The simulated bench is in use by another Talox (process " + std::to_string(getpid()) + ").\n");
    lock.reset();
    Result free = talox({"fw.bin"});
    EXPECT_EQ(free.status, EXIT_OK) << free.err;
}

TEST_F(Binary, LongPathsLoadInEveryFormat) {
    warm_bench();
    std::string dir = "deep";
    // Each round adds 29 characters: 4 + 6 * 29 = 178, and "/firmware.bin" brings the name to 191,
    // above the 150 asserted below.
    for (int i = 0; i < 6; ++i) dir += "/directory-with-a-long-name-" + std::to_string(i);
    std::filesystem::create_directories(path(dir));
    const std::string bin = dir + "/firmware.bin";
    const std::string hex = dir + "/firmware.hex";
    ASSERT_GT(bin.size(), 150u);
    write_bytes(path(bin), Bytes{0x11, 0x22, 0x33});
    std::ofstream(path(hex)) << ":02008000AA557F\n:00000001FF\n";
    Result binary = talox({bin});
    EXPECT_EQ(binary.status, EXIT_OK) << binary.err;
    EXPECT_EQ(memory("0", "3"), (Bytes{0x11, 0x22, 0x33}));
    // The binary file was named relative to the run's directory; this one goes in by its full
    // path, so both ways of naming a deep file are covered.
    Result intel = talox({path(hex), "-f", "intel"});
    EXPECT_EQ(intel.status, EXIT_OK) << intel.err;
    EXPECT_EQ(memory("80", "2"), (Bytes{0xAA, 0x55}));
}

// No file has this name, so the argument is split at the slash. What follows lacks the colon of
// /L:x, and that is reported as a usage error instead of a missing file.
TEST_F(Binary, MissingNameJoinedToAMalformedSwitchIsTheSwitchsError) {
    Result r = talox({"two.bin/L1000"});
    EXPECT_EQ(r.status, EXIT_USAGE);
    EXPECT_EQ(r.err, "talox: Invalid switch - /L1000\n");
}

}  // namespace
