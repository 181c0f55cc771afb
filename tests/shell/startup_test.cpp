/*
 * Runs talox_run from a command line to its exit status and checks what a user or script would
 * see: screens, exit code, standard error, settings file and board memory. A test stores settings,
 * scripts the keys with record_keys, calls run, then looks at the screens by key index and at the
 * file by byte offset. Settings live in globals that outlast a run, so tests write them to the
 * file and then put the defaults back, which makes the run fetch them from the file. The keys must
 * be installed before run, since the key source serves the waits inside it.
 */
#include "shell/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hardware/memory.h"
#include "platform/terminal/keys.h"
#include "platform/system/clock.h"
#include "platform/system/file.h"
#include "platform/system/path.h"
#include "platform/system/signals.h"
#include "shell/cmdline.h"
#include "shell/shell_fixture.h"
#include "hardware/registers.h"
#include "state/settings.h"
#include "support/unprivileged.h"
#include "ui/message_box.h"
#include "ui/window.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Thrown by the quit path's leave hook, as the product's exit would end the process.
struct Left {
    // Handed over by hooks.leave and read in the catch blocks of the signal tests; a run that
    // returns normally gives its status through run instead.
    int status;
};

// Holds the steps shared by the tests: a stored default configuration, the call into the program,
// and checks of file and screen.
class Startup : public TaloxTest {
protected:
    // Runs start as after an earlier one; the first run has a test of its own.
    void SetUp() override {
        TaloxTest::SetUp();
        settings_defaults();
        // With a settings file present the run does not count as a first one, so no About box
        // takes the first scripted key.
        ASSERT_EQ(settings_write(config_file()), 1);
        settings_defaults();
    }

    void TearDown() override {
        // Some tests install the standard error reporter; it is taken out here so that it does not
        // stay in force for the next test.
        reporter_set(nullptr);
        TaloxTest::TearDown();
    }

    // A normal end returns the exit status. The quit path calls hooks.leave, which throws Left so
    // that control unwinds to the test instead of ending the test process; tests that raise a
    // signal must therefore catch Left.
    int run(std::vector<std::string> args) {
        const CommandLine line = run_line(std::move(args));
        RunHooks hooks;
        hooks.leave = [](int status) { throw Left{status}; };
        return talox_run(line, hooks);
    }

    // The file a run that changed nothing writes.
    Bytes default_settings_file() {
        // Resets the global settings as a side effect, so call it before setting up values of your
        // own. It writes to a separate file and leaves the one the run will read untouched.
        settings_defaults();
        const std::string p = path("expected.inf");
        settings_write(p);
        return read_bytes(p);
    }

    // A configuration whose only unit is where no board answers.
    void configure_missing_unit() {
        settings_defaults();
        io_base[0] = 0x330;
        ASSERT_EQ(settings_write(config_file()), 1);
        // With the global base back at its default, the run can meet 330h only by reading the
        // file.
        settings_defaults();
    }

    // One character left in any of the 25 rows makes this false; it is used after a run to show
    // that the screen was cleared.
    bool screen_blank() const {
        for (int r = 1; r <= 25; ++r)
            if (screen_text(r) != std::string(80, ' ')) return false;
        return true;
    }
};

TEST_F(Startup, InteractiveRunShowsTheMainWindowAndWritesTheSettings) {
    const Bytes expected = default_settings_file();
    // Screen i is taken before key i is handed over, so it shows the effect of keys 0 to i-1. Here
    // screen 0 is the main window and screen 1 the reminder that Alt+F4 brought up, which Enter
    // then answers.
    RecordingKeys* keys = record_keys({key_alt_f(4), KEY_ENTER});
    EXPECT_EQ(run({}), EXIT_OK);
    // Must be an ASSERT: the checks below index the screens, and asking for one that was not taken
    // throws.
    ASSERT_EQ(keys->asked(), 2u);
    EXPECT_NE(keys->row(0, 1).find(" Talox "), std::string::npos);
    const std::string bar = keys->row(0, 2);
    for (const char* title : {" \xF0 ", " File ", " Search ", " Options "})
        EXPECT_NE(bar.find(title), std::string::npos) << title;
    EXPECT_TRUE(keys->contains(1, "Power-down the TARGET System BEFORE"));
    EXPECT_TRUE(keys->contains(1, "[ ] Don't display this message again."));
    EXPECT_EQ(read_bytes(config_file()), expected);
    EXPECT_EQ(read_bytes(config_file()).size(), static_cast<size_t>(CONFIG_FILE_BYTES));
    EXPECT_TRUE(screen_blank()) << screen_dump();
}

