/*
 * Drives environment_dialog with scripted keys and checks its result, the global settings and the
 * copy of them handed to the hardware. The result is 0 when nothing is applied, 4 when the address
 * scope changed, 2 when only the byte swap calls for a reload and 3 for other accepted input.
 * External applies the dialog's values too, closes the window and then calls the entry in
 * command_dialogs, which the fixture saves and restores.
 */
#include "shell/environment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/keys.h"
#include "report/report.h"
#include "shell/commands.h"
#include "shell/shell_fixture.h"
#include "state/settings.h"

namespace {

class Environment : public TaloxTest {
protected:
    void SetUp() override {
        TaloxTest::SetUp();
        saved_dialogs_ = command_dialogs;
    }
    void TearDown() override {
        command_dialogs = saved_dialogs_;
        TaloxTest::TearDown();
    }
    CommandDialogs saved_dialogs_;
};

// The initialisers are the values settings_defaults is expected to leave; the cases describe their
// outcome as changes to them.
struct Settings {
    int16_t rom_range_only = 1;
    int16_t display_swap = 0;
    int16_t show_all_chars = 0;
    int8_t reset_mode = -1;
    int16_t reset_hold_ms = 1;
    bool operator==(const Settings&) const = default;
};

// The values are listed in the member order of Settings, here and in handed, so a new member has
// to be added at the same place in all three.
Settings current() { return {rom_range_only, display_swap, show_all_chars, reset_mode, reset_hold_ms}; }

// What the hardware was handed, in the same terms (it has no use for show_all_chars).
Settings handed() {
    const BenchSetup& b = bench_setup();
    return {b.rom_range_only, b.display_swap, show_all_chars, b.reset_mode, b.reset_hold_ms};
}

// The script is taken by value and extended: keys that reach a field, then the text one key per
// character, then the keys that leave it.
std::vector<KeyCode> typed(std::vector<KeyCode> keys, const std::string& text, std::vector<KeyCode> after) {
    for (char c : text) keys.push_back(key_char(static_cast<uint8_t>(c)));
    keys.insert(keys.end(), after.begin(), after.end());
    return keys;
}

struct ResultCase {
    const char* name;
    std::vector<KeyCode> keys;
    int16_t result;
    Settings after;
};

TEST_F(Environment, ResultsTellWhatWasApplied) {
    const Settings defaults;
    // Works on a copy of the defaults, so no case sees the change of another.
    auto with = [&](auto change) {
        Settings s = defaults;
        change(s);
        return s;
    };
    const ResultCase cases[] = {
        {"OK without changes", {KEY_ENTER}, 3, defaults},
        {"Escape after changes", {key_alt('S'), key_alt('R'), key_alt('L'), KEY_ESC}, 0, defaults},
        {"Cancel after changes", {key_alt('S'), key_alt('P'), key_alt('C')}, 0, defaults},
        {"swap", {key_alt('S'), key_alt('O')}, 2, with([](Settings& s) { s.display_swap = 1; })},
        {"scope", {key_alt('R'), key_alt('O')}, 4, with([](Settings& s) { s.rom_range_only = 0; })},
        {"swap and scope", {key_alt('S'), key_alt('R'), key_alt('O')}, 4, with([](Settings& s) {
             // With both changed the result is the scope's 4, not the swap's 2.
             s.display_swap = 1;
             s.rom_range_only = 0;
         })},
        {"all characters", {key_alt('P'), key_alt('O')}, 3, with([](Settings& s) { s.show_all_chars = 1; })},
        {"reset LOW", {key_alt('L'), key_alt('O')}, 3, with([](Settings& s) { s.reset_mode = 0; })},
        {"reset HIGH", {key_alt('H'), key_alt('O')}, 3, with([](Settings& s) { s.reset_mode = 1; })},
        {"reset HIGH then None", {key_alt('H'), key_alt('N'), key_alt('O')}, 3, defaults},
        {"hold typed, Enter in the field", typed({key_alt('A')}, "250", {KEY_ENTER}), 3,
         with([](Settings& s) { s.reset_hold_ms = 250; })},
        {"empty hold field", {key_alt('A'), KEY_BACKSPACE, KEY_ENTER}, 3, with([](Settings& s) {
             // An emptied field counts as 0 and does not fall back to the earlier 1.
             s.reset_hold_ms = 0;
         })},
        {"letters refused", typed({key_alt('A')}, "1x2", {KEY_ENTER}), 3,
         with([](Settings& s) { s.reset_hold_ms = 12; })},
        {"four digits at most", typed({key_alt('A')}, "98765", {KEY_ENTER}), 3,
         with([](Settings& s) { s.reset_hold_ms = 9876; })},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.name);
        settings_defaults();
        // The hardware gets the defaults as well; otherwise handed() would still show the case
        // before when the dialog is cancelled.
        bench_configure(bench_setup_from_settings());
        RecordingKeys* keys = record_keys(c.keys);
        EXPECT_EQ(environment_dialog(0), c.result);
        EXPECT_EQ(keys->left(), 0u);
        EXPECT_EQ(current(), c.after);
        EXPECT_EQ(handed(), c.after) << "the hardware has the settings before its next use";
    }
}

