/*
 * Runs the main screen over a simulated unit. Tests queue keys, clicks and pauses, main_screen_run
 * takes them until Alt+F4 quits, and the checks read recorded screens, global settings, the
 * simulated card and the unit's registers. An on_ask callback samples state just before a key is
 * handed over, so index i shows the effect of keys 0 to i - 1. With memory_modified set, Alt+F4
 * first asks about saving, and such scripts end in Alt+N. Later tests count the bell that signals
 * heap left by a command and check the layout after resizes.
 */
#include "shell/main_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/file_dialog.h"
#include "dialogs/search_dialogs.h"
#include "dialogs/view_edit.h"
#include "hardware/hardware_fixture.h"
#include "hardware/memory.h"
#include "platform/keys/keys.h"
#include "platform/sim/sim_bench.h"
#include "platform/system/file.h"
#include "shell/commands.h"
#include "shell/environment.h"
#include "shell/shell_fixture.h"
#include "shell/status.h"
#include "state/settings.h"
#include "state/work_block.h"

namespace {

// The dialogs the commands run, replaced by ones that answer as a test says.
struct FakeDialogs {
    // The fakes are static functions without an object, so their answers and counts are static too
    // and last from test to test. install resets all four and has to run before the command a test
    // wants to count.
    static inline CommandResult save_result = CommandResult::Nothing;
    static inline CommandResult replace_result = CommandResult::Nothing;
    static inline int save_calls = 0;
    static inline int replace_calls = 0;

    static CommandResult save() {
        ++save_calls;
        return save_result;
    }
    static CommandResult replace() {
        ++replace_calls;
        // The name is written whatever the result, so a test can see that the title takes it after
        // a finished load and not after an aborted one.
        std::snprintf(title_text, sizeof title_text, " FW.HEX");
        return replace_result;
    }
    static void install(CommandResult save_answer, CommandResult replace_answer) {
        save_result = save_answer;
        replace_result = replace_answer;
        save_calls = replace_calls = 0;
        // The two save entries share one fake, New and Load the other. The counts tell that a
        // dialog ran; which one follows from the key script.
        command_dialogs.save_setup_dialog = save;
        command_dialogs.save_range = save;
        command_dialogs.new_setup_dialog = replace;
        command_dialogs.load_setup_dialog = replace;
    }
};

class MainScreen : public HardwareTest {
protected:
    void SetUp() override {
        HardwareTest::SetUp();
        saved_dialogs_ = command_dialogs;
        bring_up();
        scope_set(memory_kb);
        ASSERT_TRUE(main_screen_open());
    }
    void TearDown() override {
        // The screen is closed while the hardware it was opened over is still up.
        main_screen_close();
        command_dialogs = saved_dialogs_;
        HardwareTest::TearDown();
    }

    // Inputs of the bench, as talox-sim would set them while Talox runs.
    void set_inputs(bool gbit_high, bool user_on) {
        SimBench bench;
        std::string error;
        // The bench is loaded first and saved whole, so only the two inputs change. The program
        // sees them at its next tick, not at once.
        ASSERT_TRUE(sim_bench_load(bench_dir(), bench, error)) << error;
        bench.gbit_high = gbit_high;
        bench.user_on = user_on;
        ASSERT_TRUE(sim_bench_save(bench_dir(), bench, error)) << error;
    }

    // Lets one tick of the virtual clock pass while the program waits for a key.
    void one_tick() {
        // The pause is queued ahead of the key: key_read has to wait through 55 ms, one tick of
        // the clock, before Escape ends the wait. Without the key the read would have nothing to
        // return.
        pause(55);
        keys({KEY_ESC});
        key_read();
    }

    // Four columns hold the longest texts, \"high\" and \"LOCK\"; \"low \" is padded, so a
    // remainder of the longer word would show.
    std::string in_gbit() const { return screen_text(72, 22, 4); }
    std::string in_user() const { return screen_text(72, 23, 3); }
    std::string title() const { return screen_text(1); }