// The Out: lines are stored as the run left them, in the words of unit 0 to 3
// at bytes 120 (GBit), 128 (Reset) and 136 (User), and nothing else changes.
TEST_F(Startup, OutLinesOfTheRunAreStoredWhereTheFileKeepsThem) {
    // Each line has one word per unit, low byte first, so unit n lies at the start plus 2n: RESET
    // + 2 is byte 130 for unit 1, USER + 6 is byte 142 for unit 3.
    constexpr size_t GBIT = 120, RESET = 128, USER = 136, RESET_MODE = 148;
    struct Case {
        const char* name;
        std::vector<std::pair<size_t, uint8_t>> stored;  // bytes of the file before the run
        std::vector<KeyCode> toggles;
        std::vector<std::pair<size_t, uint8_t>> written;  // bytes that then differ from the defaults
    };
    // In the second case Alt+R and Alt+U clear bytes 128 and 136 for unit 0. GBit is not toggled
    // and keeps its 1, and the words of units 1 and 3 must come through the run unchanged.
    const Case cases[] = {
        {"all three on", {}, {key_alt('R'), key_alt('G'), key_alt('U')}, {{GBIT, 1}, {RESET, 1}, {USER, 1}}},
        {"stored lines taken and turned off",
         {{GBIT, 1}, {RESET, 1}, {USER, 1}, {RESET + 2, 1}, {USER + 6, 1}},
         {key_alt('R'), key_alt('U')},
         {{GBIT, 1}, {RESET + 2, 1}, {USER + 6, 1}}},
        {"toggled twice", {}, {key_alt('G'), key_alt('G')}, {}},
        // Accesses of a run with reset HIGH on host access leave Reset driven.
        {"reset high on access", {{RESET_MODE, 1}}, {}, {{RESET_MODE, 1}, {RESET, 1}}},
    };
    const Bytes defaults = default_settings_file();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case patches a fresh copy of the defaults, so what an earlier run stored does not
        // carry over.
        Bytes before = defaults;
        for (const auto& [at, value] : c.stored) before[at] = value;
        write_bytes(config_file(), before);
        std::vector<KeyCode> keys = c.toggles;
        keys.push_back(key_alt_f(4));
        keys.push_back(KEY_ENTER);
        record_keys(keys);
        EXPECT_EQ(run({}), EXIT_OK);
        // Built from the defaults and not from the bytes stored before the run, so a case must
        // list in written the stored bytes that are meant to survive too.
        Bytes expected = defaults;
        for (const auto& [at, value] : c.written) expected[at] = value;
        EXPECT_EQ(read_bytes(config_file()), expected);
    }
}

TEST_F(Startup, FirstRunGreetsWithTheAboutBoxOnce) {
    // Takes away the file SetUp wrote, which is what makes this a first run.
    ASSERT_TRUE(std::filesystem::remove(config_file()));
    RecordingKeys* keys = record_keys({KEY_ENTER, key_alt_f(4), KEY_ENTER});
    EXPECT_EQ(run({}), EXIT_OK);
    ASSERT_EQ(keys->asked(), 3u);
    EXPECT_TRUE(keys->contains(0, " About "));
    EXPECT_TRUE(keys->contains(0, " Talox (TM) "));
    EXPECT_NE(keys->row(0, 1).find(" Talox "), std::string::npos) << "over the main screen";
    EXPECT_FALSE(keys->contains(1, " About "));

    // The first run has written the settings file by now, so the greeting is gone and two keys are
    // enough; the reminder still appears because it was not switched off.
    keys = record_keys({key_alt_f(4), KEY_ENTER});
    EXPECT_EQ(run({}), EXIT_OK);
    ASSERT_EQ(keys->asked(), 2u);
    EXPECT_FALSE(keys->contains(0, " About "));
}

TEST_F(Startup, ReminderCheckBoxSwitchesItOffForTheNextRun) {
    // Enter on the check box would toggle it again: OK is taken by its letter.
    record_keys({key_alt_f(4), key_alt('D'), key_alt('O')});
    EXPECT_EQ(run({}), EXIT_OK);
    // Byte 153 keeps the reminder switch: 1 once the box was ticked and confirmed with OK, 0 while
    // the reminder is still shown.
    EXPECT_EQ(read_bytes(config_file()).at(153), 1);

    // One key is the test: if the reminder still came up, it would ask for a second key and the
    // run would fail on the exhausted script.
    RecordingKeys* keys = record_keys({key_alt_f(4)});
    EXPECT_EQ(run({}), EXIT_OK);
    EXPECT_EQ(keys->asked(), 1u);
    EXPECT_EQ(reminder_off, 1);
}

TEST_F(Startup, ScanOfTheOptionsMenuShowsTheMemoryScan) {
    // Enter at index 3 picks the last menu entry, so screen 3 still shows the open menu, screen 4
    // the scan, and screen 5 the state after Escape closed it.
    RecordingKeys* keys = record_keys({key_alt('O'), KEY_DOWN, KEY_END, KEY_ENTER, KEY_ESC, key_alt_f(4), KEY_ENTER});
    EXPECT_EQ(run({"/S"}), EXIT_OK);
    ASSERT_EQ(keys->asked(), 7u);
    EXPECT_TRUE(keys->contains(3, "Scan..."));
    EXPECT_TRUE(keys->contains(4, " Memory Scan "));
    EXPECT_FALSE(keys->contains(5, " Memory Scan "));
}

