// --merge, --poke and --dump through the built program, beside srec_cat and xxd.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell/cmdline.h"
#include "shell/program_runner.h"
#include "shell/shell_fixture.h"

namespace {

// These cases call parse() directly instead of going through the built program. Each message is
// compared in full, so it has to repeat the argument as typed; for a bad poke address it stops at
// the address part, as in "--poke=zz".
TEST(MemoryActionsLine, MalformedValuesAreCommandLineErrors) {
    const BadLine cases[] = {
        {{"--dump=5-1"}, "Invalid range - --dump=5-1 (FROM must not be above TO)"},
        {{"--dump=100"}, "Invalid range - --dump=100 (FROM-TO, in hexadecimal)"},
        {{"--dump=0-1G"}, "Invalid address - --dump=0-1G"},
        {{"--poke=100"}, "Invalid poke - --poke=100 (ADDR=HEXBYTES)"},
        {{"--poke=zz=00"}, "Invalid address - --poke=zz"},
        {{"--poke=100=ABC"}, "Invalid bytes - --poke=100=ABC (pairs of hex digits)"},
        {{"--poke=100="}, "Invalid bytes - --poke=100= (pairs of hex digits)"},
        {{"--merge"}, "--merge needs a source file"},
    };
    for (const BadLine& c : cases) {
        const CommandLine line = parse(c.args);
        EXPECT_EQ(line.action, CommandLine::Action::Error) << c.message;
        EXPECT_EQ(line.message, c.message);
    }
}

TEST(MemoryActionsLine, SourcesPokesAndDumpAreKeptInOrder) {
    // Everything here stands after "--", so even the two arguments shaped like options must land
    // in sources, in the order typed: b.hex before a.hex shows that the names are not sorted.
    const CommandLine line = parse({"--merge", "--", "b.hex", "a.hex", "--poke=10=0aFF", "--dump=8-1f"});
    ASSERT_EQ(line.action, CommandLine::Action::Run) << line.message;
    EXPECT_EQ(line.sources, (std::vector<std::string>{"b.hex", "a.hex", "--poke=10=0aFF", "--dump=8-1f"}))
        << "after --, every argument is a source";
    // Here the options stand before "--" and take effect. The pokes are given with address 10h
    // before 7h, and that order has to survive, because a later poke may cover bytes of an earlier
    // one.
    const CommandLine actions = parse({"--poke=10=0aFF", "--poke=7=01", "--dump=8-1f", "--merge", "--", "b", "a"});
    ASSERT_EQ(actions.action, CommandLine::Action::Run) << actions.message;
    const ScriptActions& s = actions.script;
    ASSERT_EQ(s.pokes.size(), 2u);
    EXPECT_EQ(s.pokes[0].address, 0x10u);
    EXPECT_EQ(s.pokes[0].bytes, (std::vector<uint8_t>{0x0A, 0xFF}));
    EXPECT_EQ(s.pokes[1].address, 7u);
    EXPECT_TRUE(s.dump && s.has_dump_range && s.merge);
    EXPECT_EQ(s.dump_from, 8u);
    EXPECT_EQ(s.dump_to, 0x1Fu);
    EXPECT_EQ(actions.sources, (std::vector<std::string>{"b", "a"}));
    // With several sources, source_path holds the last one.
    EXPECT_EQ(actions.source_path, "a");
}

class MemoryActions : public ProgramTest {
protected:
    // gtest calls only the most derived SetUp(), so the base set-up has to be called by hand.
    void SetUp() override {
        ProgramTest::SetUp();
        warm_bench();
    }

    // bytes at offset as Intel HEX in name, made by srec_cat.
    void hex_file(const std::string& name, uint32_t offset, const Bytes& bytes) {
        // The raw bytes go to a side file named after the target, such as boot.hex.bin, because
        // srec_cat needs a binary input to convert.
        write_bytes(path(name + ".bin"), bytes);
        // The offset is written in decimal, which srec_cat reads as well as hexadecimal: 0x100 is
        // passed as 256.
        run("srec_cat " + quoted(path(name + ".bin")) + " -binary -offset " + std::to_string(offset) + " -o " +
            quoted(path(name)) + " -intel");
    }

    // A fatal assertion leaves only the function it stands in. When a command fails, run() returns
    // and the test is marked as failed, but the calling test goes on with its next line.
    void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

    // Points talox-sim at the same bench directory that memory() reads, so a change made here is
    // seen by later runs. Only standard output is dropped; errors still reach the test log.
    void sim(const std::string& args) {
        run("env TALOX_SIM=" + quoted(bench_dir()) + " " + quoted(TALOX_SIM_BINARY) + " " + args + " >/dev/null");
    }

