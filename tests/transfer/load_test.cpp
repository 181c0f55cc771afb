/*
 * Runs load_file() against a simulated memory and checks which bytes land, which stay, what is
 * said and what result comes back. A test puts the load options into the global settings, writes a
 * source file and calls load(), which turns the settings into a request at that moment, so they
 * have to be set beforehand. Binary images come first, with page handling, byte swapping, blank
 * fill, verification and keys. Record files and external converters follow, where a failure must
 * leave memory untouched and no temporary file behind. The last tests cover warnings about data
 * that was lost in a load that still succeeds.
 */
#include "transfer/load.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include <unistd.h>

#include "engine_fixture.h"
#include "platform/system/signals.h"
#include "support/recorder.h"
#include "transfer/hex_read.h"

namespace {

class LoadTest : public EngineTest {
protected:
    LoadResult load(const std::string& p) { return load_file(load_request_from_settings(p)); }
    // Runs the load inside console() and hands back the text it printed; p is read through the
    // settings as in load(). The result is carried out of the lambda by reference.
    LoadResult load_console(const std::string& p, std::string& out) {
        LoadResult result = LoadResult::Nothing;
        out = console([&] { result = load(p); });
        return result;
    }
    // Counts the trace entries that are reads; with window_writes() it shows how pages were
    // accessed since the last clear_trace().
    size_t window_reads() const {
        size_t n = 0;
        for (const auto& a : sim_->window_trace()) n += a.write ? 0 : 1;
        return n;
    }
    size_t window_writes() const {
        size_t n = 0;
        for (const auto& a : sim_->window_trace()) n += a.write ? 1 : 0;
        return n;
    }
};

// One image of length bytes at start, with or without filling the memory behind it.
struct PartialCase {
    uint32_t start;
    uint32_t length;
    bool fill;
};

void PrintTo(const PartialCase& c, std::ostream* os) {
    *os << std::hex << "start " << c.start << "h, " << c.length << "h bytes" << (c.fill ? ", blank fill" : "");
}

class LoadPartialTest : public LoadTest, public ::testing::WithParamInterface<PartialCase> {};

TEST_P(LoadPartialTest, KeepsBytesAroundTheDataAndFillsBehindIt) {
    const PartialCase c = GetParam();
    // A background value differing from the fill value shows whether a byte was kept or filled.
    poke_all(0x55);
    const auto data = pattern(c.length);
    const std::string p = write_file("image.bin", data);
    load_start = c.start;
    blank_fill = c.fill;
    blank_value = 0xA5;
    ASSERT_EQ(load(p), LoadResult::Loaded);
    const auto mem = memory(0, memory_kb * 1024u);
    // Walks the whole memory: bytes below the start keep 55h in both modes, and those behind the
    // data become A5h only with the fill on.
    for (uint32_t a = 0; a < mem.size(); ++a) {
        uint8_t want = 0x55;
        if (a >= c.start && a < c.start + c.length)
            want = data[a - c.start];
        else if (a >= c.start + c.length && c.fill)
            want = 0xA5;
        ASSERT_EQ(mem[a], want) << "at " << std::hex << a;
    }
    EXPECT_TRUE(leftovers().empty());
}

// The ranges are chosen around 16 KB pages. 3FF8h with 10h bytes puts eight on either side of
// 4000h, and 10h with 8000h bytes touches three pages, the first and last in part. An empty file
// still fills from 4000h on, and FFFFh is the last address that takes a byte.
INSTANTIATE_TEST_SUITE_P(Cases, LoadPartialTest,
                         ::testing::Values(PartialCase{0x1234, 10, true}, PartialCase{0x1234, 10, false},
                                           PartialCase{0x3FF8, 0x10, true}, PartialCase{0x10, 0x8000, false},
                                           PartialCase{0x4000, 0, true}, PartialCase{0xFFFF, 1, false}));

// Images longer than one read of the file, from starts on and off a page
// boundary, with and without byte swapping, land byte for byte.
TEST_F(LoadTest, ImagesOfManyReadsLandWhole) {
    use_memory(1024);
    struct Case {
        uint32_t start;
        uint32_t length;
        bool swap;
    };
    // Odd starts with swapping place byte pairs across page boundaries, as at 3FFFh. Odd lengths
    // leave a last byte without a partner, and several images end exactly at the end of memory.
    const Case cases[] = {
        {0, 1024u * 1024u, false},    {0x1234, 600u * 1024u + 6, false},      {0x3FFE, 0x40002, true},
        {0, 1024u * 1024u - 2, true}, {0x80000 + 1, 256u * 1024u + 1, false},
        {0x3FFF, 0x8003, true},       {0xFBFFF, 0x4001, true},      {1, 1024u * 1024u - 1, true},
        {3, 1024u * 1024u - 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "start " << c.start << "h, " << c.length << "h bytes"
                                        << (c.swap ? ", swapped" : ""));
        poke_all(0x55);
        const auto data = random_bytes(c.length);
        const std::string p = write_file("many.bin", data);
        load_start = c.start;
        swap_bytes = c.swap;
        ASSERT_EQ(load(p), LoadResult::Loaded);
        auto want = std::vector<uint8_t>(memory_kb * 1024u, 0x55);
        const uint32_t n = std::min<uint32_t>(c.length, memory_kb * 1024u - c.start);
        std::copy(data.begin(), data.begin() + n, want.begin() + c.start);
        // Pairs are counted from the start of the image, not from even addresses; a single last
        // byte stays where it is.
        if (c.swap)
            for (uint32_t a = c.start; a + 1 < c.start + n; a += 2) std::swap(want[a], want[a + 1]);
        ASSERT_EQ(memory(0, memory_kb * 1024u), want);
    }
}

TEST_F(LoadTest, WholePagesAreWrittenWithoutReadingFirst) {
    // Verification reads pages back, which would add reads to the trace.
    verify_load = 0;
    blank_fill = 1;
    const auto data = random_bytes(memory_kb * 1024u);
    const std::string p = write_file("full.bin", data);
    sim_->clear_trace();
    ASSERT_EQ(load(p), LoadResult::Loaded);
    EXPECT_EQ(window_reads(), 0u);
    // 64 KB make four pages of 16 KB, written once each. The image leaves no room behind it, so
    // the fill adds no write.
    EXPECT_EQ(window_writes(), 4u);
    EXPECT_EQ(memory(0, memory_kb * 1024u), data);
}

TEST_F(LoadTest, PartialPageIsReadBeforeItIsWritten) {
    verify_load = 0;
    load_start = 0x1234;
    const std::string p = write_file("small.bin", pattern(10));
    sim_->clear_trace();
    ASSERT_EQ(load(p), LoadResult::Loaded);
    const auto& trace = sim_->window_trace();
    // The ten bytes lie in one page. It is read first so that the bytes around them can be written
    // back unchanged.
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_FALSE(trace[0].write);
    EXPECT_TRUE(trace[1].write);
}

TEST_F(LoadTest, FileLongerThanTheRoomIsCutWithoutAMessage) {
    // Only 1000h bytes are left from F000h, half of the file.
    load_start = 0xF000;
    const auto data = pattern(0x2000);
    const std::string p = write_file("long.bin", data);
    std::string out;
    ASSERT_EQ(load_console(p, out), LoadResult::Loaded);
    EXPECT_EQ(memory(0xF000, 0x1000), std::vector<uint8_t>(data.begin(), data.begin() + 0x1000));
    // Cutting is not an error and the result is still Loaded. The check is for the word "error"
    // alone, since a line giving the number of cut bytes does appear, as
    // BarCountsTheRoomBehindTheStart shows.
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
}

TEST_F(LoadTest, SwapPairsFromTheFirstByteAcrossBlocks) {
    load_start = 1;
    swap_bytes = 1;
    const auto data = pattern(0x5001);
    const std::string p = write_file("swap.bin", data);
    ASSERT_EQ(load(p), LoadResult::Loaded);
    std::vector<uint8_t> want = data;
    for (size_t i = 0; i + 1 < want.size(); i += 2) std::swap(want[i], want[i + 1]);
    // With the start at 1, image offset 3FFEh lies at address 3FFFh and its partner at 4000h, in
    // the next page. The swap has to carry a byte over between the two.
    EXPECT_EQ(want[0x3FFE], data[0x3FFF]) << "3FFFh takes the byte the next block begins with";
    EXPECT_EQ(want[0x5000], data[0x5000]) << "the last byte has no partner";
    EXPECT_EQ(memory(1, 0x5001), want);
}

TEST_F(LoadTest, VerifyErrorReportsThePageAndStops) {
    poke_all(0x11);
    // Bit 0 at 8005h reads as 1 whatever is written, so the zeros of this image fail verification
    // there.
    stick_bit(0x8005, 0x8005, 0, 1);
    const std::string p = write_file("zeros.bin", std::vector<uint8_t>(memory_kb * 1024u, 0));
    blank_fill = 1;
    std::string out;
    EXPECT_EQ(load_console(p, out), LoadResult::Aborted);
    // The message names the start of the page, not the failing address 8005h.
    EXPECT_NE(out.find(" Load error at 8000h."), std::string::npos) << out;
    EXPECT_EQ(memory(0x4000, 4), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(memory(0xC000, 4), std::vector<uint8_t>(4, 0x11)) << "nothing is written after the error";
}

TEST_F(LoadTest, VerifyErrorBoxReplacesTheProgressWindow) {
    stick_bit(0x8005, 0x8005, 0, 1);
    const std::string p = write_file("zeros.bin", std::vector<uint8_t>(memory_kb * 1024u, 0));
    bool box = false;
    bool progress = false;
    // The screen is sampled at each tick and the flags keep what was seen, because the box is gone
    // again by the time load() returns.
    tick_handler_set([&] {
        box = box || screen_contains(" Load error at 8000h.");
        progress = progress || screen_contains("Press ESC Key To Abort");
    });
    // The pause leaves time for the box to be seen before Enter dismisses it.
    pause(100);
    keys({KEY_ENTER});
    EXPECT_EQ(load(p), LoadResult::Aborted);
    EXPECT_TRUE(box) << screen_dump();
    EXPECT_FALSE(progress);
    EXPECT_FALSE(screen_contains("Loading"));
}

TEST_F(LoadTest, FillVerifyErrorReportsThePage) {
    // Bit 7 stuck at 0 cannot hold the fill value FFh. The address lies behind the 100h data
    // bytes, in a page that the fill alone writes.
    stick_bit(0x4100, 0x4100, 7, 0);
    blank_fill = 1;
    blank_value = 0xFF;
    const std::string p = write_file("short.bin", pattern(0x100));
    std::string out;
    EXPECT_EQ(load_console(p, out), LoadResult::Aborted);
    // The fill has its own wording, which tells it apart from an error in the data.
    EXPECT_NE(out.find(" Fill error at 4000h."), std::string::npos) << out;
}

TEST_F(LoadTest, EscapeStopsAfterTheCurrentPageAndSkipsTheFill) {
    poke_all(0x11);
    blank_fill = 1;
    const auto data = pattern(0x9000);
    const std::string p = write_file("data.bin", data);
    // The key is waiting before the load begins, yet the first page is still written in full.
    keys({KEY_ESC});
    EXPECT_EQ(load(p), LoadResult::Aborted);
    EXPECT_EQ(memory(0, 0x4000), std::vector<uint8_t>(data.begin(), data.begin() + 0x4000));
    // The rest keeps its old value: neither the remaining data nor the fill was written.
    EXPECT_EQ(memory(0x4000, 0xC000), std::vector<uint8_t>(0xC000, 0x11));
}

TEST_F(LoadTest, BarCountsTheRoomBehindTheStart) {
    std::string out;
    const std::string p = write_file("data.bin", pattern(0x10000));
    load_start = 0x8000;
    ASSERT_EQ(load_console(p, out), LoadResult::Loaded);
    // Half of the 64 KB file fits behind 8000h, so the bar ends at 50% and the other 32768 bytes
    // are reported as cut.
    const std::string end = "talox: Loading 50%\ntalox: 32768 bytes cut at the end of memory.\n";
    EXPECT_EQ(out.substr(out.size() - end.size()), end) << out;
    load_start = 0;
    ASSERT_EQ(load_console(p, out), LoadResult::Loaded);
    // 13 is the length of the expected ending; earlier steps of the bar are left out of the
    // comparison.
    EXPECT_EQ(out.substr(out.size() - 13), "Loading 100%\n") << out;
}

TEST_F(LoadTest, OtherKeysAreDropped) {
    const std::string p = write_file("data.bin", pattern(0x9000));
    keys({key_char('x')});
    EXPECT_EQ(load(p), LoadResult::Loaded);
    // The key was taken from the queue during the load and not left for whatever reads keys next.
    EXPECT_EQ(keys_left(), 0u);
}

TEST_F(LoadTest, MissingAndUnreadableFilesLoadNothing) {
    poke_all(0x11);
    std::string out;
    EXPECT_EQ(load_console(path("nope.bin"), out), LoadResult::Nothing);
    EXPECT_EQ(out, "talox: Unable to find:\ntalox: " + path("nope.bin") + "\n");
    // A directory exists, so it passes the search and fails at opening, with a different message.
    EXPECT_EQ(load_console(dir(), out), LoadResult::Nothing);
    EXPECT_EQ(out, "talox: Unable to open:\ntalox: " + dir() + "\n");
    EXPECT_EQ(memory(0, memory_kb * 1024u), std::vector<uint8_t>(memory_kb * 1024u, 0x11));
}

TEST_F(LoadTest, ReadErrorIsNotTakenForTheEndOfTheFile) {
    poke_all(0x11);
    // With the fill on, a read error taken for an empty file would overwrite memory from the start
    // on.
    blank_fill = 1;
    // Reading this file from offset 0 fails: nothing is mapped there.
    const std::string p = "/proc/self/mem";
    std::string out;
    EXPECT_EQ(load_console(p, out), LoadResult::Nothing);
    EXPECT_NE(out.find("talox: Unable to read:\ntalox: " + p + "\n"), std::string::npos) << out;
    EXPECT_EQ(memory(0, memory_kb * 1024u), std::vector<uint8_t>(memory_kb * 1024u, 0x11));
}

TEST_F(LoadTest, StartBeyondMemoryLoadsNothing) {
    poke_all(0x11);
    // This is the first address past the end, one more than the last valid start. The fill is on
    // to show that it is skipped too.
    load_start = memory_kb * 1024u;
    blank_fill = 1;
    std::string out;
    EXPECT_EQ(load_console(write_file("a.bin", pattern(4)), out), LoadResult::Nothing);
    EXPECT_EQ(out, "talox: Load address out of range.\n");
    EXPECT_EQ(memory(0xFFFC, 4), std::vector<uint8_t>(4, 0x11));
}

TEST_F(LoadTest, IntelFileIsLoadedAtTheStart) {
    file_format = FORMAT_INTEL;
    load_start = 0x100;
    const std::string p = write_text("app.hex", ":0400100001020304E2\r\n:00000001FF\r\n");
    ASSERT_EQ(load(p), LoadResult::Loaded);
    // The start is added to the address in the record: 100h + 10h = 110h.
    EXPECT_EQ(memory(0x110, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(LoadTest, MotorolaFileIsLoaded) {
    file_format = FORMAT_MOTOROLA;
    const std::string p = write_text("app.s19", "S107200001020304CE\r\nS9030000FC\r\n");
    ASSERT_EQ(load(p), LoadResult::Loaded);
    EXPECT_EQ(memory(0x2000, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(LoadTest, BadRecordShowsTheMessageAndLeavesNoTemporaryFile) {
    poke_all(0x11);
    file_format = FORMAT_INTEL;
    // The bytes add up to 119h, so the checksum would have to be E7h, not FFh.
    const std::string p = write_text("bad.hex", ":04001000010203FFFF\r\n");
    std::string out;
    EXPECT_EQ(load_console(p, out), LoadResult::Nothing);
    // The message gives the file and the number of the line at fault.
    EXPECT_NE(out.find("talox: " + p + ":1: checksum error.\n"), std::string::npos) << out;
    EXPECT_TRUE(leftovers().empty());
    EXPECT_EQ(memory(0, 0x100), std::vector<uint8_t>(0x100, 0x11));
}

// The names in the source's directory and in TMPDIR.
std::vector<std::string> listing(const std::vector<std::string>& dirs) {
    std::vector<std::string> names;
    for (const std::string& d : dirs) {
        for (const auto& entry : std::filesystem::directory_iterator(d)) names.push_back(entry.path().string());
    }
    // Directory iteration has no fixed order; sorting makes two listings comparable.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(LoadTest, RecordLoadsMakeNoFileBesideTheSourceOrInTmpdir) {
    struct Case {
        int16_t format;
        const char* text;
    } cases[] = {
        {FORMAT_INTEL, ":0400000001020304F2\r\n:0400100005060708D2\r\n:00000001FF\r\n"},
        {FORMAT_MOTOROLA, "S107000001020304EE\r\nS107001005060708CE\r\nS9030000FC\r\n"},
    };
    for (const Case& c : cases) {
        poke_all(0x11);
        file_format = c.format;
        const std::string p = write_text("app.txt", c.text);
        // Taken after the source is written, so the source itself belongs to the expected listing.
        const std::vector<std::string> before = listing({dir(), path("tmp")});
        LoadRequest request = load_request_from_settings(p);
        // Told of each record while the file is decoded: the directories as
        // they are in the middle of the load.
        std::vector<std::vector<std::string>> during;
        request.observer = [&](uint32_t, uint32_t) { during.push_back(listing({dir(), path("tmp")})); };
        ASSERT_EQ(load_file(request), LoadResult::Loaded) << c.format;
        // The observer is called for the two data records but not for the end record.
        ASSERT_EQ(during.size(), 2u) << c.format;
        for (const auto& seen : during) EXPECT_EQ(seen, before) << c.format;
        EXPECT_EQ(listing({dir(), path("tmp")}), before) << c.format;
        EXPECT_EQ(memory(0, 4), (std::vector<uint8_t>{1, 2, 3, 4})) << c.format;
        EXPECT_EQ(memory(0x10, 4), (std::vector<uint8_t>{5, 6, 7, 8})) << c.format;
    }
}

TEST_F(LoadTest, FaultAfterManyGoodRecordsChangesNoByte) {
    poke_all(0x11);
    file_format = FORMAT_INTEL;
    // Good records over several pages, then a bad checksum on the last line.
    std::string text;
    // Sixteen records 1000h apart, four in each 16 KB page.
    for (uint32_t address = 0; address < 0x10000; address += 0x1000) {
        char line[32];
        // The low address byte is zero throughout and is left out of the sum. At F000h the sum is
        // FEh and the checksum 02h.
        const unsigned sum = 0x04 + (address >> 8) + 0x01 + 0x02 + 0x03 + 0x04;
        std::snprintf(line, sizeof line, ":04%04X0001020304%02X\r\n", address, (0x100 - (sum & 0xFF)) & 0xFF);
        text += line;
    }
    const std::string p = write_text("late.hex", text + ":0400000001020304F3\r\n:00000001FF\r\n");
    std::string out;
    EXPECT_EQ(load_console(p, out), LoadResult::Nothing);
    EXPECT_NE(out.find("late.hex:17: checksum error."), std::string::npos) << out;
    // Not one byte of the good records arrived: the file has to be decoded to its end before
    // memory is written.
    EXPECT_EQ(memory(0, memory_kb * 1024u), std::vector<uint8_t>(memory_kb * 1024u, 0x11));
}

TEST_F(LoadTest, EscapeDuringConversionLoadsNothingAndSaysNothing) {
    poke_all(0x11);
    file_format = FORMAT_MOTOROLA;
    std::string text;
    // The records are alike and no end record follows; the waiting key stops the decoding before
    // that matters.
    for (int i = 0; i < 64; ++i) text += "S107200001020304CE\r\n";
    const std::string p = write_text("app.s19", text);
    keys({KEY_ESC});
    // A message box would wait for a key the script does not have.
    EXPECT_EQ(load(p), LoadResult::Nothing);
    EXPECT_TRUE(leftovers().empty());
    EXPECT_EQ(memory(0x2000, 4), std::vector<uint8_t>(4, 0x11));
}

TEST_F(LoadTest, QuitSignalDuringALoadLeavesNoTemporaryFile) {
    for (int16_t format : {FORMAT_INTEL, FORMAT_EXTERNAL}) {
        file_format = format;
        const std::string conv = write_script("conv", "cp \"$1\" \"$2\"\n");
        std::snprintf(ext_load_program, sizeof ext_load_program, "%s", conv.c_str());
        const std::string p = write_text("app.hex", ":0400100001020304E2\r\n:00000001FF\r\n");
        // The quit handler ends the program from the first key poll, while
        // the temporary file exists.
        EXPECT_EXIT(
            {
                signals_install();
                quit_handler_set([] { std::exit(7); });
                std::raise(SIGTERM);
                load(p);
            },
            ::testing::ExitedWithCode(7), "")
            << format;
        EXPECT_TRUE(leftovers().empty()) << format;
    }
}

TEST_F(LoadTest, ExternalConverterGetsSwitchSourceAndTemporaryPath) {
    file_format = FORMAT_EXTERNAL;
    // The script records its arguments one per line, then copies the source, its third argument,
    // to the output path, its fourth.
    const std::string conv =
        write_script("conv", "printf '%s\\n' \"$@\" > \"" + path("args") + "\"\ncp \"$3\" \"$4\"\n");
    std::snprintf(ext_load_program, sizeof ext_load_program, "%s", conv.c_str());
    // The switch text is split at the space into two arguments, placed before the source and the
    // output path.
    std::snprintf(ext_switch, sizeof ext_switch, "%s", "/I -q");
    const auto data = pattern(0x100);
    const std::string p = write_file("app.x", data);
    ASSERT_EQ(load(p), LoadResult::Loaded);
    // The converter's output is loaded as a plain binary image.
    EXPECT_EQ(memory(0, 0x100), data);
    const std::string args = read_text(path("args"));
    // The temporary file is made in the directory of the source. Only the fixed ends of its name
    // are compared, as the middle varies.
    const std::string prefix = "/I\n-q\n" + p + "\n" + dir() + "/TEMP~~";
    EXPECT_EQ(args.rfind(prefix, 0), 0u) << args;
    EXPECT_EQ(args.substr(args.size() - 5), ".QOR\n") << args;
    EXPECT_TRUE(leftovers().empty());
}

// Output a converter wrote before it failed may be cut short: none of it is loaded.
TEST_F(LoadTest, ExternalConverterThatFailsLoadsNothingAndIsNamedWithItsStatus) {
    poke_all(0x11);
    file_format = FORMAT_EXTERNAL;
    // The output is complete here, but the exit status alone is enough to reject it.
    const std::string conv = write_script("conv", "cat \"$1\" > \"$2\"\nexit 3\n");
    std::snprintf(ext_load_program, sizeof ext_load_program, "%s", conv.c_str());
    // With no switch the source is $1 and the output path $2.
    ext_switch[0] = 0;
    const std::string p = write_file("app.x", pattern(0x100));
    std::string out;
    EXPECT_EQ(load_console(p, out), LoadResult::Nothing);
    EXPECT_EQ(out, "talox: Converter failed.\ntalox: " + conv + " exited with status 3.\n");
    EXPECT_EQ(memory(0, memory_kb * 1024u), std::vector<uint8_t>(memory_kb * 1024u, 0x11));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(LoadTest, ExternalConverterThatWritesNothingLoadsNothing) {
    poke_all(0x11);
    file_format = FORMAT_EXTERNAL;
    // With the fill on, a missing output treated as an empty image would overwrite the whole
    // memory.
    blank_fill = 1;
    // The script notes the output path elsewhere and ends with status 0 without creating that
    // file, so success cannot be judged by status alone.
    const std::string conv = write_script("conv", "printf '%s' \"$2\" > \"" + path("out") + "\"\n");
    std::snprintf(ext_load_program, sizeof ext_load_program, "%s", conv.c_str());
    const std::string p = write_file("app.x", pattern(0x100));
    std::string out;
    EXPECT_EQ(load_console(p, out), LoadResult::Nothing);
    EXPECT_EQ(out, "talox: Converter produced no file.\ntalox: " + conv + " exited with status 0.\n");
    EXPECT_EQ(memory(0, memory_kb * 1024u), std::vector<uint8_t>(memory_kb * 1024u, 0x11));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(LoadTest, ExternalProgramThatCannotStartProducesNoFile) {
    file_format = FORMAT_EXTERNAL;
    const std::string p = write_file("app.x", pattern(0x100));
    std::string out;
    EXPECT_EQ(load_console(p, out), LoadResult::Nothing);
    EXPECT_EQ(out, "talox: Converter produced no file.\ntalox: No converter program is set.\n");
    // First no program was set, now one is named that does not exist; the second message line
    // tells the two apart.
    std::snprintf(ext_load_program, sizeof ext_load_program, "%s", path("absent").c_str());
    EXPECT_EQ(load_console(p, out), LoadResult::Nothing);
    EXPECT_EQ(out, "talox: Converter produced no file.\ntalox: " + path("absent") + " could not be started.\n");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(LoadTest, SourceInADirectoryThatTakesNoFilesConvertsInTmpdir) {
    // Not even root can create a file in /proc.
    const std::string source = "/proc/version";
    file_format = FORMAT_EXTERNAL;
    const std::string conv =
        write_script("conv", "printf '%s' \"$2\" > \"" + path("out") + "\"\ncat \"$1\" > \"$2\"\n");
    std::snprintf(ext_load_program, sizeof ext_load_program, "%s", conv.c_str());
    const std::string text = read_text(source);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(load(source), LoadResult::Loaded);
    // The converter was given a path in TMPDIR, since no file can be made beside the source.
    EXPECT_EQ(read_text(path("out")).rfind(path("tmp") + "/TEMP~~", 0), 0u) << read_text(path("out"));
    EXPECT_EQ(memory(0, 5), std::vector<uint8_t>(text.begin(), text.begin() + 5));
    EXPECT_TRUE(leftovers().empty());
}

}  // namespace

namespace {

// One Intel HEX record line of type type at address.
std::string intel_record(uint16_t address, uint8_t type, const std::vector<uint8_t>& data) {
    // The sum starts with count, both address bytes and type; the data is added as it is printed.
    // The line ends in LF alone, unlike the CR LF of the other record tests.
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    char text[16];
    std::snprintf(text, sizeof text, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address, type);
    std::string line = text;
    for (uint8_t b : data) {
        std::snprintf(text, sizeof text, "%02X", b);
        line += text;
        sum += b;
    }
    // The outer mask turns 100h into 00 when the sum is a multiple of 256. For four bytes 1 to 4
    // at 10h the sum is 1Eh and the checksum E2h.
    std::snprintf(text, sizeof text, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + text;
}

// A source text with the warning expected on the console and the same facts as numbers in
// LoadWarnings.
struct LossCase {
    const char* name;
    int16_t format;
    std::string text;
    std::string said;  // the warning lines, "" for none
    uint64_t cut;
    uint64_t folded;
    bool no_data;
};

TEST_F(LoadTest, LoadThatLosesDataSaysSo) {
    // 64 KB of memory: the address mask is FFFFh.
    const std::string at_10 = intel_record(0x10, 0, {1, 2, 3, 4});
    const std::string above = intel_record(0, 4, {0x00, 0x01});  // from 10000h on
    // Where a record starts decides its fate. One starting at 10012h is folded to 12h, and of its
    // bytes at 12h to 15h two hit the data at 10h to 13h. Folding onto unused addresses gives no
    // warning. A record starting at FFFEh is inside memory, so its last two bytes are cut, not
    // folded. Records that follow on from each other must be judged the same way, even if the
    // decoder sees one unbroken run.
    const LossCase cases[] = {
        {"ImageLargerThanMemory", FORMAT_BINARY, std::string(0x10100, 'x'), "talox: 256 bytes cut at the end of memory.\n",
         256, 0, false},
        {"RecordFoldedOntoOtherData", FORMAT_INTEL, at_10 + above + intel_record(0x12, 0, {9, 9, 9, 9}),
         "talox: 2 bytes folded by the address mask onto other data:\ntalox: 12h-13h\n", 0, 2, false},
        {"RecordFoldedOntoNothing", FORMAT_INTEL, at_10 + above + intel_record(0x100, 0, {9, 9}), "", 0, 0, false},
        {"RecordPastTheEnd", FORMAT_INTEL, intel_record(0xFFFE, 0, {1, 2, 3, 4}),
         "talox: 2 bytes cut at the end of memory.\n", 2, 0, false},
        {"SRecordsReadAsIntel", FORMAT_INTEL, "S107002001020304CE\nS9030000FC\n", "talox: No data records.\n", 0, 0, true},
        {"CleanRecords", FORMAT_INTEL, at_10 + ":00000001FF\n", "", 0, 0, false},
        // Records that follow on from each other, over the fold and over the end.
        {"ConsecutiveRecordsOverTheFold", FORMAT_INTEL,
         intel_record(0, 0, {7, 7}) + intel_record(0xFFFC, 0, {1, 2, 3, 4}) + above + intel_record(0, 0, {5, 6}),
         "talox: 2 bytes folded by the address mask onto other data:\ntalox: 0h-1h\n", 0, 2, false},
        {"ConsecutiveRecordsOverTheEnd", FORMAT_INTEL,
         intel_record(0xFFF8, 0, {1, 2, 3, 4}) + intel_record(0xFFFC, 0, {1, 2, 3, 4, 5, 6, 7, 8}),
         "talox: 4 bytes cut at the end of memory.\n", 4, 0, false},
    };
    for (const LossCase& c : cases) {
        SCOPED_TRACE(c.name);
        file_format = c.format;
        const std::string p = write_text("fw.txt", c.text);
        LoadWarnings warnings;
        std::string out;
        // Calls load_file() directly because load() has no way to pass the warnings out.
        out = console([&] { EXPECT_EQ(load_file(load_request_from_settings(p), nullptr, &warnings), LoadResult::Loaded); });
        // Skips the progress bar, which ends in "%\n", and keeps what was printed after it.
        EXPECT_EQ(out.substr(out.rfind("%\n") + 2), c.said) << out;
        EXPECT_EQ(warnings.cut_bytes, c.cut);
        EXPECT_EQ(warnings.folded_bytes, c.folded);
        EXPECT_EQ(warnings.no_data_records, c.no_data);
        // any() has to agree with the console: it is true exactly when something was said.
        EXPECT_EQ(warnings.any(), !c.said.empty());
    }
}

// After an interactive load, the loss is shown in a box the user dismisses.
TEST_F(LoadTest, LossAfterALoadOnTheScreenIsAMessageBox) {
    // The image is 10h bytes longer than the 64 KB of memory.
    const std::string p = write_file("big.bin", pattern(0x10010));
    bool shown = false;
    tick_handler_set([&] { shown = shown || screen_contains("16 bytes cut at the end of memory."); });
    pause(100);
    keys({KEY_ENTER});
    // Dismissing the box does not change the result: the load counts as done.
    EXPECT_EQ(load(p), LoadResult::Loaded);
    EXPECT_TRUE(shown) << screen_dump();
}

}  // namespace