TEST_F(Startup, MenusRunTheSetUpDialogs) {
    // The bar starts on " File "; the \xF0 menu lies to its left.
    RecordingKeys* keys = record_keys({KEY_LEFT, KEY_ENTER, key_char('I'), KEY_ENTER, key_alt_f(4), KEY_ENTER});
    EXPECT_EQ(run({}), EXIT_OK);
    ASSERT_EQ(keys->asked(), 6u);
    EXPECT_TRUE(keys->contains(3, " Info "));
    EXPECT_TRUE(keys->contains(3, "1 emulator"));

    std::vector<KeyCode> k = {KEY_LEFT, KEY_ENTER, key_char('A')};
    // The size of the list so far is the index of the next key, and so of the screen that shows
    // what the keys up to here did: 3 for About, then 6 for Size, 10 after Size and 12 for I/O
    // Addresses. Keys added in the middle shift these marks by themselves.
    const size_t in_about = k.size();
    k.insert(k.end(), {KEY_ENTER, key_alt('O'), key_char('S')});
    const size_t in_size = k.size();
    // Alt+S goes to the size field, the digits type 64, and Enter accepts the dialog.
    k.insert(k.end(), {key_alt('S'), key_char('6'), key_char('4'), KEY_ENTER});
    const size_t after_size = k.size();
    k.insert(k.end(), {key_alt('O'), key_char('I')});
    const size_t in_io = k.size();
    k.insert(k.end(), {KEY_ESC, key_alt_f(4), KEY_ENTER});
    keys = record_keys(k);
    EXPECT_EQ(run({}), EXIT_OK);
    ASSERT_EQ(keys->asked(), k.size());
    EXPECT_TRUE(keys->contains(in_about, " Talox (TM) "));
    EXPECT_TRUE(keys->contains(in_size, " Size "));
    EXPECT_TRUE(keys->contains(after_size, "64 Kbyte (x1)")) << "the status shows the new size";
    EXPECT_TRUE(keys->contains(in_io, " I/O Addresses "));
    EXPECT_EQ(memory_kb, 64);
}

TEST_F(Startup, FileCommandsRunTheirDialogs) {
    RecordingKeys* keys = record_keys({key_alt('F'), key_char('N'), KEY_ESC, key_alt_f(4), KEY_ENTER});
    EXPECT_EQ(run({}), EXIT_OK);
    ASSERT_EQ(keys->asked(), 5u);
    EXPECT_TRUE(keys->contains(2, " New Setup "));
    EXPECT_FALSE(keys->contains(3, " New Setup "));
    EXPECT_NE(keys->row(3, 1).find(" Talox "), std::string::npos);
}

TEST_F(Startup, MissingUnitAsksAgainUntilCancelledAndStillWritesTheFile) {
    configure_missing_unit();
    const Bytes written = read_bytes(config_file());
    // Enter says OK to the question and opens I/O Addresses, Escape leaves that dialog with the
    // base unchanged, so the question returns, and Alt+C ends the run. An interactive run ended
    // this way still gives EXIT_OK.
    RecordingKeys* keys = record_keys({KEY_ENTER, KEY_ESC, key_alt('C')});
    EXPECT_EQ(run({}), EXIT_OK);
    ASSERT_EQ(keys->asked(), 3u);
    EXPECT_TRUE(keys->contains(0, "Talox System NOT detected..."));
    EXPECT_TRUE(keys->contains(0, "try a different I/O address?"));
    EXPECT_TRUE(keys->contains(1, " I/O Addresses "));
    EXPECT_TRUE(keys->contains(1, "Unit 0 Base:"));
    EXPECT_TRUE(keys->contains(2, "Talox System NOT detected..."));
    EXPECT_EQ(keys->row(0, 2), std::string(80, '\xB0')) << "the box stands on the light-shade backdrop";
    // The main window must not have been drawn behind any of the three dialogs, since the run
    // never got as far as starting its session.
    for (size_t i = 0; i < keys->asked(); ++i) EXPECT_EQ(keys->row(i, 1).find(" Talox "), std::string::npos) << i;
    EXPECT_EQ(read_bytes(config_file()), written);
    EXPECT_TRUE(screen_blank()) << screen_dump();
}