    // What xxd prints of image.bin over the range of a --dump=FROM-TO option.
    std::string xxd_of(const std::string& option) {
        // The option must hold both ends of the range. For --dump=3FF7-8018 the part after "="
        // gives from 16375 and to 32792; TO is inclusive, so xxd is asked for 32792 - 16375 + 1 =
        // 16418 bytes.
        const std::string range = option.substr(option.find('=') + 1);
        const unsigned long from = std::stoul(range.substr(0, range.find('-')), nullptr, 16);
        const unsigned long to = std::stoul(range.substr(range.find('-') + 1), nullptr, 16);
        run("xxd -s " + std::to_string(from) + " -l " + std::to_string(to - from + 1) + " " +
            quoted(path("image.bin")) + " > " + quoted(path("peer.txt")));
        return read_text(path("peer.txt"));
    }

    // The seed makes files differ at equal positions, so a byte taken from the wrong source shows.
    // The i >> 3 term keeps the bytes from repeating every 256: with seed 1, byte 0 is 01h and
    // byte 256 is 21h. The sequence starts again after 2048 bytes.
    static Bytes pattern(size_t n, unsigned seed) {
        Bytes b(n);
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 37 + seed) ^ (i >> 3));
        return b;
    }
};

// Memory after a merge of the files is what srec_cat -multiple makes of them
// over the old memory; the bytes each writes over an earlier one's are said.
TEST_F(MemoryActions, MergeLoadsTheSourcesInOrderAsSrecCatMergesThem) {
    // The files cover 100h-13Fh, 130h-22Fh, 7F0h-7FFh and 12Ch-133h. The app therefore overlaps
    // the last 16 bytes of boot, and the patch lies across the start of the app.
    hex_file("boot.hex", 0x100, pattern(0x40, 1));
    hex_file("app.hex", 0x130, pattern(0x100, 2));
    hex_file("tail.hex", 0x7F0, pattern(0x10, 3));
    hex_file("patch.hex", 0x12C, pattern(0x8, 4));
    // The fill gives the gaps between the files a known value, which the peer image below repeats
    // with -fill 0xEE.
    ASSERT_EQ(talox({"--fill=EE"}).status, EXIT_OK);
    Result r = talox({"-f", "intel", "--merge", "boot.hex", "app.hex", "tail.hex", "patch.hex"});
    ASSERT_EQ(r.status, EXIT_OK) << r.err;
    // With -multiple, srec_cat accepts contradictory bytes and keeps the last value, which is the
    // order rule under test. The second call fills only the holes, up to 800h.
    run("cd " + quoted(dir()) +
        " && srec_cat boot.hex -intel app.hex -intel tail.hex -intel patch.hex -intel -multiple -o peer.hex -intel"
        " && srec_cat peer.hex -intel -fill 0xEE 0 0x800 -o peer.bin -binary");
    EXPECT_EQ(memory("0", "800"), read_bytes(path("peer.bin")));
    EXPECT_NE(r.err.find("talox: app.hex overwrites 16 bytes of boot.hex.\n"), std::string::npos) << r.err;
    // An overwritten byte counts for the file that wrote it last. The patch covers 12Ch-12Fh,
    // still from boot, and 130h-133h, which boot wrote first but app has since replaced, so the
    // split is 4 and 4.
    EXPECT_NE(r.err.find("talox: patch.hex overwrites 4 bytes of boot.hex, 4 bytes of app.hex.\n"), std::string::npos)
        << r.err;
    // The tail file touches no earlier bytes, so no line may name it.
    EXPECT_EQ(r.err.find("tail.hex overwrites"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(MemoryActions, WithoutMergeTheLastSourceCounts) {
    hex_file("boot.hex", 0x100, pattern(0x40, 1));
    hex_file("app.hex", 0x200, pattern(0x10, 2));
    ASSERT_EQ(talox({"--fill=EE"}).status, EXIT_OK);
    Result r = talox({"-f", "intel", "boot.hex", "app.hex"});
    ASSERT_EQ(r.status, EXIT_OK) << r.err;
    // Bytes 0h-1FFh are expected as 00h: the gap below the app is loaded as zeros, and nothing of
    // boot.hex shows at 100h.
    Bytes want(0x200, 0x00);
    const Bytes app = pattern(0x10, 2);
    want.insert(want.end(), app.begin(), app.end());
    want.resize(0x800, 0xEE);  // after the image: no blank fill asked
    EXPECT_EQ(memory("0", "800"), want);
}

TEST_F(MemoryActions, ABadLaterSourceChangesNoMemory) {
    hex_file("boot.hex", 0x100, pattern(0x40, 1));
    // One data byte AAh at address 0 with checksum 00h. The sum of the other bytes is 01h + AAh =
    // ABh, so 55h would be needed.
    write_bytes(path("bad.hex"), Bytes{':', '0', '1', '0', '0', '0', '0', '0', '0', 'A', 'A', '0', '0', '\n'});
    ASSERT_EQ(talox({"--fill=EE"}).status, EXIT_OK);
    Result r = talox({"-f", "intel", "--merge", "boot.hex", "bad.hex"});
    EXPECT_EQ(r.status, EXIT_BATCH_FAILED);
    EXPECT_NE(r.err.find("talox: bad.hex:1: checksum error.\n"), std::string::npos) << r.err;
    // The first source is sound and could have been loaded, yet its range at 100h still holds the
    // fill: the failure in the second source comes before memory is touched.
    EXPECT_EQ(memory("0", "800"), Bytes(0x800, 0xEE));
}

// The dump is xxd's text of the same bytes, and xxd -r gives them back.
TEST_F(MemoryActions, DumpIsWhatXxdPrintsAndXxdReverts) {
    Bytes image = pattern(0x800, 5);
    // Puts printable characters into 40h-5Fh so that the text column has more than dots to
    // compare. 40h becomes 60h, 5Eh becomes 7Eh, and 5Fh wraps round to a space.
    for (size_t i = 0x40; i < 0x60; ++i) image[i] = static_cast<uint8_t>(' ' + i % 95);
    write_bytes(path("image.bin"), image);
    ASSERT_EQ(talox({"image.bin"}).status, EXIT_OK);
    struct Range {
        const char* option;
        const char* xxd_args;
        uint32_t from;
        uint32_t length;
    };
    // The xxd arguments and the length are written out by hand: 123h-456h inclusive is 334h bytes.
    // The last two rows cover a short line at the end of memory and a single byte.
    const Range ranges[] = {
        {"--dump", "", 0, 0x800},
        {"--dump=123-456", "-s 0x123 -l 0x334", 0x123, 0x334},
        {"--dump=7F5-7FF", "-s 0x7f5 -l 11", 0x7F5, 11},
        {"--dump=10-10", "-s 0x10 -l 1", 0x10, 1},
    };
    for (const Range& c : ranges) {
        SCOPED_TRACE(c.option);
        Result r = talox({c.option});
        ASSERT_EQ(r.status, EXIT_OK) << r.err;
        run("xxd " + std::string(c.xxd_args) + " " + quoted(path("image.bin")) + " > " + quoted(path("peer.txt")));
        EXPECT_EQ(r.out, read_text(path("peer.txt")));
        write_bytes(path("dump.txt"), Bytes(r.out.begin(), r.out.end()));
        // The dump carries memory addresses, and xxd -r would seek to them. The negative offset
        // brings the first line down to 0, so back.bin starts with the first dumped byte rather
        // than with a hole.
        run("xxd -r -s -" + std::to_string(c.from) + " " + quoted(path("dump.txt")) + " > " + quoted(path("back.bin")));
        EXPECT_EQ(read_bytes(path("back.bin")),
                  Bytes(image.begin() + c.from, image.begin() + c.from + c.length));
    }
}

// Lines that a 16 KB block edge splits, from a start that is not a multiple of 16.
TEST_F(MemoryActions, DumpAcrossBlockEdgesIsWhatXxdPrints) {
    ASSERT_EQ(talox({"--set", "size=64"}).status, EXIT_OK);
    const Bytes image = pattern(0x10000, 3);
    write_bytes(path("image.bin"), image);
    ASSERT_EQ(talox({"image.bin"}).status, EXIT_OK);
    // The first range starts nine bytes below 4000h, so its first line straddles the edge. The
    // whole memory is the aligned case, where the edges fall between lines.
    for (const char* option : {"--dump=3FF7-8018", "--dump=0-FFFF", "--dump=7FF1-C00E"}) {
        SCOPED_TRACE(option);
        Result r = talox({option});
        ASSERT_EQ(r.status, EXIT_OK) << r.err;
        EXPECT_EQ(r.out, xxd_of(option));
    }
}

// Every byte value in whole lines from an even and an odd start, and in lines
// cut short, across the printable edges 1Fh/20h and 7Eh/7Fh/80h.
TEST_F(MemoryActions, DumpOfEveryByteValueIsWhatXxdPrints) {
    Bytes image(0x800);
    // Each byte equals the low half of its address, so a range picks its values directly:
    // 31Ah-321h holds 1Ah to 21h, and 47Ch-483h holds 7Ch to 83h.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);
    write_bytes(path("image.bin"), image);
    ASSERT_EQ(talox({"image.bin"}).status, EXIT_OK);
    for (const char* option : {"--dump=0-FF", "--dump=101-200", "--dump=203-2F9", "--dump=31A-321", "--dump=370-37E",
                               "--dump=47C-483", "--dump=5F5-5FF"}) {
        SCOPED_TRACE(option);
        Result r = talox({option});
        ASSERT_EQ(r.status, EXIT_OK) << r.err;
        EXPECT_EQ(r.out, xxd_of(option));
    }
}

// A poke lands after the load and before the dump.
TEST_F(MemoryActions, PokePatchesTheLoadAndTheDumpShowsIt) {
    write_bytes(path("image.bin"), Bytes(0x800, 0x11));
    // The options stand in the reverse of the order in which they act. The first poke ends on the
    // last byte of memory, 7FFh.
    Result r = talox({"--dump=7FC-7FF", "--poke=7FE=A1B2", "--poke=0=55", "image.bin"});
    ASSERT_EQ(r.status, EXIT_OK) << r.err;
    // A short line pads its hex columns to full width, so the text column stays in place. None of
    // 11h, A1h and B2h is printable, hence four dots.
    EXPECT_EQ(r.out, "000007fc: 1111 a1b2                                ....\n");
    Bytes want(0x800, 0x11);
    want[0] = 0x55;
    want[0x7FE] = 0xA1;
    want[0x7FF] = 0xB2;
    EXPECT_EQ(memory("0", "800"), want);
}

// Output that cannot be written fails the run, saying why, and not as a
// finished dump.
TEST_F(MemoryActions, AnUnwritableStandardOutputFailsTheRun) {
    ASSERT_EQ(talox({"--fill=5A"}).status, EXIT_OK);
    // The cases are a long dump, a one-line dump and a checksum line. Short output matters because
    // a buffered writer may meet the error only at its last flush.
    const std::vector<std::string> cases[] = {{"--dump"}, {"--dump=0-F"}, {"--crc"}};
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(args[0]);
        Result r = talox_out_to("/dev/full", args);
        EXPECT_EQ(r.status, EXIT_BATCH_FAILED);
        // Writing to /dev/full fails with ENOSPC. The reason is taken from strerror() because its
        // wording belongs to the C library.
        EXPECT_NE(r.err.find("talox: Unable to write standard output:\ntalox: " + std::string(std::strerror(ENOSPC)) + "\n"),
                  std::string::npos)
            << r.err;
    }
    EXPECT_EQ(talox_out_to("/dev/full", {"--fill=5A"}).status, EXIT_OK) << "nothing written, nothing lost";
}

// The field line holds the whole expected standard error, which is two lines of text, and is
// compared for equality.
struct OutsideCase {
    std::vector<std::string> args;
    const char* line;
};

TEST_F(MemoryActions, RangesOutsideMemoryAreCommandLineErrorsNamingTheValidRange) {
    ASSERT_EQ(talox({"--fill=00"}).status, EXIT_OK);
    // The first poke starts on the last valid byte and only its second byte falls outside, yet the
    // message names the whole span. The last case pairs a valid poke with a bad dump range: the
    // poke must not be carried out either, which the check of memory after the loop shows.
    const OutsideCase cases[] = {
        {{"--poke=7FF=1234"}, "talox: --poke 7FFh-800h is outside memory.\ntalox: Valid range: 0h - 7FFh.\n"},
        {{"--poke=800=12"}, "talox: --poke 800h-800h is outside memory.\ntalox: Valid range: 0h - 7FFh.\n"},
        {{"--dump=0-800"}, "talox: --dump 0h-800h is outside memory.\ntalox: Valid range: 0h - 7FFh.\n"},
        {{"--poke=0=12", "--dump=7FF-FFFF"}, "talox: --dump 7FFh-FFFFh is outside memory.\ntalox: Valid range: 0h - 7FFh.\n"},
    };
    for (const OutsideCase& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Result r = talox(c.args);
        EXPECT_EQ(r.status, EXIT_USAGE);
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(memory("0", "800"), Bytes(0x800, 0x00)) << "nothing is written";
}

TEST_F(MemoryActions, PokeOnAStuckBitFailsNamingTheByte) {
    ASSERT_EQ(talox({"--fill=00"}).status, EXIT_OK);
    // The fault comes after the fill, which would otherwise write to the faulty byte too. The poke
    // covers 100h-102h, so the message has to name the middle byte and not the start of the poke.
    sim("fault add 300 0 101 101 0 1");
    Result r = talox({"--poke=100=000000"});
    EXPECT_EQ(r.status, EXIT_BATCH_FAILED);
    EXPECT_NE(r.err.find("talox:  Poke error at 101h.\ntalox:  Wrote 00h, read 01h.\n"), std::string::npos) << r.err;
}

}  // namespace
