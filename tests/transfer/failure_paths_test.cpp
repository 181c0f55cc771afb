// Every way a load, save, fill or conversion can fail, once on the screen and
// once on standard error: both must say the same and give the same result.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "engine_fixture.h"
#include "support/recorder.h"
#include "transfer/fill.h"
#include "transfer/load.h"
#include "transfer/save.h"

namespace {

// FailureCase names this class in the signature of run, and the class takes FailureCase as its
// parameter type, so one of the two has to be declared ahead.
class FailurePathTest;

// One row of the table below: how to bring a failure about and what must be reported for it. Each
// row runs once per side, with a fresh fixture each time.
struct FailureCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must differ from row to row.
    const char* name;
    // Sets the failure up and runs the engine; returns the engine's result.
    std::function<int16_t(FailurePathTest&)> run;
    int16_t result;
    const char* text;
    // "" when there is none; "{dir}" stands for the test directory; a
    // trailing '*' matches any rest.
    const char* second;
    // The titles of the progress windows opened on the way.
    std::vector<std::string> progress;
};

enum class Side { Screen, StandardError };

// GoogleTest finds this by argument type; without it a failing test would print the raw bytes of
// the struct instead of its name.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(Side side, std::ostream* os) { *os << (side == Side::Screen ? "screen" : "standard error"); }

// The using lines make protected helpers public, because the lambdas in CASES are not members and
// reach the fixture only through a reference.
class FailurePathTest : public EngineTest, public ::testing::WithParamInterface<std::tuple<FailureCase, Side>> {
public:
    using EngineTest::pattern;
    using EngineTest::stick_bit;
    using EngineTest::write_file;
    using EngineTest::write_script;
    using EngineTest::write_text;

    // The engines' results as the dialogs return them: 1 done, 0 nothing done, -1 stopped.
    int16_t load(const std::string& p) {
        // Everything but Loaded and Aborted becomes 0, so a refused address and a failed open look
        // alike here and are told apart by the message text.
        const LoadResult r = load_file(load_request_from_settings(p));
        return r == LoadResult::Loaded ? 1 : r == LoadResult::Aborted ? -1 : 0;
    }
    int16_t save(uint32_t from, uint32_t to) {
        save_from = from;
        save_to = to;
        // Any failure gives 0, so a verify error during a save is 0 where one during a load is -1.
        return save_range(save_request_from_settings(file_path)) == SaveResult::Saved ? 1 : 0;
    }
    void set_target(const std::string& p) { std::snprintf(file_path, sizeof file_path, "%s", p.c_str()); }
    // Taking the array by reference keeps its length: sizeof is 80 here, not the size of a
    // pointer, and a longer path is cut but still terminated.
    void set_program(char (&field)[80], const std::string& p) { std::snprintf(field, sizeof field, "%s", p.c_str()); }

    std::string expanded(std::string text) const {
        const size_t at = text.find("{dir}");
        // Only the first {dir} is replaced; 5 is the length of that mark.
        if (at != std::string::npos) text.replace(at, 5, dir());
        return text;
    }
};