// Unit 1 is not on the bench; the user drops it and starts on unit 0 alone.
TEST_F(Startup, MissingUnitSetToNoneInTheDialogStartsWithTheRest) {
    settings_defaults();
    io_base[1] = 0x330;
    unit_count = 2;
    ASSERT_EQ(settings_write(config_file()), 1);
    settings_defaults();
    // After OK to the question, 1 opens unit 1's list, End goes to its last entry and Enter takes
    // it. Alt+O accepts the table, and the Enter at index 5 answers the notice about Size.
    std::vector<KeyCode> k = {KEY_ENTER, key_char('1'), KEY_END, KEY_ENTER, key_alt('O'), KEY_ENTER};
    k.insert(k.end(), {key_alt_f(4), KEY_ENTER});
    RecordingKeys* keys = record_keys(k);
    EXPECT_EQ(run({}), EXIT_OK);
    ASSERT_EQ(keys->asked(), 8u);
    EXPECT_TRUE(keys->contains(0, "Talox System NOT detected..."));
    EXPECT_TRUE(keys->contains(5, "Redefine 'Size' under 'Options' menu."));
    EXPECT_NE(keys->row(6, 1).find(" Talox "), std::string::npos) << "no second question";
    EXPECT_EQ(unit_count, 1);
    // A base of 0 is how the table marks a unit that is not there; the count drops along with it.
    EXPECT_EQ(io_base[1], 0);
}

TEST_F(Startup, EscapePassesTheMissingUnitOver) {
    configure_missing_unit();
    // Without the unit its memory is not there: said once, and Cancel goes on.
    RecordingKeys* keys = record_keys({KEY_ESC, key_alt('C'), key_alt_f(4), KEY_ENTER});
    EXPECT_EQ(run({}), EXIT_OK);
    ASSERT_EQ(keys->asked(), 4u);
    EXPECT_TRUE(keys->contains(1, "Unit at 330h: No memory card found.")) << screen_dump();
    EXPECT_NE(keys->row(2, 1).find(" Talox "), std::string::npos);
}

// Settings for 8 MB with the default bench's 2 MB card: said once before
// anything is loaded, and OK runs Size, after which the load goes ahead.
TEST_F(Startup, SettingsTheCardsCannotHoldOfferSizeBeforeTheLoad) {
    settings_defaults();
    memory_kb = 8192;
    // The low part of the slot byte goes up by one each time the size doubles: 5 stands for 64 KB,
    // so 10 is 64 * 32 = 2048 KB and 12 is 64 * 128 = 8192 KB. It has to agree with memory_kb.
    slot_config[0] = SLOT_WRITE_PROTECT | 12;
    ASSERT_EQ(settings_write(config_file()), 1);
    settings_defaults();
    write_bytes(path("fw.bin"), Bytes(16, 0x55));
    // Enter accepts the offer and opens Size, Alt+S goes to the field, four digits and Enter set
    // it. That makes Alt+F4 key 7, so screen 7 is the main window after the load.
    std::vector<KeyCode> k = {KEY_ENTER, key_alt('S')};
    for (char ch : std::string("2048")) k.push_back(key_char(static_cast<uint8_t>(ch)));
    k.insert(k.end(), {KEY_ENTER, key_alt_f(4), KEY_ENTER});
    RecordingKeys* keys = record_keys(k);
    EXPECT_EQ(run({path("fw.bin"), "/R"}), EXIT_OK);
    ASSERT_EQ(keys->asked(), 9u);
    EXPECT_TRUE(keys->contains(0, "Unit at 300h: memory size 8192 Kbyte, the cards hold 2048 Kbyte."));
    EXPECT_TRUE(keys->contains(0, "OK runs Size now; Cancel goes on as set."));
    EXPECT_FALSE(keys->contains(0, " Loading ")) << "nothing is loaded before the answer";
    EXPECT_TRUE(keys->contains(1, " Size "));
    EXPECT_TRUE(keys->contains(7, "55 55 55 55 55 55 55 55")) << "loaded after Size";
    EXPECT_FALSE(keys->contains(7, "Cancel goes on as set.")) << "told once";
    const Bytes stored = read_bytes(config_file());
    // The size is stored low byte first: 2048 is 0800h, so byte 101 holds 00 and byte 102 holds
    // 08.
    EXPECT_EQ(stored[101], 0x00);
    EXPECT_EQ(stored[102], 0x08);
    EXPECT_EQ(stored[113], SLOT_WRITE_PROTECT | 10);
}

TEST_F(Startup, BatchRunWithoutItsUnitHasNoBackdropAndCancelEndsIt) {
    configure_missing_unit();
    write_bytes(path("fw.bin"), Bytes(16, 0x55));
    RecordingKeys* keys = record_keys({key_alt('C')});
    // Without /R a file on the command line makes this a batch run, so Cancel must give a failing
    // status here, unlike in the interactive run.
    EXPECT_EQ(run({path("fw.bin")}), EXIT_BATCH_FAILED);
    ASSERT_EQ(keys->asked(), 1u);
    EXPECT_TRUE(keys->contains(0, "Talox System NOT detected..."));
    EXPECT_EQ(keys->row(0, 2).find('\xB0'), std::string::npos);
    EXPECT_EQ(read_bytes(config_file()).size(), static_cast<size_t>(CONFIG_FILE_BYTES));
    EXPECT_TRUE(screen_blank()) << screen_dump();
}