    CommandDialogs saved_dialogs_;
};

TEST_F(MainScreen, OpensWithTheMenuBarFocusedOnFile) {
    EXPECT_NE(screen_text(1).find(" Talox "), std::string::npos) << screen_dump();
    // The menu bar is the last control of the window, hence the count less one.
    EXPECT_EQ(main_window->focus_index, main_window->control_count() - 1);
    EXPECT_EQ(main_menu->current_menu, MENU_FILE);
    EXPECT_EQ(main_menu->focused, 1);
}

TEST_F(MainScreen, EnterOpensFileAndQuitEndsTheLoop) {
    // The first Enter pulls the File list down, End goes to its last item, Quit, and the second
    // Enter chooses it.
    RecordingKeys* keys = record_keys({KEY_ENTER, KEY_END, KEY_ENTER});
    main_screen_run();
    EXPECT_EQ(keys->left(), 0u);
    EXPECT_TRUE(keys->contains(1, "Quit     Alt+F4"));
}

TEST_F(MainScreen, VerifyItemsToggleAndSpaceKeepsTheListOpen) {
    ASSERT_EQ(verify_load, 1);
    RecordingKeys* keys =
        record_keys({key_alt('O'), KEY_ENTER, KEY_DOWN, KEY_SPACE, KEY_DOWN, KEY_ENTER, key_alt_f(4)});
    std::vector<int16_t> focus;
    // Entry 4 is sampled just after Space, with the list still open, and entry 6 just after the
    // Enter that closes it.
    keys->on_ask = [&](size_t) { focus.push_back(window_focused_control(main_window.get())); };
    main_screen_run();
    EXPECT_EQ(keys->left(), 0u);
    EXPECT_EQ(verify_load, 0);
    EXPECT_EQ(verify_save, 0);
    EXPECT_FALSE(verify_flag_get());
    EXPECT_TRUE(keys->contains(4, "Verify Load    off")) << "the list stays open after Space";
    EXPECT_TRUE(keys->contains(4, "Verify Save     on"));
    EXPECT_FALSE(keys->contains(6, "Verify Save")) << "Enter closes the list";
    EXPECT_EQ(focus.at(4), CONTROL_MENU);
    EXPECT_EQ(focus.at(6), CONTROL_VIEW) << "a command leaves the focus on the view";
}

TEST_F(MainScreen, TabVisitsTheViewTheTogglesAndTheMenuBar) {
    struct Case {
        const char* name;
        KeyCode key;
        std::vector<int16_t> order;
    };
    const Case cases[] = {
        {"Tab", KEY_TAB, {CONTROL_VIEW, CONTROL_OUT_RESET, CONTROL_OUT_GBIT, CONTROL_OUT_USER, CONTROL_MENU}},
        {"Shift+Tab",
         KEY_SHIFT_TAB,
         {CONTROL_OUT_USER, CONTROL_OUT_GBIT, CONTROL_OUT_RESET, CONTROL_VIEW, CONTROL_MENU}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One press for each control in the order, so the last press has to come back to the menu
        // bar.
        std::vector<KeyCode> script(c.order.size(), c.key);
        script.push_back(key_alt_f(4));
        RecordingKeys* keys = record_keys(script);
        std::vector<int16_t> focus;
        keys->on_ask = [&](size_t i) {
            // Index 0 comes before the first press and is left out.
            if (i > 0) focus.push_back(window_focused_control(main_window.get()));
        };
        main_screen_run();
        EXPECT_EQ(focus, c.order);
        // Both orders are counted from the menu bar, so the focus is put back there for the next
        // case, the old control giving it up first.
        window_unfocus_control(main_window.get(), window_focused_control(main_window.get()));
        window_focus_control(main_window.get(), CONTROL_MENU);
    }
}

TEST_F(MainScreen, EscapeInTheMenuBarGivesTheFocusToTheView) {
    RecordingKeys* keys = record_keys({KEY_ENTER, KEY_ESC, key_alt_f(4)});
    int16_t focused = -1;
    // Overwritten at each key, so what remains is the focus when Alt+F4 was asked for, after
    // Escape.
    keys->on_ask = [&](size_t) { focused = window_focused_control(main_window.get()); };
    main_screen_run();
    EXPECT_EQ(focused, CONTROL_VIEW);
    EXPECT_FALSE(keys->contains(2, "DOS Shell")) << "the list is closed";
}

// Screen cells (1-based) with the attribute they have in colour and in monochrome.
struct Painted {
    int column;
    int row;
    const char* text;
    uint8_t colour;
    uint8_t mono;
};

// A text is checked character by character for its attribute. The entries of one space pin down
// where a panel begins and ends: the Out: panel covers columns 34 to 59, and column 60 already has
// the window's colour.
constexpr Painted LAYOUT[] = {
    {6, 22, "Size:", 0x38, 0x07},
    {5, 23, "Width:", 0x38, 0x07},
    {30, 22, "Out:", 0x38, 0x07},
    {62, 22, "In:", 0x38, 0x07},
    {66, 22, "GBit:", 0x38, 0x07},
    {66, 23, "User:", 0x38, 0x07},
    {12, 22, "2 Kbyte (x1)", 0x7F, 0x07},
    {12, 23, "8 Bit", 0x7F, 0x07},
    {47, 22, "\xB3", 0x31, 0x07},
    {47, 23, "\xB3", 0x31, 0x07},
    {34, 22, " ", 0x31, 0x07},  // first cell of the Out: panel
    {59, 23, " ", 0x31, 0x07},  // its last cell
    {60, 22, " ", 0x7E, 0x0F},  // the window body beside it
    {65, 22, " ", 0x31, 0x07},  // the In: panel
    {77, 23, " ", 0x31, 0x07},
    {72, 22, "high", 0x3F, 0x07},
    {72, 23, "off", 0x3F, 0x07},
};

TEST_F(MainScreen, LayoutAndAttributesInColourAndMonochrome) {
    for (bool mono : {false, true}) {
        SCOPED_TRACE(mono ? "monochrome" : "colour");
        // The screen is closed before the switch and opened after it, so that all of it is drawn
        // with the attributes of the new mode.
        main_screen_close();
        set_monochrome(mono);
        ASSERT_TRUE(main_screen_open());
        // The tick fills in the input values, which the last two entries of the layout expect.
        one_tick();
        for (const Painted& p : LAYOUT) {
            const std::string text = p.text;
            EXPECT_EQ(screen_text(p.column, p.row, static_cast<int>(text.size())), text)
                << p.column << "," << p.row << "\n"
                << screen_dump();
            for (size_t i = 0; i < text.size(); ++i)
                EXPECT_EQ(screen_attr(p.column + static_cast<int>(i), p.row), mono ? p.mono : p.colour)
                    << text << " at " << p.column + static_cast<int>(i) << "," << p.row;
        }
        EXPECT_EQ(screen_text(35, 22, 11), "Reset: high");
        EXPECT_EQ(screen_text(49, 22, 10), "GBit: high");
        EXPECT_EQ(screen_text(49, 23, 10), "User: high");
        EXPECT_EQ(screen_text(4, 4, 9), "View/Edit");
        EXPECT_NE(title().find("\xBB"), std::string::npos) << "frame style 3";
        EXPECT_NE(title().find(" Talox "), std::string::npos);
    }
}

struct StatusCase {
    uint16_t kb;
    uint16_t units;
    uint8_t width;
    const char* size;
    const char* width_text;
};

TEST_F(MainScreen, StatusShowsTheSizePerUnitAndTheWidth) {
    constexpr StatusCase cases[] = {
        {2, 1, 8, "2 Kbyte (x1)     ", "8 Bit      "},
        {1024, 2, 16, "512 Kbyte (x2)   ", "16 Bit     "},
        {32768, 4, 8, "8192 Kbyte (x4)  ", "8 Bit      "},
    };
    for (const StatusCase& c : cases) {
        // memory_kb is the total over the units, and the panel shows the share of one: 1024 over 2
        // units reads 512 Kbyte (x2), 32768 over 4 reads 8192 Kbyte (x4). The trailing spaces in
        // the expected texts prove that a shorter text wipes a longer one.
        memory_kb = c.kb;
        unit_count = c.units;
        data_width = c.width;
        status_refresh();
        EXPECT_EQ(screen_text(12, 22, 17), c.size);
        EXPECT_EQ(screen_text(12, 23, 11), c.width_text);
    }
}

// The units' I/O addresses changed: two units now share the configured memory.
CommandResult two_units_configured() {
    unit_count = 2;
    return CommandResult::Done;
}

TEST_F(MainScreen, StatusShowsTheSizeTheNewUnitsMeanAfterIoPort) {
    memory_kb = 2048;
    unit_count = 1;
    status_refresh();
    ASSERT_EQ(screen_text(12, 22, 17), "2048 Kbyte (x1)  ");
    command_dialogs.io_addresses_dialog = two_units_configured;
    // The fake dialog only raises unit_count, so the total stays 2048 and the share shown must
    // fall to 2048 / 2 = 1024. No test code refreshes the panel after this; the command has to do
    // it.
    record_keys({key_alt('O'), key_char('I'), key_alt_f(4)});
    main_screen_run();
    EXPECT_EQ(screen_text(12, 22, 17), "1024 Kbyte (x2)  ");
}

TEST_F(MainScreen, InPanelFollowsTheBenchWithinATick) {
    one_tick();
    EXPECT_EQ(in_gbit(), "high");
    EXPECT_EQ(in_user(), "off");
    // Changing the bench does not redraw anything by itself; the panel may show the old values
    // until the tick below.
    set_inputs(false, true);
    one_tick();
    EXPECT_EQ(in_gbit(), "low ");
    EXPECT_EQ(in_user(), "on ");
    set_inputs(true, false);
    one_tick();
    EXPECT_EQ(in_gbit(), "high");
    EXPECT_EQ(in_user(), "off");
}

TEST_F(MainScreen, TickStaysIdleWhileACommandRuns) {
    one_tick();
    set_inputs(false, true);
    // While this flag is set the tick leaves the panel alone, so the low input stays unseen. It
    // shows up at the first tick after the flag is cleared.
    command_busy = 1;
    one_tick();
    EXPECT_EQ(in_gbit(), "high");
    command_busy = 0;
    one_tick();
    EXPECT_EQ(in_gbit(), "low ");
}

TEST_F(MainScreen, GBitOutLowLocksTheInputFieldAndHighShowsTheInputAgain) {
    set_inputs(false, false);
    one_tick();
    ASSERT_EQ(in_gbit(), "low ");
    keys({key_alt('G')});
    // The pause lies between the toggle and the quit, so that one tick passes inside the running
    // loop and replaces the input value with LOCK.
    pause(55);
    keys({key_alt_f(4)});
    main_screen_run();
    EXPECT_EQ(target_lines().gbit[0], 1);
    EXPECT_EQ(in_gbit(), "LOCK");
    // The input now differs from the line's driven state, which would show if the tick still
    // displayed it. The second Alt+G releases the line and lets the input through again.
    set_inputs(true, false);
    one_tick();
    EXPECT_EQ(in_gbit(), "LOCK") << "the input is not shown while the host drives the line";
    keys({key_alt('G')});
    pause(55);
    keys({key_alt_f(4)});
    main_screen_run();
    EXPECT_EQ(target_lines().gbit[0], 0);
    EXPECT_EQ(in_gbit(), "high");
}

TEST_F(MainScreen, ResetToggleFollowsTheShadowChangedBehindItsBack) {
    one_tick();
    TargetLines lines = target_lines();
    lines.reset[0] = 1;
    // The lines are set without the toggle control, so its label can only follow if the tick
    // compares it with them. A 1 means driven low.
    target_lines_set(lines);
    one_tick();
    EXPECT_EQ(screen_text(35, 22, 11), "Reset: low ");
}

struct ToggleCase {
    const char* name;
    std::vector<KeyCode> keys;
    int16_t reset, gbit, user;
    int16_t focused;
};

TEST_F(MainScreen, OutTogglesDriveTheLinesAndKeepTheFocus) {
    const ToggleCase cases[] = {
        {"Alt+R", {key_alt('R')}, 1, 0, 0, CONTROL_OUT_RESET},
        {"Alt+G", {key_alt('G')}, 0, 1, 0, CONTROL_OUT_GBIT},
        {"Alt+U", {key_alt('U')}, 0, 0, 1, CONTROL_OUT_USER},
        {"Alt+U twice", {key_alt('U'), key_alt('U')}, 0, 0, 0, CONTROL_OUT_USER},
        {"Alt+R then Space", {key_alt('R'), KEY_SPACE}, 0, 0, 0, CONTROL_OUT_RESET},
        {"Alt+G then Enter", {key_alt('G'), KEY_ENTER}, 0, 0, 0, CONTROL_OUT_GBIT},
        {"Tab to Reset, Space", {KEY_TAB, KEY_TAB, KEY_SPACE}, 1, 0, 0, CONTROL_OUT_RESET},
    };
    for (const ToggleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Lines driven by the case before are released first. The screen is then reopened so that
        // the labels start high and the focus starts on the menu bar, from where two Tabs reach
        // Reset.
        set_reset_out(0, 0);
        set_gbit_out(0, 0);
        set_user_out(0, 0);
        main_screen_close();
        ASSERT_TRUE(main_screen_open());
        std::vector<KeyCode> script = c.keys;
        script.push_back(key_alt_f(4));
        RecordingKeys* keys = record_keys(script);
        int16_t focused_at_quit = -1;
        // The callback runs for each key and the last call wins, so this is the focus when Alt+F4
        // is asked for.
        keys->on_ask = [&](size_t) { focused_at_quit = window_focused_control(main_window.get()); };
        main_screen_run();
        EXPECT_EQ(target_lines().reset[0], c.reset);
        EXPECT_EQ(target_lines().gbit[0], c.gbit);
        EXPECT_EQ(target_lines().user[0], c.user);
        // The same state is checked in three places: the shadow in target_lines, the control
        // register of the unit at 300h, and the label on the screen.
        const uint8_t control = regs(0x300).control;
        EXPECT_EQ((control & CTRL_RESET_LOW) != 0, c.reset == 1);
        EXPECT_EQ((control & CTRL_GBIT_LOW) != 0, c.gbit == 1);
        EXPECT_EQ((control & CTRL_USER_LOW) != 0, c.user == 1);
        EXPECT_EQ(screen_text(35, 22, 11), c.reset ? "Reset: low " : "Reset: high");
        EXPECT_EQ(screen_text(49, 22, 10), c.gbit ? "GBit: low " : "GBit: high");
        EXPECT_EQ(screen_text(49, 23, 10), c.user ? "User: low " : "User: high");
        EXPECT_EQ(focused_at_quit, c.focused);
    }
}

// Letters typed or pasted into the view are data or nothing: none acts as the
// hot key of a line toggle or a menu. Only the Alt forms do.
TEST_F(MainScreen, LettersInTheViewNeverDriveTheLinesNorOpenMenus) {
    struct Case {
        const char* name;
        int16_t side;  // 0 hex, 1 characters
        // Hexadecimal digits fill nibbles in turn and other characters are skipped. For \"cafe
        // user\" the digits are c, a, f, e and the e of user, giving CAh, FEh and the high nibble
        // of E0h.
        std::string typed;
        std::vector<uint8_t> want;  // bytes 0 to 3
    };
    const Case cases[] = {
        // The e of "user" is a hex digit: it is data like the others.
        {"a paste on the hex side", 0, "cafe user", {0xCA, 0xFE, 0xE0, 0x00}},
        {"hot-key letters that are no digits", 0, "rgusoxz", {0x00, 0x00, 0x00, 0x00}},
        {"digits then menu letters", 0, "12s3o4", {0x12, 0x34, 0x00, 0x00}},
        {"the character side", 1, "gfso", {'g', 'f', 's', 'o'}},
    };
    // Only the three line bits are compared; the rest of the control register may change as the
    // card is accessed.
    const uint8_t lines = CTRL_RESET_LOW | CTRL_GBIT_LOW | CTRL_USER_LOW;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        card_fill(0x300, 0, 0, {0, 0, 0, 0});
        // The view works on its loaded pages, so after the card is cleared behind its back they
        // are read again. Otherwise bytes typed by the case before would still be in them.
        pages_load(view_block);
        memory_modified = 0;
        const uint8_t before = regs(0x300).control & lines;
        std::vector<KeyCode> script{KEY_TAB};  // from the menu bar to the view
        if (c.side == 1) script.push_back(key_f(2));
        for (char ch : c.typed) script.push_back(key_char(static_cast<uint8_t>(ch)));
        script.push_back(KEY_ENTER);
        script.push_back(key_alt_f(4));
        // A case that leaves zeros typed nothing, so memory stays unmodified and Alt+F4 quits
        // without the question.
        const bool edited = c.want != std::vector<uint8_t>(4, 0);
        if (edited) script.push_back(key_alt('N'));  // "Save before quitting?"
        RecordingKeys* keys = record_keys(script);
        std::vector<int16_t> focus;
        keys->on_ask = [&](size_t i) {
            // Index 0 is still on the menu bar, and the last key of an edited case is asked for by
            // the question box, so both are left out. \"12s3o4\" makes a script of 10 keys:
            // indexes 1 to 8 are kept, the 8 entries expected below.
            if (i > 0 && i < script.size() - (edited ? 1 : 0))
                focus.push_back(window_focused_control(main_window.get()));
        };
        main_screen_run();
        EXPECT_EQ(keys->left(), 0u);
        EXPECT_EQ(focus, std::vector<int16_t>(script.size() - (edited ? 2 : 1), CONTROL_VIEW))
            << "the focus stays on the view";
        for (size_t i = 0; i < keys->asked(); ++i) {
            EXPECT_FALSE(keys->contains(i, "Verify Load")) << "a menu opened at key " << i;
            EXPECT_FALSE(keys->contains(i, "Go To")) << "a menu opened at key " << i;
        }
        // The Enter in the script wrote the edits back, so the card itself can be read here.
        EXPECT_EQ(card(0x300, 0, 0, 4), c.want);
        EXPECT_EQ(regs(0x300).control & lines, before) << "the target lines changed";
        EXPECT_EQ(target_lines().reset[0], 0);
        EXPECT_EQ(target_lines().gbit[0], 0);
        EXPECT_EQ(target_lines().user[0], 0);
        // The character case ends on the other side and each case moves the cursor, so it goes
        // back to the first byte's high nibble for the next one.
        edit_side(view) = 0;
        edit_column(view) = 0;
        window_unfocus_control(main_window.get(), window_focused_control(main_window.get()));
        window_focus_control(main_window.get(), CONTROL_MENU);
    }
}

// Alt+R, Alt+G and Alt+U still reach the toggles from the view.
TEST_F(MainScreen, AltFormsInTheViewStillDriveTheLines) {
    // Tab first takes the focus off the menu bar, so Alt+G is pressed while the view has it.
    record_keys({KEY_TAB, key_alt('G'), key_alt_f(4)});
    main_screen_run();
    EXPECT_EQ(target_lines().gbit[0], 1);
    EXPECT_NE(regs(0x300).control & CTRL_GBIT_LOW, 0);
}

TEST_F(MainScreen, HelpShowsTheKeysAndTheScreenComesBack) {
    RecordingKeys* keys = record_keys({key_f(1), KEY_ENTER, key_alt_f(4)});
    main_screen_run();
    ASSERT_EQ(keys->asked(), 3u);
    const int left = 21;  // the 40-column window centred on 80
    // Each entry gives the column of its text inside the window. The rows follow one another from
    // screen row 8, so the order of the entries is part of the check.
    const std::pair<int, const char*> lines[] = {
        {7, "F1 - Help"},
        {7, "F2 - Toggle Hex/Ascii"},
        {7, "F3 - Search Again"},
        {3, "Sht+F2 - Toggle Display Mode"},
        {3, "Alt+F4 - Quit"},
        {7, "F9 - Ins/Rmv Card"},
        {6, "F10 - Refresh View/Edit"},
    };
    for (size_t i = 0; i < std::size(lines); ++i) {
        const std::string text = lines[i].second;
        EXPECT_EQ(keys->row(1, 8 + static_cast<int>(i)).substr(left - 1 + lines[i].first, text.size()), text);
    }
    EXPECT_TRUE(keys->contains(1, " Help "));
    EXPECT_TRUE(keys->contains(1, "   OK   "));
    EXPECT_FALSE(keys->contains(2, " Help "));
    // Whole screens are compared: the one before F1 and the one after the box was closed.
    EXPECT_EQ(keys->screen(2), keys->screen(0)) << "the main screen is back as it was";
}

// Escape in each "File not saved." question: before New and Load it goes on
// like No, before Quit it stays like Cancel.
struct PromptCase {
    const char* name;
    std::vector<KeyCode> keys;
    const char* question;
    int replaced;  // calls of the New or Load dialog
};

TEST_F(MainScreen, EscapeInTheFileNotSavedQuestions) {
    const PromptCase cases[] = {
        {"New", {key_alt('F'), key_char('N'), KEY_ESC, key_alt_f(4), key_alt('N')}, "Save before clearing?", 1},
        {"Load", {key_alt('F'), key_char('L'), KEY_ESC, key_alt_f(4), key_alt('N')}, "Save before loading?", 1},
        {"Quit", {key_alt_f(4), KEY_ESC, key_alt_f(4), key_alt('N')}, "Save before quitting?", 0},
    };
    for (const PromptCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The replacing dialog answers Nothing, so memory stays modified and the closing Alt+F4
        // asks its question again. That is why all three scripts end in Alt+N.
        FakeDialogs::install(CommandResult::Done, CommandResult::Nothing);
        memory_modified = 1;
        RecordingKeys* keys = record_keys(c.keys);
        main_screen_run();
        EXPECT_EQ(keys->left(), 0u) << "Escape before Quit must not end the program";
        // Escape is the third key from the end in each script, and the screen recorded when it is
        // asked for shows the question. For New that is index 5 - 3 = 2, for Quit 4 - 3 = 1.
        const size_t asked_question = c.keys.size() - 3;
        EXPECT_TRUE(keys->contains(asked_question, "File not saved."));
        EXPECT_TRUE(keys->contains(asked_question, c.question));
        EXPECT_EQ(FakeDialogs::replace_calls, c.replaced);
        EXPECT_EQ(FakeDialogs::save_calls, 0) << "Escape never saves";
    }
}

struct QuitCase {
    const char* name;
    int16_t modified;
    std::vector<KeyCode> keys;  // up to the moment the program must have quit
    CommandResult save_result;
    // Whether the program must have ended after the keys above. If not, two more keys are appended
    // to end it.
    bool quits;
    int saves;
};

TEST_F(MainScreen, QuitLeavesOnlyWhenTheWorkIsSavedOrTheUserSaysNo) {
    const QuitCase cases[] = {
        {"nothing to save", 0, {key_alt_f(4)}, CommandResult::Nothing, true, 0},
        {"No", 1, {key_alt_f(4), key_alt('N')}, CommandResult::Nothing, true, 0},
        {"OK and saved", 1, {key_alt_f(4), KEY_ENTER}, CommandResult::Done, true, 1},
        {"OK but the save was cancelled or failed", 1, {key_alt_f(4), KEY_ENTER}, CommandResult::Nothing, false, 1},
        {"Cancel", 1, {key_alt_f(4), key_alt('C')}, CommandResult::Done, false, 0},
        {"Escape", 1, {key_alt_f(4), KEY_ESC}, CommandResult::Done, false, 0},
    };
    for (const QuitCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDialogs::install(c.save_result, CommandResult::Nothing);
        memory_modified = c.modified;
        std::vector<KeyCode> script = c.keys;
        // A program still running answers the next Quit, No.
        if (!c.quits) script.insert(script.end(), {key_alt_f(4), key_alt('N')});
        RecordingKeys* keys = record_keys(script);
        main_screen_run();
        EXPECT_EQ(keys->left(), 0u);
        // A program that quit too early leaves keys over, and one that stayed too long runs out of
        // them, so the script's length tells the two outcomes apart.
        EXPECT_EQ(keys->asked(), script.size()) << (c.quits ? "quit" : "stayed");
        EXPECT_EQ(FakeDialogs::save_calls, c.saves);
    }
}

struct ReplaceCase {
    const char* name;
    char item;
    CommandResult result;
    bool title_names_file;
    int16_t modified;
    uint8_t save_enabled;
    uint8_t save_as_enabled;
};

TEST_F(MainScreen, NewAndLoadResultsSetTheTitleTheSaveItemsAndTheModifiedFlag) {
    const ReplaceCase cases[] = {
        {"New done", 'N', CommandResult::Done, false, 1, 0, 1},
        {"New aborted", 'N', CommandResult::Aborted, false, 0, 0, 0},
        {"Load done", 'L', CommandResult::Done, true, 0, 0, 1},
        {"Load failed while writing", 'L', CommandResult::Aborted, false, 0, 0, 0},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        main_screen_close();
        ASSERT_TRUE(main_screen_open());
        // Save, Search Again and an old title are put in place first, so a value expected below is
        // one the command has set and not one left from opening the screen.
        menu_enable_item(main_menu, MENU_FILE, ITEM_SAVE);
        menu_enable_item(main_menu, MENU_SEARCH, ITEM_SEARCH_AGAIN);
        window_set_title(main_window.get(), " OLD.BIN ");
        FakeDialogs::install(CommandResult::Nothing, c.result);
        // The flag starts as the opposite of what is expected. New done starts at 0 and must end
        // at 1; the other cases start at 1, which brings up the question about saving, and must
        // end at 0.
        memory_modified = static_cast<int16_t>(1 - c.modified);
        std::vector<KeyCode> script{key_alt('F'), key_char(static_cast<uint8_t>(c.item))};
        if (memory_modified) script.push_back(key_alt('N'));  // no saving first
        script.push_back(key_alt_f(4));
        if (c.modified) script.push_back(key_alt('N'));
        record_keys(script);
        main_screen_run();
        EXPECT_EQ(FakeDialogs::replace_calls, 1);
        EXPECT_EQ(memory_modified, c.modified);
        const auto& items = main_menu->menus[MENU_FILE].items;
        EXPECT_EQ(items[ITEM_SAVE].enabled, c.save_enabled);
        EXPECT_EQ(items[ITEM_SAVE_AS].enabled, c.save_as_enabled);
        // Search Again belongs to the view's last search, so finding it off shows that a new view
        // replaced the old one.
        EXPECT_EQ(main_menu->menus[MENU_SEARCH].items[ITEM_SEARCH_AGAIN].enabled, 0) << "the view was rebuilt";
        EXPECT_NE(title().find(c.title_names_file ? " FW.HEX " : " Talox "), std::string::npos) << title();
    }
}

TEST_F(MainScreen, CancelledNewOrLoadChangesNothing) {
    FakeDialogs::install(CommandResult::Nothing, CommandResult::Nothing);
    memory_modified = 1;
    menu_enable_item(main_menu, MENU_SEARCH, ITEM_SEARCH_AGAIN);
    // The first Alt+N declines saving before the load, the second declines it before quitting: the
    // flag is still set after the cancelled dialog.
    record_keys({key_alt('F'), key_char('L'), key_alt('N'), key_alt_f(4), key_alt('N')});
    main_screen_run();
    EXPECT_EQ(FakeDialogs::replace_calls, 1);
    EXPECT_EQ(memory_modified, 1);
    EXPECT_EQ(main_menu->menus[MENU_SEARCH].items[ITEM_SEARCH_AGAIN].enabled, 1);
}

TEST_F(MainScreen, CancelBeforeLoadRunsNoDialog) {
    // Both fakes would answer Done, so a dialog that ran in spite of Cancel would show in the
    // counts.
    FakeDialogs::install(CommandResult::Done, CommandResult::Done);
    memory_modified = 1;
    record_keys({key_alt('F'), key_char('L'), key_alt('C'), key_alt_f(4), key_alt('N')});
    main_screen_run();
    EXPECT_EQ(FakeDialogs::replace_calls, 0);
    EXPECT_EQ(FakeDialogs::save_calls, 0);
}

TEST_F(MainScreen, SaveAsThatSavedEnablesSaveAndNamesTheFile) {
    FakeDialogs::install(CommandResult::Done, CommandResult::Nothing);
    // The fake save does not touch title_text, so the name a real dialog would leave there is put
    // in by hand.
    std::snprintf(title_text, sizeof title_text, " OUT.S28");
    memory_modified = 1;
    menu_enable_item(main_menu, MENU_FILE, ITEM_SAVE_AS);
    // No answer follows Alt+F4: the save has to clear memory_modified, or the question would ask
    // for a key the script does not have.
    record_keys({key_alt('F'), key_char('A'), key_alt_f(4)});
    main_screen_run();
    EXPECT_EQ(memory_modified, 0);
    EXPECT_EQ(main_menu->menus[MENU_FILE].items[ITEM_SAVE].enabled, 1);
    EXPECT_NE(title().find(" OUT.S28 "), std::string::npos) << title();
}

TEST_F(MainScreen, FileCommandsWriteBackEditsFirst) {
    FakeDialogs::install(CommandResult::Done, CommandResult::Nothing);
    // Imitates a typed edit: the byte is changed in the loaded pages and the page marked dirty,
    // while the card still has the old value. The fake writes no file, so the byte can reach the
    // card only through the write-back before the dialog.
    view_pages[5] = 0x5A;
    dirty_low = 1;
    menu_enable_item(main_menu, MENU_FILE, ITEM_SAVE);
    record_keys({key_alt('F'), key_char('S'), key_alt_f(4)});
    main_screen_run();
    EXPECT_EQ(dirty_low, 0);
    EXPECT_EQ(card(0x300, 0, 5, 1), std::vector<uint8_t>{0x5A});
}

TEST_F(MainScreen, RefreshDropsEditsNotWrittenBack) {
    card_fill(0x300, 0, 0, {0x11, 0x22});
    pages_load(0);
    // The page now differs from the card. Refresh must read 22h again and clear the dirty mark,
    // since a mark left set could write stale pages back later.
    view_pages[1] = 0x99;
    dirty_low = 1;
    record_keys({key_f(10), key_alt_f(4)});
    main_screen_run();
    EXPECT_EQ(dirty_low, 0);
    EXPECT_EQ(view_pages[1], 0x22);
    EXPECT_EQ(card(0x300, 0, 1, 1), std::vector<uint8_t>{0x22});
}

TEST_F(MainScreen, CardChangePowersTheCardsDownAndReloadsTheView) {
    card_fill(0x300, 0, 0, {0x42});
    std::vector<uint8_t> mode_seen;
    RecordingKeys* keys = record_keys({key_f(9), KEY_ENTER, key_alt_f(4)});
    // The unit's mode register is sampled at each key: entry 1 while the box waits, entry 2 after
    // it was answered.
    keys->on_ask = [&](size_t) { mode_seen.push_back(regs(0x300).mode); };
    main_screen_run();
    ASSERT_EQ(keys->asked(), 3u);
    EXPECT_TRUE(keys->contains(1, "Insert/remove card. NOTE: Insert card with"));
    EXPECT_TRUE(keys->contains(1, "front (w/battery) facing Target Connectors."));
    EXPECT_EQ(mode_seen[1], MODE_CARD_CHANGE) << "the box is shown while the cards are off";
    EXPECT_NE(mode_seen[2], MODE_CARD_CHANGE);
    // The card was filled after the screen had opened and no page was loaded by the test, so 42h
    // can only come from the reload after the card change.
    EXPECT_EQ(view_pages[0], 0x42);
}

TEST_F(MainScreen, EnterInTheViewWritesTheEditsBack) {
    view_pages[3] = 0xA5;
    dirty_low = 1;
    // Enter acts on the view only when it has the focus, so Tab leaves the menu bar first.
    record_keys({KEY_TAB, KEY_ENTER, key_alt_f(4)});
    main_screen_run();
    EXPECT_EQ(dirty_low, 0);
    EXPECT_EQ(card(0x300, 0, 3, 1), std::vector<uint8_t>{0xA5});
}

// Options -> Environment... with keys inside the dialog, then quit.
void run_environment(std::vector<KeyCode> inside) {
    // Alt+O and E go through the menu, so the command around the dialog runs too and acts on its
    // result. No answer to a save question is appended, so the caller must leave memory_modified
    // clear.
    std::vector<KeyCode> script{key_alt('O'), key_char('E')};
    script.insert(script.end(), inside.begin(), inside.end());
    script.push_back(key_alt_f(4));
    RecordingKeys* keys = record_keys(script);
    main_screen_run();
    EXPECT_EQ(keys->left(), 0u);
}

TEST_F(MainScreen, EnvironmentSwapChangeReloadsThePagesDroppingEdits) {
    card_fill(0x300, 0, 0, {0x11, 0x22});
    pages_load(0);
    view_pages[0] = 0x77;
    dirty_low = 1;
    run_environment({key_alt('S'), key_alt('O')});
    EXPECT_EQ(display_swap, 1);
    EXPECT_EQ(dirty_low, 0);
    // The card holds 11h, 22h and the swapped view reads 22h, 11h. The 77h put into the page
    // appears nowhere, since the pages were read again and not rearranged in place.
    EXPECT_EQ(view_pages[0], 0x22) << "read again, swapped";
    EXPECT_EQ(view_pages[1], 0x11);
    EXPECT_EQ(card(0x300, 0, 0, 2), (std::vector<uint8_t>{0x11, 0x22})) << "the edit was dropped";
}

TEST_F(MainScreen, EnvironmentDisplayModeReachesTheView) {
    card_fill(0x300, 0, 0, {0x80});
    pages_load(0);
    view_redraw();
    // Column 61 of the view's first line shows its first byte as a character: 80h is a dot until
    // all characters are shown.
    ASSERT_EQ(screen_char(61, 5), '.');
    run_environment({key_alt('P'), key_alt('O')});
    EXPECT_EQ(show_all_chars, 1);
    EXPECT_EQ(view_show_all_chars(view), 1);
    EXPECT_EQ(screen_char(61, 5), 0x80);
}

TEST_F(MainScreen, EnvironmentScopeChangeRebuildsTheView) {
    menu_enable_item(main_menu, MENU_SEARCH, ITEM_SEARCH_AGAIN);
    // One line shows 16 bytes, so 2 KB make 128 lines. The 2048 lines expected after the change
    // cover 32 KB, the two 16 KB blocks held at a time.
    ASSERT_EQ(view->count, 2048 / 16);
    run_environment({key_alt('R'), key_alt('O')});
    EXPECT_EQ(rom_range_only, 0);
    EXPECT_EQ(view->count, 2048) << "the whole 8 MB of the unit, two 16 KB blocks at a time";
    EXPECT_EQ(main_menu->menus[MENU_SEARCH].items[ITEM_SEARCH_AGAIN].enabled, 0);
}

TEST_F(MainScreen, SearchShowsTheMatchAndSearchAgainFollowsTheResult) {
    card_fill(0x300, 0, 0x123, {0x41, 0x42, 0x43});
    pages_load(0);
    std::vector<KeyCode> script{key_alt('S'), key_char('H')};
    for (char c : std::string("414243")) script.push_back(key_char(static_cast<uint8_t>(c)));
    // The first F3 searches again and finds nothing, Enter closes the message, and the second F3
    // must be ignored because the item is then disabled.
    script.insert(script.end(), {KEY_ENTER, key_f(3), KEY_ENTER, key_f(3), key_alt_f(4)});
    RecordingKeys* keys = record_keys(script);
    std::vector<int> record;
    std::vector<uint8_t> again;
    keys->on_ask = [&](size_t) {
        record.push_back(view->top + view->row);
        again.push_back(main_menu->menus[MENU_SEARCH].items[ITEM_SEARCH_AGAIN].enabled);
    };
    main_screen_run();
    EXPECT_EQ(keys->left(), 0u);
    const size_t found = 9;  // asked for F3 after the search
    EXPECT_EQ(record.at(found), 0x12);
    EXPECT_EQ(again.at(found), 1);
    EXPECT_TRUE(keys->contains(found + 1, "Not found.")) << "no second match";
    EXPECT_EQ(again.at(found + 2), 0) << "Search Again is off after a search that found nothing";
    // If the second F3 had opened another message, Alt+F4 would have gone to that box and the loop
    // would have asked for more keys.
    EXPECT_EQ(keys->asked(), script.size()) << "F3 while disabled does nothing";
}

TEST_F(MainScreen, GoToSelectsTheRecordOfTheAddress) {
    std::vector<KeyCode> script{key_alt('S'), key_char('G')};
    for (char c : std::string("7F0")) script.push_back(key_char(static_cast<uint8_t>(c)));
    script.insert(script.end(), {KEY_ENTER, key_alt_f(4)});
    RecordingKeys* keys = record_keys(script);
    int record = -1;
    keys->on_ask = [&](size_t) { record = view->top + view->row; };
    main_screen_run();
    // 7F0h / 16 is 7Fh, the last of the 128 lines of a 2 KB memory.
    EXPECT_EQ(record, 0x7F);
    EXPECT_EQ(main_menu->menus[MENU_SEARCH].items[ITEM_SEARCH_AGAIN].enabled, 0) << "Go To is no search";
}

// Keys that allocate nothing while they are taken, so the heap a command
// leaves is its own.
class QuietKeys : public KeySource {
public:
    explicit QuietKeys(std::vector<KeyCode> keys) : keys_(std::move(keys)) {}
    bool wait(KeyCode& key, unsigned) override {
        if (next_ >= keys_.size()) {
            ADD_FAILURE() << "the program waits for a key the test did not give";
            // Thrown to leave the loop, which would otherwise wait for ever for a key that never
            // comes.
            throw ScriptExhausted{};
        }
        // Done before the key is handed over, so the resize happens while the program is waiting
        // inside whatever command is open.
        if (next_ == resize_at && display) display->resize(80, resize_rows);
        key = keys_[next_++];
        return true;
    }
    // The terminal is resized when key resize_at is asked for.
    HeadlessDisplay* display = nullptr;
    size_t resize_at = 0;
    int resize_rows = 0;
    // No key is ever reported as waiting ahead, so keys are taken only through wait.
    bool poll(KeyCode&) override { return false; }
    size_t left() const { return keys_.size() - next_; }

private:
    std::vector<KeyCode> keys_;
    size_t next_ = 0;
};

// Runs the loop on those keys, the terminal resized to rows when key
// resize_at is asked for; the bells it rang.
int bells_of(HeadlessDisplay& display, std::vector<KeyCode> script, size_t resize_at = 0, int rows = 0) {
    // Bells are counted as a difference, so those of earlier cases do not matter.
    const int before = display.beeps();
    auto source = std::make_unique<QuietKeys>(std::move(script));
    // The raw pointer is taken before ownership passes to key_source_set. It stays usable below
    // because the source remains installed after the loop ends.
    QuietKeys* keys = source.get();
    if (rows > 0) {
        keys->display = &display;
        keys->resize_at = resize_at;
        keys->resize_rows = rows;
    }
    key_source_set(std::move(source));
    main_screen_run();
    EXPECT_EQ(keys->left(), 0u);
    return display.beeps() - before;
}

// A command that leaves memory allocated behind it is signalled by the bell.
std::vector<std::string>* kept = nullptr;
// A string of 4096 characters needs a heap block of its own, and it stays in the test's store
// after the command returns.
void keeps_memory() { kept->push_back(std::string(4096, 'x')); }
// Allocates as much as keeps_memory but frees it on return: only memory still held at the end of
// the command may ring the bell.
void keeps_nothing() {
    const std::string passing(4096, 'y');
    EXPECT_EQ(passing.size(), 4096u);
}

TEST_F(MainScreen, BellAfterACommandThatChangedTheHeap) {
    // The simulator runs in the same process, so a trace it stored during the command would count
    // as memory left behind.
    sim_->trace_enable(false);
    std::vector<std::string> store;
    // The room is made beforehand, so the vector itself does not grow inside the command and the
    // string is all that is left.
    store.reserve(4);
    kept = &store;
    struct Case {
        void (*dialog)();
        int beeps;
    };
    for (auto [dialog, beeps] : {Case{keeps_nothing, 0}, Case{keeps_memory, 1}}) {
        command_dialogs.size_dialog = dialog;
        EXPECT_EQ(bells_of(display(), {key_alt('O'), key_char('S'), key_alt_f(4)}), beeps);
    }
    // The store is a local of this test, so the global pointer must not outlive it.
    kept = nullptr;
}

TEST_F(MainScreen, CommandsThatKeepNothingRingNoBell) {
    sim_->trace_enable(false);  // as the program opens the bench
    const std::pair<const char*, std::vector<KeyCode>> cases[] = {
        {"Refresh", {key_f(10)}},
        {"Ins/Rmv Card", {key_f(9), KEY_ENTER}},
        {"Environment cancelled", {key_alt('O'), key_char('E'), KEY_ESC}},
        {"Environment applied", {key_alt('O'), key_char('E'), key_alt('P'), key_alt('O')}},
        {"Verify Load", {key_alt('O'), key_char('L')}},
        {"Go To", {key_alt('S'), key_char('G'), key_char('1'), KEY_ENTER}},
    };
    for (const auto& [name, inside] : cases) {
        SCOPED_TRACE(name);
        std::vector<KeyCode> script = inside;
        script.push_back(key_alt_f(4));
        // None of these commands modifies memory, so the single Alt+F4 appended above ends the
        // loop without a question.
        EXPECT_EQ(bells_of(display(), script), 0);
    }
}

// A resize in the middle of a command leaves nothing behind on the heap that
// the bell after the command would take for the command's: to the tallest
// screen, the smallest and one between.
TEST_F(MainScreen, AResizeDuringACommandRingsNoBell) {
    sim_->trace_enable(false);
    for (const int rows : {60, 24, SCREEN_MAX_ROWS, 43, 25}) {
        SCOPED_TRACE(rows);
        // Key 2 is Escape, asked for while the Environment dialog is open, so the resize falls
        // inside the command.
        EXPECT_EQ(bells_of(display(), {key_alt('O'), key_char('E'), KEY_ESC, key_alt_f(4)}, 2, rows), 0);
        // Proves that the resize took place; without it the silence of the bell would mean
        // nothing.
        EXPECT_EQ(video_info().rows, rows);
    }
}

// The histories keep the last Find texts; one longer than a short string's
// own room is no memory left behind by the command.
TEST_F(MainScreen, LongFindTextsRingNoBell) {
    sim_->trace_enable(false);
    // The screen is closed before the histories are emptied and opened again afterwards, so that
    // opening finds them empty as in a fresh program.
    main_screen_close();
    hex_history = std::string();
    ascii_history = std::string();
    ASSERT_TRUE(main_screen_open()) << "as at start-up, with empty histories";
    const std::pair<const char*, std::string> cases[] = {
        {"Find Hex", "0123456789ABCDEF0123456789ABCDEF"},
        {"Find Ascii", "a text longer than fifteen ones"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        std::vector<KeyCode> script{key_alt('S'), key_char(name == std::string("Find Hex") ? 'H' : 'A')};
        for (char c : text) script.push_back(key_char(static_cast<uint8_t>(c)));
        // The first Enter starts the search and the second closes the message that nothing was
        // found.
        script.insert(script.end(), {KEY_ENTER, KEY_ENTER, key_alt_f(4)});
        EXPECT_EQ(bells_of(display(), script), 0);
    }
    // Shows that the long texts were really kept, so the silent bell is not due to a search that
    // stored nothing.
    EXPECT_EQ(hex_history, cases[0].second);
    EXPECT_EQ(ascii_history, cases[1].second);
}

// The file dialog keeps the last path and name chosen; the first long ones
// are no memory left behind by the command.
TEST_F(MainScreen, LongFileNamesRingNoBell) {
    sim_->trace_enable(false);
    // Puts in the real transfer dialogs in place of those the fixture saved, so the file dialog
    // and its stored path take part.
    transfer_commands_install();
    const std::string loaded = path("a_rather_long_firmware_image_name.bin");
    std::ofstream(loaded) << "Talox";
    // The order matters: Save As is enabled by the load that the first case finishes.
    const std::pair<std::vector<KeyCode>, std::string> cases[] = {
        {{key_alt('F'), key_char('L'), key_alt('O')}, loaded},
        {{key_alt('F'), key_char('A'), key_alt('O')}, path("an_even_longer_name_for_the_saved_image_of_it.bin")},
    };
    for (const auto& [open, file] : cases) {
        SCOPED_TRACE(file);
        std::vector<KeyCode> script = open;
        // The whole path is typed, so the result does not depend on the directory the dialog opens
        // in.
        for (char c : file) script.push_back(key_char(static_cast<uint8_t>(c)));
        script.insert(script.end(), {KEY_ENTER, key_alt_f(4)});
        EXPECT_EQ(bells_of(display(), script), 0);
        EXPECT_EQ(last_path(), file);
    }
}

TEST_F(MainScreen, DosShellRunsTheUsersShellAndGivesTheScreenBack) {
    const std::string marker = path("shell-ran");
    const std::string script = path("shell.sh");
    // The script stands in for the user's shell and leaves a file behind as proof that it ran.
    std::ofstream(script) << "#!/bin/sh\ntouch '" << marker << "'\n";
    // It must be executable by its owner, or it could not be started as a shell.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const char* old = std::getenv("SHELL");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv. A
    // variable that was not set is removed again afterwards and not left empty.
    const std::string saved = old ? old : "";
    setenv("SHELL", script.c_str(), 1);
    RecordingKeys* keys = record_keys({key_alt('F'), key_char('D'), key_alt_f(4)});
    main_screen_run();
    if (old)
        setenv("SHELL", saved.c_str(), 1);
    else
        unsetenv("SHELL");
    EXPECT_TRUE(std::filesystem::exists(marker));
    // One suspend and no longer suspended: the display was released to the shell once and then
    // taken back.
    EXPECT_EQ(display().suspends(), 1);
    EXPECT_FALSE(display().suspended());
    ASSERT_EQ(keys->asked(), 3u);
    EXPECT_EQ(keys->row(2, 22), keys->row(0, 22)) << "the program's screen is back";
}

// The bar's titles start at screen columns 3, 6, 12 and 20 of row 2; the
// Options list opens at column 20, its items from row 4.
TEST_F(MainScreen, AClickOpensAMenuAndAClickOnAnItemChoosesIt) {
    ASSERT_EQ(verify_load, 1);
    click(23, 2);  // " Options "
    // The first item is on row 4, so row 6 is the third one. The click chooses it directly,
    // without a key to confirm.
    click(25, 6);  // "Verify Load"
    keys({key_alt_f(4)});
    main_screen_run();
    EXPECT_EQ(keys_left(), 0u);
    EXPECT_EQ(verify_load, 0);
    EXPECT_EQ(verify_save, 1);
    EXPECT_FALSE(main_menu->menus[MENU_OPTIONS].list->shown);
}

namespace {

class MainScreenSizes : public MainScreen {
protected:
    std::vector<std::string> rows() const {
        std::vector<std::string> all;
        // The height is read at the time of the call, so the length of the result follows a
        // resize.
        for (int r = 1; r <= video_info().rows; ++r) all.push_back(screen_text(r));
        return all;
    }
    void focus_the_view() {
        // Moves the focus without the loop, so a test can pass keys straight to the view.
        window_unfocus_control(main_window.get(), CONTROL_MENU);
        window_focus_control(main_window.get(), CONTROL_VIEW);
    }
    int16_t view_key_press(KeyCode k) {
        const uint8_t ascii = key_ascii(k);
        // The view takes either a character or a scan code, and the other is 0: a typed 4 arrives
        // as its ASCII code with scan 0, Page Down as 0 with its scan code.
        return view_key(view, ascii, ascii ? 0 : key_scan(k));
    }
    uint32_t cursor_address() const {
        return view_block * BLOCK_BYTES + static_cast<uint32_t>(view->top + view->row) * 16 +
               view_cursor_offset(view) % 16;
    }
    std::pair<int, int> cursor() const {
        int c = 0, r = 0;
        video_cursor_get(c, r);
        // The video cursor counts from 0 and the screen helpers from 1.
        return {c + 1, r + 1};
    }
};

// At 24 rows the blank row under the panels goes and nothing else changes;
// the same screen whether the window opened at 24 rows or was resized to it.
TEST_F(MainScreenSizes, At24RowsTheRowUnderThePanelsGoes) {
    const std::vector<std::string> at25 = rows();
    ASSERT_EQ(at25.size(), 25u);
    EXPECT_EQ(at25[23], "\xBA" + std::string(78, ' ') + "\xBA") << "row 24 is a blank inner row";
    display().resize(80, 24);
    std::vector<std::string> at24 = rows();
    ASSERT_EQ(at24.size(), 24u);
    for (int r = 0; r < 23; ++r)
        EXPECT_EQ(at24[static_cast<size_t>(r)], at25[static_cast<size_t>(r)]) << "row " << r + 1;
    EXPECT_EQ(at24[23], at25[24]) << "the bottom frame";
    // The first half came to 24 rows by a resize; here the window is built at that height, and
    // both must look the same.
    main_screen_close();
    ASSERT_TRUE(main_screen_open());
    EXPECT_EQ(rows(), at24) << "opened at 24 rows";
    display().resize(80, 25);
    EXPECT_EQ(rows(), at25) << "back at 25 rows";
}

// A taller terminal: the View/Edit takes every row beyond 25, the panels
// follow the bottom, and the page keys move by the rows shown.
TEST_F(MainScreenSizes, ATallerScreenShowsMoreLinesAndPagesByThem) {
    const std::vector<std::string> at25 = rows();
    display().resize(200, 60);
    const std::vector<std::string> at60 = rows();
    ASSERT_EQ(at60.size(), 60u);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(at60[static_cast<size_t>(r)], at25[static_cast<size_t>(r)]) << "row " << r + 1;
    EXPECT_EQ(at60[4].substr(4, 8), "0000000:");
    // Index 54 is the 51st line of the view, since its first is at index 4: 50 * 16 is 320h.
    EXPECT_EQ(at60[54].substr(4, 8), "0000320:") << "51 lines";
    // The last five rows moved down by 35, the number of rows gained.
    EXPECT_EQ(at60[55], at25[20]);
    EXPECT_EQ(at60[56], at25[21]) << "the panels";
    EXPECT_EQ(at60[57], at25[22]);
    EXPECT_EQ(at60[58], at25[23]);
    EXPECT_EQ(at60[59], at25[24]);
    focus_the_view();
    view_key_press(KEY_PGDN);
    // A page is now the 51 lines shown: 51 * 16 is 330h.
    EXPECT_EQ(screen_text(5, 5, 8), "0000330:");
    view_key_press(KEY_PGUP);
    EXPECT_EQ(screen_text(5, 5, 8), "0000000:");
}

// Resizing keeps the byte under the cursor, the edits not yet written back
// and the cursor on that byte, whatever the rows shown.
TEST_F(MainScreenSizes, AResizeKeepsTheCursorsAddressAndPendingEdits) {
    focus_the_view();
    for (int i = 0; i < 20; ++i) view_key_press(KEY_DOWN);
    view_key_press(key_char('4'));
    view_key_press(key_char('2'));
    // The two digits filled byte 0 and moved the cursor to byte 1; this goes on to its low nibble,
    // so the test can tell a nibble from a whole byte.
    view_key_press(KEY_RIGHT);
    const uint32_t address = cursor_address();
    ASSERT_EQ(address, 0x141u);
    ASSERT_EQ(view->top, 5);
    const std::vector<uint8_t> card_before = card(0x300, 0, 0x140, 1);
    struct Case {
        int columns, rows, want_row;
    };
    for (const Case c : {Case{80, 24, 15}, Case{132, 43, 15}, Case{80, 60, 15}, Case{80, 24, 15}, Case{80, 25, 15}}) {
        SCOPED_TRACE(c.rows);
        display().resize(c.columns, c.rows);
        EXPECT_EQ(cursor_address(), address);
        EXPECT_EQ(view->row, c.want_row);
        // The address and its colon take columns 5 to 12, byte 0 columns 13 and 14, so byte 1 is
        // at 16 and its low nibble at 17.
        EXPECT_EQ(cursor(), std::make_pair(5 + 12, 5 + c.want_row)) << "the cursor on the low nibble of byte 1";
        EXPECT_EQ(screen_text(5, 5 + view->row, 11), "0000140:42 ");
        EXPECT_TRUE(view_edited.test(0x140));
        EXPECT_EQ(dirty_low, 1);
        EXPECT_EQ(card(0x300, 0, 0x140, 1), card_before) << "nothing written back";
    }
}

// Every dialog fits a screen of 80 x 24, shadow and all: each command's
// dialog is run there, its setup dialog taken on to the file dialog.
TEST_F(MainScreenSizes, EveryDialogFitsAt24Rows) {
    transfer_commands_install();
    display().resize(80, 24);
    std::vector<std::string> titles;
    const auto check = [&titles](size_t) {
        // The topmost framed window: option groups put frameless ones over their dialogs.
        const Window* w = window_top();
        while (w && w->frame_style < 0) w = w->below;
        ASSERT_NE(w, nullptr);
        // A shadow reaches two columns to the right of its window but only one row below it, hence
        // the factor in the check of the width. At x 21 a window 39 wide ends in column 59 and its
        // shadow in column 61.
        const int shadow = w->shadow.cells.empty() ? 0 : 1;
        EXPECT_GE(w->x, 1) << w->title;
        EXPECT_GE(w->y, 1) << w->title;
        EXPECT_LE(w->x + w->canvas.width - 1 + 2 * shadow, 80) << w->title;
        EXPECT_LE(w->y + w->canvas.height - 1 + shadow, 24) << w->title;
        // Collected so that the end of the test can show that each dialog did open: a run that
        // opened none would pass all the size checks.
        titles.emplace_back(w->title);
    };
    const CommandDialogs& d = command_dialogs;
    // Checked before the calls, so a missing dialog fails the test here and is not called.
    ASSERT_TRUE(d.about_box && d.info_box && d.size_dialog && d.io_addresses_dialog && d.new_setup_dialog &&
                d.load_setup_dialog && d.save_setup_dialog);
    const std::pair<std::function<void()>, std::vector<KeyCode>> runs[] = {
        {d.about_box, {KEY_ESC}},
        {d.info_box, {KEY_ESC}},
        {d.size_dialog, {KEY_ESC}},
        {d.io_addresses_dialog, {KEY_ESC}},
        {d.new_setup_dialog, {KEY_ESC}},
        {d.load_setup_dialog, {KEY_ENTER, KEY_ESC, KEY_ESC}},
        {d.save_setup_dialog, {KEY_ENTER, KEY_ESC, KEY_ESC}},
        {[] { search_command(view, ITEM_FIND_HEX); }, {KEY_ESC}},
        {[] { search_command(view, ITEM_GO_TO); }, {KEY_ESC}},
        {[] { environment_dialog(0); }, {KEY_ESC}},
    };
    // In the two transfer runs Enter accepts the setup dialog and brings up the file dialog; one
    // Escape leaves that and the other covers the setup dialog.
    for (const auto& [dialog, keys] : runs) {
        RecordingKeys* recorder = record_keys(keys);
        recorder->on_ask = check;
        dialog();
    }
    for (const char* title : {" About ", " Info ", " Size ", " I/O Addresses ", " New Setup ", " Load Setup ",
                              " Load File ", " Save Setup ", " Save File ", " Find ", " Go To ", " Environment "})
        EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end()) << title << " was not seen in\n"
                                                                                << ::testing::PrintToString(titles);
}

// A resize while a dialog is open: the main window takes the new height
// under it, the dialog is centred again and its field's cursor moves with it;
// Escape then shows the main window as it is at the new size.
TEST_F(MainScreenSizes, AResizeWithADialogOpenKeepsItCentredWithItsCursor) {
    // The second Escape is a spare: asked() must stay at 1, which shows that the first one closed
    // the dialog.
    RecordingKeys* keys = record_keys({KEY_ESC, KEY_ESC});
    std::pair<int, int> before, after;
    int y_before = 0, y_after = 0;
    keys->on_ask = [&](size_t i) {
        if (i != 0) return;
        const Window* w = window_top();
        y_before = w->y;
        before = cursor();
        // The resize comes from within the wait for a key, with the dialog open, so both positions
        // can be read on either side of it.
        display().resize(132, 43);
        y_after = window_top()->y;
        after = cursor();
    };
    search_command(view, ITEM_GO_TO);
    ASSERT_EQ(keys->asked(), 1u);
    // 18 more rows, half of them above a centred window: (43 - 25) / 2 = 9. The cursor in the
    // field has to move down by the same amount.
    EXPECT_EQ(y_after - y_before, 9);
    EXPECT_EQ(after, std::make_pair(before.first, before.second + 9));
    EXPECT_EQ(screen_text(5, 5 + 33, 8), "0000210:") << "34 lines under the dialog\n" << screen_dump();
    EXPECT_NE(screen_text(40).find("Size:"), std::string::npos) << screen_dump();
}

// A resize while a menu is pulled down: the list is shown again over the new
// layout, and closing it leaves nothing of it behind.
TEST_F(MainScreenSizes, AResizeWithAMenuOpenLeavesNothingOfItBehind) {
    const std::string blank_row = screen_text(3);
    RecordingKeys* keys = record_keys({key_alt('O'), KEY_ENTER, KEY_ESC, key_alt_f(4)});
    bool shown_again = false;
    keys->on_ask = [&](size_t i) {
        // Key 2 is the Escape that closes the list, so the resize happens while the list is pulled
        // down.
        if (i != 2) return;
        display().resize(80, 40);
        shown_again = screen_contains("Verify Load");
    };
    main_screen_run();
    ASSERT_EQ(keys->asked(), 4u);
    EXPECT_TRUE(keys->contains(2, "Verify Load")) << "the Options menu is open";
    EXPECT_TRUE(shown_again);
    EXPECT_FALSE(keys->contains(3, "Verify Load"));
    // The top edge of the list covered row 3, so a part saved from the old layout or not wiped
    // would show here.
    EXPECT_EQ(keys->row(3, 3), blank_row) << "under the list's top row";
    EXPECT_EQ(video_info().rows, 40);
}

// The bottom frame says when memory holds changes not saved to a file: from
// the first edit until a save.
TEST_F(MainScreenSizes, TheFrameSaysWhenMemoryIsNotSaved) {
    FakeDialogs::install(CommandResult::Done, CommandResult::Done);
    menu_enable_item(main_menu, MENU_FILE, ITEM_SAVE_AS);
    const std::string frame = screen_text(25);
    EXPECT_EQ(frame.find("Not saved"), std::string::npos);
    // Escape moves from the menu bar to the view, 7 is the edit and Enter writes it back to the
    // card. Alt+F and A then save, and Alt+F4 quits without a question because nothing is left to
    // save.
    RecordingKeys* keys = record_keys({KEY_ESC, key_char('7'), KEY_ENTER, key_alt('F'), key_char('A'), key_alt_f(4)});
    main_screen_run();
    ASSERT_EQ(keys->asked(), 6u);
    EXPECT_EQ(keys->row(1, 25), frame) << "before the edit";
    EXPECT_EQ(keys->row(2, 25).substr(3, 11), " Not saved ") << "after the edit";
    // Writing back to the card does not clear the mark; only a save to a file does.
    EXPECT_EQ(keys->row(3, 25).substr(3, 11), " Not saved ") << "written back, not saved";
    EXPECT_EQ(keys->row(5, 25), frame) << "saved";
    EXPECT_EQ(FakeDialogs::save_calls, 1);
}

}  // namespace

// The View/Edit's list column c shows at screen column 4 + c, its row r at screen row 5 + r.
TEST_F(MainScreen, AClickAwayFromAnOpenMenuClosesItAndActsWhereItWas) {
    std::vector<std::pair<bool, int16_t>> seen;  // the File list shown, the focused control
    // The handler samples once per tick, so the three pauses below give exactly three entries,
    // each after the clicks queued before it.
    tick_handler_set([&] {
        seen.emplace_back(main_menu->menus[MENU_FILE].list->shown != 0, window_focused_control(main_window.get()));
    });
    click(8, 2);  // " File " opens
    pause(55);
    click(1, 10);  // the window's frame: the menu closes
    pause(55);
    click(8, 2);
    // Both clicks come before the next pause. The second one closes the list and sets the cursor:
    // column 28 - 4 = 24 of the view is the high nibble of byte 5, and row 7 - 5 = 2.
    click(28, 7);  // byte 5's high nibble on the view's third row
    pause(55);
    keys({key_alt_f(4)});
    main_screen_run();
    EXPECT_EQ(keys_left(), 0u);
    const std::vector<std::pair<bool, int16_t>> want = {
        {true, CONTROL_MENU}, {false, CONTROL_VIEW}, {false, CONTROL_VIEW}};
    EXPECT_EQ(seen, want);
    EXPECT_EQ(view->row, 2);
    EXPECT_EQ(edit_side(view), 0);
    // The column counts nibbles on the hex side, so the high nibble of byte 5 is 5 * 2 = 10.
    EXPECT_EQ(edit_column(view), 10);
}

TEST_F(MainScreen, AClickOnAnOutToggleDrivesItsLine) {
    ASSERT_EQ(target_lines().reset[0], 0);
    click(36, 22);  // "Reset: high"
    keys({key_alt_f(4)});
    main_screen_run();
    EXPECT_EQ(target_lines().reset[0], 1);
    // The label starts at column 35 and Reset: with its space takes 7 columns, so the state is at
    // 42.
    EXPECT_EQ(screen_text(42, 22, 4), "low ");
}

}  // namespace