const FailureCase CASES[] = {
    {"LoadOfAMissingFile",
     [](FailurePathTest& t) { return t.load(t.path("nope.bin")); },
     0,
     "Unable to find:",
     "{dir}/nope.bin",
     {}},
    {"LoadStartPastTheMemory",
     [](FailurePathTest& t) {
         // With 64 KB this is 10000h, the first address past the last valid one, FFFFh.
         load_start = memory_kb * 1024u;
         return t.load(t.write_file("a.bin", t.pattern(4)));
     },
     0,
     "Load address out of range.",
     "",
     {}},
    {"LoadOfADirectory", [](FailurePathTest& t) { return t.load(t.dir()); }, 0, "Unable to open:", "{dir}", {}},
    {"LoadReadError",
     [](FailurePathTest& t) { return t.load("/proc/self/mem"); },
     0,
     "Unable to read:",
     "/proc/self/mem",
     {" Loading "}},
    {"LoadVerifyError",
     [](FailurePathTest& t) {
         // Bit 0 stuck at 1 makes a written 00h read back as 01h. The message names the start of
         // the 16 KB page, so 8005h is reported as 8000h.
         t.stick_bit(0x8005, 0x8005, 0, 1);
         return t.load(t.write_file("zeros.bin", std::vector<uint8_t>(memory_kb * 1024u, 0)));
     },
     -1,
     " Load error at 8000h.",
     "",
     {" Loading "}},
    {"LoadFillVerifyError",
     [](FailurePathTest& t) {
         // The file covers only 0h to FFh, so 4100h is reached by the blank fill: FFh reads back
         // as 7Fh, and the error is a fill error, not a load error.
         t.stick_bit(0x4100, 0x4100, 7, 0);
         blank_fill = 1;
         blank_value = 0xFF;
         return t.load(t.write_file("short.bin", t.pattern(0x100)));
     },
     -1,
     " Fill error at 4000h.",
     "",
     {" Loading "}},
    {"LoadThroughAConverterThatWritesNothing",
     [](FailurePathTest& t) {
         file_format = FORMAT_EXTERNAL;
         // The script exits with status 0 but writes nothing, so a good status alone must not
         // count as a conversion.
         t.set_program(ext_load_program, t.write_script("conv", "true\n"));
         return t.load(t.write_file("app.x", t.pattern(0x100)));
     },
     0,
     "Converter produced no file.",
     "{dir}/conv exited with status 0.",
     {}},
    {"LoadThroughAConverterThatFailsWithoutOutput",
     [](FailurePathTest& t) {
         file_format = FORMAT_EXTERNAL;
         t.set_program(ext_load_program, t.write_script("conv", "exit 3\n"));
         return t.load(t.write_file("app.x", t.pattern(0x100)));
     },
     0,
     "Converter produced no file.",
     "{dir}/conv exited with status 3.",
     {}},
    {"ConversionOfABadIntelChecksum",
     [](FailurePathTest& t) {
         file_format = FORMAT_INTEL;
         // The length matches the count of 04; only the last byte is wrong. The bytes before it
         // add up to 119h, so the checksum would have to be E7h.
         return t.load(t.write_text("bad.hex", ":04001000010203FFFF\r\n"));
     },
     0,
     "Invalid file format.",
     "Line 1: checksum error.",
     {" Processing Intel "}},
    {"ConversionOfADataRecordWithoutItsS",
     [](FailurePathTest& t) {
         file_format = FORMAT_MOTOROLA;
         // The second record is whole and its checksum CEh is right; the small s is its only
         // fault.
         return t.load(t.write_text("bad.s19", "S00600004844521B\r\ns107200001020304CE\r\n"));
     },
     0,
     "Invalid file format.",
     "Line 2: record does not start with S.",
     {" Processing Motorola "}},
    {"ConversionOfASourceThatIsNoFile",
     [](FailurePathTest& t) {
         file_format = FORMAT_INTEL;
         return t.load("/dev/zero");
     },
     // Only regular files are read: a device would never end.
     0,
     "Unable to open:",
     "/dev/zero",
     {}},
    {"ConversionWithoutRoomForTheImage",
     [](FailurePathTest& t) {
         // Only a converter's image goes through a file.
         file_format = FORMAT_EXTERNAL;
         // Nothing can be created in /proc, and TMPDIR names no directory.
         setenv("TMPDIR", t.path("none").c_str(), 1);
         return t.load("/proc/version");
     },
     0,
     "Unable to create temporary file.",
     "",
     {}},
    {"SaveOfARangePastTheMemory",
     [](FailurePathTest& t) { return t.save(0, 0x10000); },
     0,
     "Valid range: 0h - FFFFh.",
     "",
     {}},
    {"SaveFromAfterTo",
     [](FailurePathTest& t) { return t.save(0x20, 0x10); },
     0,
     "\"From:\" must be less than \"To:\".",
     "",
     {}},
    {"SaveOntoADirectory",
     [](FailurePathTest& t) {
         // The target name is taken by a directory, which cannot be opened for writing.
         std::filesystem::create_directory(t.path("adir"));
         t.set_target(t.path("adir"));
         return t.save(0, 0xFF);
     },
     0,
     "Unable to create:",
     "{dir}/adir",
     {}},
    {"SaveIntoAMissingDirectory",
     [](FailurePathTest& t) {
         t.set_target(t.path("missing/out.bin"));
         return t.save(0, 0xFF);
     },
     0,
     "Unable to create:",
     "{dir}/missing/out.bin",
     {}},
    {"SaveOntoAFullDisk",
     [](FailurePathTest& t) {
         t.set_target(t.path("out.bin"));
         // The limit must live until the save returns, so it is a named local. With SIGXFSZ
         // ignored, the write past 1000 bytes fails with an error instead of ending the process.
         const FileSizeLimit full(1000);
         return t.save(0, 0xFFFF);
     },
     0,
     "Unable to write:",
     "{dir}/out.bin: File too large",
     {" Saving "}},
    {"SaveVerifyError",
     [](FailurePathTest& t) {
         t.set_target(t.path("out.bin"));
         // Memory that does not answer reads differently each time.
         slot_config[0] = SLOT_OFF;
         // The bench is set up again from the settings, so the slot has to be switched off before
         // this call.
         bench_configure(bench_setup_from_settings());
         units_configure(SLOTS_AS_DETECTED);
         return t.save(0x8000, 0xFFFF);
     },
     0,
     " Save error at 8000h.",
     "",
     {" Saving "}},
    {"SaveThroughAConverterThatWritesNothing",
     [](FailurePathTest& t) {
         file_format = FORMAT_EXTERNAL;
         // Unlike the load cases with a converter, the progress window is already open when this
         // one fails, and the second line names the target, not the converter.
         t.set_program(ext_save_program, t.write_script("conv", "true\n"));
         t.set_target(t.path("out.bin"));
         return t.save(0, 0xFF);
     },
     0,
     "Converter produced no file.",
     "{dir}/out.bin",
     {" Saving "}},
    {"FillVerifyError",
     [](FailurePathTest& t) {
         // Bit 3 stuck at 1 turns the filled 00h into 08h on reading back.
         t.stick_bit(0x4000, 0x4000, 3, 1);
         blank_value = 0;
         return fill_memory(fill_request_from_settings()) == FillResult::Filled ? int16_t{1} : int16_t{-1};
     },
     -1,
     " Fill error at 4000h.",
     "",
     {" Filling "}},
};