// The bench starts with its board never initialised, as after power-on.
TEST_F(Startup, InitializingWaitOnlyAfterABoardWasInitialised) {
    write_bytes(path("fw.bin"), Bytes(16, 0x55));
    // This one empty script serves both runs, so a prompt in either of them fails the test.
    record_keys({});
    uint64_t before = clock_ms();
    EXPECT_EQ(run({path("fw.bin")}), EXIT_OK);
    EXPECT_GE(clock_ms() - before, 5000u) << "a board initialised now needs the five seconds";

    // The first run left the board initialised, so this second run takes the warm path; the order
    // of the two runs matters.
    before = clock_ms();
    EXPECT_EQ(run({path("fw.bin")}), EXIT_OK);
    EXPECT_LT(clock_ms() - before, 1000u) << "a warm start does not wait";
}

TEST_F(Startup, RemainAfterLoadOpensTheMainScreenOnTheLoadedMemory) {
    const Bytes image = {1, 2, 3, 4, 5, 6, 7, 8};
    write_bytes(path("fw.bin"), image);
    RecordingKeys* keys = record_keys({key_alt_f(4), KEY_ESC});
    Bytes memory(2 * BLOCK_BYTES);
    // A value the run would not leave, so that a hook that never ran cannot pass for a saved
    // memory.
    int16_t modified = -1;
    // Looks at the first key, when the load is done and the session is still open; later keys are
    // passed over so the captured values stay those of the start.
    keys->on_ask = [&](size_t i) {
        if (i != 0) return;
        block_read(memory.data(), 0, 0);
        modified = memory_modified;
    };
    EXPECT_EQ(run({path("fw.bin"), "/L:10", "/R"}), EXIT_OK);
    ASSERT_EQ(keys->asked(), 2u);
    EXPECT_NE(keys->row(0, 1).find(" Talox "), std::string::npos);
    // The number after /L: is hexadecimal, so /L:10 puts the first image byte at offset 16.
    EXPECT_TRUE(std::equal(image.begin(), image.end(), memory.begin() + 0x10));
    EXPECT_EQ(modified, 0) << "the memory counts as saved";
    EXPECT_TRUE(keys->contains(1, "Power-down the TARGET System BEFORE"));
}

TEST_F(Startup, RemainAfterAnAddressOutOfRangeStartsAtZero) {
    write_bytes(path("fw.bin"), Bytes(16, 0x55));
    RecordingKeys* keys = record_keys({KEY_ENTER, key_alt_f(4), KEY_ESC});
    // Starts off non-zero, so the 0 expected below must have been read from the program.
    uint32_t start = 1;
    keys->on_ask = [&](size_t i) {
        // Key 0 closes the error box, so key 1 is the first one asked for by the main screen,
        // after the refused address was dropped.
        if (i == 1) start = load_start;
    };
    // The command line's load failed: a script learns of it after the session.
    EXPECT_EQ(run({path("fw.bin"), "/L:800", "/R"}), EXIT_BATCH_FAILED);
    ASSERT_EQ(keys->asked(), 3u);
    EXPECT_TRUE(keys->contains(0, "Load address out of range."));
    EXPECT_NE(keys->row(1, 1).find(" Talox "), std::string::npos);
    EXPECT_EQ(start, 0u);
}

TEST_F(Startup, FormatChosenDuringARunIsKeptInsteadOfTheStoredOne) {
    // The first Intel HEX record puts the two bytes AA 55 at address 0080h. Its checksum makes the
    // record's bytes sum to zero: 02 + 80 + AA + 55 is 181h, and 81h + 7Fh is 100h. The second
    // record ends the file.
    std::ofstream(path("fw.hex")) << ":02008000AA557F\n:00000001FF\n";
    struct Case {
        int16_t chosen;  // -1: the user leaves the format alone
        uint8_t stored;
    };
    // The order counts, as both runs share one settings file: the first case expects the binary
    // format stored by SetUp to still be there, and the second then replaces it.
    for (const Case c : {Case{-1, FORMAT_BINARY}, Case{FORMAT_MOTOROLA, FORMAT_MOTOROLA}}) {
        RecordingKeys* keys = record_keys({key_alt_f(4), KEY_ESC});
        int16_t during = -1;
        keys->on_ask = [&](size_t i) {
            if (i != 0) return;
            // Read before the change below, so it shows the format the command line put in force.
            during = file_format;
            if (c.chosen >= 0) file_format = c.chosen;
        };
        EXPECT_EQ(run({"-f", "intel", path("fw.hex"), "/R"}), EXIT_OK);
        EXPECT_EQ(during, FORMAT_INTEL);
        // The format given with -f holds for the run alone and does not reach byte 155; one set
        // during the session does.
        EXPECT_EQ(read_bytes(config_file()).at(155), c.stored) << c.chosen;
    }
}