// view_all_chars is passed to the dialog as an argument, while the other three are set as globals
// before it opens.
struct OpeningCase {
    int8_t reset_mode;
    int16_t rom_range_only;
    int16_t display_swap;
    int16_t view_all_chars;
    std::vector<std::string> shown;
};

TEST_F(Environment, OpensWithTheCurrentStates) {
    const OpeningCase cases[] = {
        {-1,
         1,
         0,
         0,
         {"(\x07) None", "( ) LOW on Host Access", "[X] ROM Addressable Range Only", "[X] Printing Characters Only",
          "[ ] Swap Adjacent Bytes"}},
        {0,
         0,
         1,
         1,
         {"(\x07) LOW on Host Access", "( ) None", "[ ] ROM Addressable Range Only", "[ ] Printing Characters Only",
          "[X] Swap Adjacent Bytes"}},
        {1, 1, 0, 0, {"(\x07) HIGH on Host Access", "( ) None"}},
    };
    for (const OpeningCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.reset_mode));
        reset_mode = c.reset_mode;
        rom_range_only = c.rom_range_only;
        display_swap = c.display_swap;
        RecordingKeys* keys = record_keys({KEY_ESC});
        // The box reads the other way round from the argument: 0 shows Printing Characters Only
        // ticked and 1 shows it empty.
        EXPECT_EQ(environment_dialog(c.view_all_chars), 0);
        // Screen 0 is the one recorded when the first key was asked for, before Escape.
        for (const std::string& text : c.shown) EXPECT_TRUE(keys->contains(0, text)) << text;
        EXPECT_EQ(reset_mode, c.reset_mode) << "Escape changes nothing";
    }
}

TEST_F(Environment, Layout) {
    reset_hold_ms = 15;
    RecordingKeys* keys = record_keys({KEY_ESC});
    environment_dialog(0);
    // The 39 x 19 window centred on 80 x 25 has its corner at column 21, row 4.
    const struct {
        int column, row;
        const char* text;
    } cells[] = {
        {21 + 3, 4 + 14, "Hold Reset Before Access: "},
        {21 + 29, 4 + 14, "15"},
        {21 + 34, 4 + 14, "ms"},
        {21 + 3, 4 + 2, "Display"},
        {21 + 3, 4 + 6, "Before Displaying"},
        {21 + 3, 4 + 9, "Set Reset Line"},
        {21 + 16, 4 + 16, "   OK   "},
        {21 + 27, 4 + 16, " Cancel "},
        {21 + 3, 4 + 16, " External "},
    };
    for (const auto& c : cells) {
        const std::string text = c.text;
        // Columns count from 1 and substr from 0.
        EXPECT_EQ(keys->row(0, c.row).substr(static_cast<size_t>(c.column - 1), text.size()), text);
    }
    EXPECT_NE(keys->row(0, 4).find(" Environment "), std::string::npos);
}

int external_calls = 0;
// Returns nothing, so the Environment dialog cannot learn of the cancel and its own values stand.
void external_cancelled() { ++external_calls; }

TEST_F(Environment, ExternalAppliesTheDialogsValuesEvenWhenItWasCancelled) {
    command_dialogs.external_setup_dialog = external_cancelled;
    external_calls = 0;
    RecordingKeys* keys = record_keys({key_alt('S'), key_alt('X')});
    EXPECT_EQ(environment_dialog(0), 2);
    EXPECT_EQ(external_calls, 1);
    EXPECT_EQ(display_swap, 1);
    EXPECT_EQ(keys->left(), 0u);
}

void external_says_so() { message_box("External Setup.", nullptr, BUTTONS_OK); }

TEST_F(Environment, ExternalRunsAfterTheEnvironmentClosesAndApplies) {
    command_dialogs.external_setup_dialog = external_says_so;
    // The third key answers the message box of the external dialog, so screen 2 shows what lies
    // under that box once the Environment window has gone.
    RecordingKeys* keys = record_keys({key_alt('R'), key_alt('X'), KEY_ENTER});
    EXPECT_EQ(environment_dialog(0), 4);
    // An assertion, because the checks below read screen 2, which exists only if three keys were
    // asked for.
    ASSERT_EQ(keys->asked(), 3u);
    EXPECT_TRUE(keys->contains(2, "External Setup."));
    EXPECT_FALSE(keys->contains(2, " Environment ")) << "the Environment window is closed first";
    EXPECT_EQ(rom_range_only, 0);
}

}  // namespace