// Runs one case with a recorder on top of the real reporter, then checks three things against the
// row: the engine's result, the recorded message and what the user really saw.
TEST_P(FailurePathTest, SaysWhatWentWrongAndFails) {
    const auto& [c, side] = GetParam();
    poke_all(0x11);
    Recorder& recorder = recorder_install(side == Side::Screen ? screen_reporter() : stderr_reporter());
    bool shown = false;
    if (side == Side::Screen) {
        // The box is answered with Enter after it has been seen.
        tick_handler_set([&, text = c.text] { shown = shown || screen_contains(text); });
        // Keys are queued before the engine starts, because the message box waits inside run. The
        // pause leaves time for the tick handler to see the text before Enter closes the box.
        pause(100);
        keys({KEY_ENTER});
    } else {
        ::testing::internal::CaptureStderr();
    }
    const int16_t result = c.run(*this);
    const std::string err = side == Side::Screen ? "" : ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(result, c.result);
    // Exactly one message: a failure must not be reported again by a caller. It is an ASSERT
    // because the next line reads element 0.
    ASSERT_EQ(recorder.messages.size(), 1u);
    const RecordedMessage& got = recorder.messages[0];
    EXPECT_EQ(got.text, c.text);
    std::string second = expanded(c.second);
    if (!second.empty() && second.back() == '*') {
        second.pop_back();
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        EXPECT_EQ(got.second.rfind(second, 0), 0u) << got.second;
    } else {
        EXPECT_EQ(got.second, second);
    }
    EXPECT_EQ(got.buttons, 1);
    EXPECT_EQ(got.result, 0) << "OK of the only button";
    if (side == Side::Screen) {
        EXPECT_TRUE(shown) << screen_dump();
        // The box must have taken the Enter; a key left over would mean that nothing waited for
        // it.
        EXPECT_EQ(keys_left(), 0u);
        EXPECT_FALSE(screen_contains(c.text)) << "the box is gone";
    } else {
        // Each message line carries its own prefix, and an empty second line is left out
        // altogether. The text is searched for, not compared whole, as progress output can share
        // the stream.
        const std::string lines = "talox: " + got.text + "\n" + (got.second.empty() ? "" : "talox: " + got.second + "\n");
        EXPECT_NE(err.find(lines), std::string::npos) << err;
    }
    std::vector<std::string> titles;
    for (const RecordedProgress& p : recorder.progress) titles.push_back(p.title);
    // An empty list means that the failure must come before any progress window opens.
    EXPECT_EQ(titles, c.progress);
    EXPECT_TRUE(leftovers().empty());
}

// Both sides share the row's name, so the suffix is what keeps the test names distinct.
std::string case_name(const ::testing::TestParamInfo<std::tuple<FailureCase, Side>>& info) {
    const auto& [c, side] = info.param;
    return std::string(c.name) + (side == Side::Screen ? "OnTheScreen" : "OnStandardError");
}

INSTANTIATE_TEST_SUITE_P(Engines, FailurePathTest,
                         ::testing::Combine(::testing::ValuesIn(CASES),
                                            ::testing::Values(Side::Screen, Side::StandardError)),
                         case_name);

}  // namespace