TEST_F(Startup, ReminderEscapeLeavesTheSettingAsItWas) {
    // Alt+D ticks the box; Escape must not take it.
    RecordingKeys* keys = record_keys({key_alt_f(4), key_alt('D'), KEY_ESC});
    EXPECT_EQ(run({}), EXIT_OK);
    ASSERT_EQ(keys->asked(), 3u);
    // Screen 2 is taken after Alt+D and before Escape, so it proves that there was a tick for
    // Escape to discard.
    EXPECT_TRUE(keys->contains(2, "[X] Don't display this message again.")) << "the box was ticked";
    EXPECT_EQ(reminder_off, 0);
    EXPECT_EQ(read_bytes(config_file()).at(153), 0);
}

TEST_F(Startup, RunSetsTheVerifyFlagFromTheSettingsAndPutsItAndTheDirectoryBack) {
    settings_defaults();
    verify_save = 0;
    ASSERT_EQ(settings_write(config_file()), 1);
    settings_defaults();
    ASSERT_TRUE(dir_create(path("elsewhere")));
    // Set against the stored setting, so that the run has to clear the flag and then has to put it
    // back.
    verify_flag_set(true);
    const std::string start = dir_current();

    RecordingKeys* keys = record_keys({key_alt_f(4), KEY_ESC});
    // Starts as true, so the false expected below can come only from the hook's reading during the
    // run.
    bool flag_during = true;
    keys->on_ask = [&](size_t i) {
        if (i != 0) return;
        flag_during = verify_flag_get();
        ASSERT_TRUE(dir_change(path("elsewhere")));  // as a DOS shell might leave it
    };
    EXPECT_EQ(run({}), EXIT_OK);
    EXPECT_FALSE(flag_during);
    EXPECT_TRUE(verify_flag_get());
    EXPECT_EQ(dir_current(), start);
}

TEST_F(Startup, BatchRunLoadsAndLeavesWithoutAScreen) {
    Bytes image(1024);
    // Neighbouring bytes differ and the pattern repeats after 256 bytes (3, 10, 17 and so on, with
    // 255 at index 36 and 6 at index 37), so data shifted by less than 256 bytes would not compare
    // equal.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
    write_bytes(path("fw.bin"), image);
    RecordingKeys* keys = record_keys({});
    EXPECT_EQ(run({path("fw.bin"), "/L:400"}), EXIT_OK);
    EXPECT_EQ(keys->asked(), 0u);
    EXPECT_EQ(read_bytes(config_file()).size(), static_cast<size_t>(CONFIG_FILE_BYTES));
    EXPECT_TRUE(screen_blank()) << screen_dump();

    Bytes memory(2 * BLOCK_BYTES);
    // The board keeps its memory after the run has ended, so the loaded image can be read back
    // directly.
    block_read(memory.data(), 0, 0);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), memory.begin() + 0x400));
}

TEST_F(Startup, BatchAddressAtTheMemorySizeIsOutOfRange) {
    write_bytes(path("fw.bin"), Bytes(16, 0x55));
    // The one key closes the error box; without /R the run then ends instead of opening the main
    // screen.
    RecordingKeys* keys = record_keys({KEY_ENTER});
    EXPECT_EQ(run({path("fw.bin"), "/L:800"}), EXIT_BATCH_FAILED);
    ASSERT_EQ(keys->asked(), 1u);
    EXPECT_TRUE(keys->contains(0, "Load address out of range."));
    EXPECT_EQ(read_bytes(config_file()).size(), static_cast<size_t>(CONFIG_FILE_BYTES));
}

TEST_F(Startup, BatchFailureInConsoleModeIsReportedOnStandardError) {
    write_bytes(path("fw.bin"), Bytes(16, 0x55));
    record_keys({});
    reporter_set(stderr_reporter());
    ::testing::internal::CaptureStderr();
    // The address just below the limit has to pass, which shows that the failure of the next run
    // comes from 800h itself and not from the console reporter.
    const int status = run({path("fw.bin"), "/L:7FF"});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, EXIT_OK) << err;
    ::testing::internal::CaptureStderr();
    const int out_of_range = run({path("fw.bin"), "/L:800"});
    const std::string err2 = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out_of_range, EXIT_BATCH_FAILED);
    EXPECT_NE(err2.find("Load address out of range."), std::string::npos) << err2;
}

TEST_F(Startup, ConsoleBatchWithoutItsUnitEndsAsFailed) {
    configure_missing_unit();
    write_bytes(path("fw.bin"), Bytes(16, 0x55));
    // With the standard error reporter the question cannot be answered, so the run must report the
    // absent unit and fail without asking for a key.
    record_keys({});
    reporter_set(stderr_reporter());
    ::testing::internal::CaptureStderr();
    const int status = run({path("fw.bin")});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, EXIT_BATCH_FAILED);
    EXPECT_NE(err.find("Talox System NOT detected..."), std::string::npos) << err;
}

TEST_F(Startup, QuitSignalEndsAConsoleBatchThroughTheShutdownSequence) {
    write_bytes(path("fw.bin"), Bytes(3 * BLOCK_BYTES, 0x55));
    record_keys({});
    reporter_set(stderr_reporter());
    // The handlers must be in place before the raise, or SIGTERM would end the test process.
    // Raised this early, the signal is already waiting when the run starts.
    signals_install();
    std::raise(SIGTERM);
    // Changed only where Left is caught, so a run that returned normally instead of taking the
    // quit path leaves -1 and fails the check.
    int status = -1;
    ::testing::internal::CaptureStderr();
    try {
        run({path("fw.bin")});
    } catch (const Left& left) {
        status = left.status;
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The default actions are put back so that the program's handlers do not stay installed for
    // later tests in this process.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
    EXPECT_EQ(status, EXIT_BATCH_FAILED);
    EXPECT_NE(err.find("Stopped by SIGTERM.\n"), std::string::npos) << err;
    EXPECT_EQ(read_bytes(config_file()).size(), static_cast<size_t>(CONFIG_FILE_BYTES));
}

TEST_F(Startup, QuitSignalRunsTheShutdownSequence) {
    settings_defaults();
    // A size other than the default, so that a quit path which wrote default settings instead of
    // the stored ones would show up in the file comparison.
    memory_kb = 64;
    slot_config[0] = SLOT_WRITE_PROTECT | 5;  // the slot byte for 64 KB
    ASSERT_EQ(settings_write(config_file()), 1);
    const Bytes written = read_bytes(config_file());
    settings_defaults();

    signals_install();
    RecordingKeys* keys = record_keys({});
    std::raise(SIGTERM);
    int status = -1;
    try {
        run({});
    } catch (const Left& left) {
        status = left.status;
    }
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
    // An interactive run stopped by the signal counts as a proper end, while the batch above
    // reports failure because its load was cut short.
    EXPECT_EQ(status, EXIT_OK);
    EXPECT_EQ(keys->asked(), 0u);
    EXPECT_EQ(read_bytes(config_file()), written);
    EXPECT_TRUE(screen_blank()) << screen_dump();
}

// A base tried in I/O Addresses is not the user's until the table is accepted:
// a quit signal while it is refused leaves the stored table as it was.
TEST_F(Startup, QuitSignalDuringATriedBaseKeepsTheStoredTable) {
    configure_missing_unit();
    const Bytes written = read_bytes(config_file());
    signals_install();
    // OK to the question, 310h for unit 0 (where no board answers), OK.
    RecordingKeys* keys = record_keys({KEY_ENTER, key_char('0'), KEY_HOME, KEY_DOWN, KEY_ENTER, key_alt('O')});
    keys->on_ask = [](size_t i) {
        // Key 5 is the Alt+O that would accept the table. The hook runs before that key is handed
        // over, so the signal arrives with 310h entered but not yet accepted.
        if (i == 5) std::raise(SIGTERM);
    };
    int status = -1;
    try {
        run({});
    } catch (const Left& left) {
        status = left.status;
    }
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
    EXPECT_EQ(status, EXIT_OK);
    // Six keys and no more: once the signal is in, the question about the unit must not come up
    // again.
    EXPECT_EQ(keys->asked(), 6u);
    EXPECT_EQ(read_bytes(config_file()), written);
}

TEST_F(Startup, SettingsFileThatCannotBeReadIsReportedOnceAndLeftAlone) {
    // A FIFO: reading it would block, and the run must not replace it.
    ASSERT_TRUE(std::filesystem::remove(config_file()));
    ASSERT_EQ(mkfifo(config_file().c_str(), 0600), 0);
    write_bytes(path("fw.bin"), Bytes(16, 0x55));
    record_keys({});
    reporter_set(stderr_reporter());
    ::testing::internal::CaptureStderr();
    const int status = run({path("fw.bin")});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, EXIT_OK) << err;
    const std::string said = "Settings file not used (left as it is):";
    ASSERT_NE(err.find(said), std::string::npos) << err;
    // The second search starts one character after the first hit, so finding nothing means the
    // message was printed once.
    EXPECT_EQ(err.find(said, err.find(said) + 1), std::string::npos) << "told once: " << err;
    EXPECT_NE(err.find(config_file()), std::string::npos) << err;
    EXPECT_TRUE(std::filesystem::is_fifo(config_file()));
}

// TALOX_INF a link loop, or (as root) a user's link aimed at root's file:
// the run says so at its end and leaves both as they are.
TEST_F(Startup, SettingsThatCannotBeWrittenAreReportedAtTheEnd) {
    const bool root = geteuid() == 0;
    // Root needs some other user to own the link, and takes 65534; anyone else uses their own id,
    // for which the ownership calls below change nothing.
    const uid_t user = root ? 65534 : geteuid();
    write_bytes(path("fw.bin"), Bytes(16, 0x55));
    write_bytes(path("shadow"), Bytes(10, 0x11));
    std::filesystem::create_directory(path("home"));
    ASSERT_EQ(chown(path("home").c_str(), user, user), 0);
    struct Case {
        std::string link, to;
        bool refused;
        std::string reason;
    };
    // The first link points to itself, which fails with ELOOP for any user. The second is refused
    // only under root, where the link's owner differs from the user running the program.
    const Case cases[] = {
        {config_file(), config_file(), true, std::strerror(ELOOP)},
        {path("home/talox.inf"), path("shadow"), root, "link owned by another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // Creating a symlink fails when the name is taken, so a settings file left there has to go
        // first.
        std::filesystem::remove(c.link);
        std::filesystem::create_symlink(c.to, c.link);
        if (c.link != config_file()) {
            // lchown changes the link itself; chown would follow it and change the owner of the
            // target.
            ASSERT_EQ(lchown(c.link.c_str(), user, user), 0);
        }
        setenv("TALOX_INF", c.link.c_str(), 1);
        record_keys({});
        reporter_set(stderr_reporter());
        ::testing::internal::CaptureStderr();
        const int status = run({path("fw.bin")});
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, EXIT_OK) << err;
        EXPECT_TRUE(std::filesystem::is_symlink(c.link));
        const std::string said = "talox: Unable to write:\ntalox: " + c.link + ": " + c.reason + "\n";
        // Compares presence with expectation, so the message must appear when the write is refused
        // and must be absent when it goes through.
        EXPECT_EQ(err.find(said) != std::string::npos, c.refused) << err;
    }
    setenv("TALOX_INF", config_file().c_str(), 1);
    if (root) {
        // Under root the target keeps its ten bytes; otherwise the write follows the user's own
        // link and leaves a full settings file in its place.
        EXPECT_EQ(read_bytes(path("shadow")), Bytes(10, 0x11));
    } else {
        EXPECT_EQ(read_bytes(path("shadow")).size(), static_cast<size_t>(CONFIG_FILE_BYTES)) << "through the own link";
    }
}

TEST_F(Startup, UnreadableSettingsFileSurvivesTheRun) {
    write_bytes(config_file(), Bytes(CONFIG_FILE_BYTES, 0));
    ASSERT_EQ(chmod(config_file().c_str(), 0), 0);
    write_bytes(path("fw.bin"), Bytes(16, 0x55));
    // Root can read a file whatever its mode, so the run has to drop its privileges for the mode
    // of 0 to have an effect.
    run_unprivileged(dir(), [&] {
        RecordingKeys* keys = record_keys({KEY_ENTER});
        EXPECT_EQ(run({path("fw.bin")}), EXIT_OK);
        ASSERT_GE(keys->asked(), 1u);
        EXPECT_TRUE(keys->contains(0, "Settings file not used"));
    });
    // Makes the file readable again for the comparison; the run itself must have left its contents
    // alone.
    ASSERT_EQ(chmod(config_file().c_str(), 0600), 0);
    EXPECT_EQ(read_bytes(config_file()), Bytes(CONFIG_FILE_BYTES, 0));
}

// The mouse setting is bit 0 of the first word; the file keeps its size and the word's other bits.
TEST_F(Startup, TheMouseIsTakenInAnInteractiveRunUnlessTurnedOff) {
    // Stored low byte first, 1234h gives 34 in byte 0 and 12 in byte 1. Bit 0 is clear, which
    // means the mouse is on; turning it off makes byte 0 35h.
    reserved_a = 0x1234;
    ASSERT_EQ(settings_write(config_file()), 1);
    // The cases build on each other through the settings file: --mouse=off is stored, so the empty
    // line after it still runs without the mouse. --no-mouse holds for its own run and leaves the
    // bit alone, and it wins over --mouse=on, which is stored all the same.
    const struct {
        std::vector<std::string> args;
        bool mouse;
        uint8_t stored_low_byte;
    } cases[] = {
        {{}, true, 0x34},
        {{"--no-mouse"}, false, 0x34},
        {{"--mouse=off"}, false, 0x35},
        {{}, false, 0x35},
        {{"--no-mouse", "--mouse=on"}, false, 0x34},
        {{"--mouse=on"}, true, 0x34},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Puts the globals back so that a setting kept from the case before must have come through
        // the file.
        settings_defaults();
        set_monochrome(false);
        record_keys({key_alt_f(4), KEY_ENTER});
        EXPECT_EQ(run(c.args), EXIT_OK);
        auto* shown = dynamic_cast<HeadlessDisplay*>(display_get());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->mouse_reporting(), c.mouse);
        const Bytes file = read_bytes(config_file());
        ASSERT_EQ(file.size(), static_cast<size_t>(CONFIG_FILE_BYTES));
        EXPECT_EQ(file[0], c.stored_low_byte);
        EXPECT_EQ(file[1], 0x12);
    }
}

// The stored setting leaves the mouse on here, so the absence of mouse reporting comes from the
// run being a batch.
TEST_F(Startup, ABatchRunLeavesTheMouseToTheTerminal) {
    set_monochrome(false);
    write_bytes(path("fw.bin"), {1, 2, 3});
    record_keys({});
    EXPECT_EQ(run({path("fw.bin")}), EXIT_OK);
    auto* shown = dynamic_cast<HeadlessDisplay*>(display_get());
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->mouse_reporting());
}

}  // namespace
