// The built program on a real terminal: tmux runs it, the test reads the
// screen and types the keys a user would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "hardware/registers.h"
#include "platform/sim/board_sim.h"
#include "platform/sim/sim_bench.h"
#include "shell/shell_fixture.h"
#include "state/settings.h"
#include "support/tmux.h"

namespace {

// Where text first shows on the screen: 1-based column and row, or 0, 0.
std::pair<int, int> find_on_screen(const TmuxSession& session, const std::string& text) {
    const std::vector<std::string> lines = session.lines();
    for (size_t r = 0; r < lines.size(); ++r) {
        const size_t at = lines[r].find(text);
        if (at == std::string::npos) continue;
        int column = 1;  // cells before the text: the bytes that start a character
        for (size_t i = 0; i < at; ++i)
            if ((static_cast<unsigned char>(lines[r][i]) & 0xC0) != 0x80) ++column;
        return {column, static_cast<int>(r) + 1};
    }
    return {0, 0};
}

// A left press and its release, or a wheel step, as xterm's SGR reports.
std::string sgr_click(int column, int row) {
    const std::string cell = std::to_string(column) + ";" + std::to_string(row);
    return "\x1b[<0;" + cell + "M\x1b[<0;" + cell + "m";
}
std::string sgr_wheel_down(int column, int row) {
    return "\x1b[<65;" + std::to_string(column) + ";" + std::to_string(row) + "M";
}

// Clicks the first cell of text where the screen shows it.
void click_on(TmuxSession& session, const std::string& text) {
    const auto [column, row] = find_on_screen(session, text);
    ASSERT_GT(row, 0) << "no \"" << text << "\" on the screen:\n" << session.capture();
    session.send_text(sgr_click(column, row));
}

class Terminal : public TaloxTest {
protected:
    TmuxSession::Options options() const {
        TmuxSession::Options o;
        o.env = {{"TALOX_INF", config_file()}, {"TALOX_SIM", bench_dir()}};
        o.dir = dir();
        return o;
    }

    void SetUp() override {
        TaloxTest::SetUp();
        warm_bench();
    }

    // The first screen after start-up: a first run greets with the About box.
    void expect_main_screen(TmuxSession& session) {
        ASSERT_TRUE(session.wait_for(" Talox (TM) ", 20000));
        session.send_keys({"Enter"});
        ASSERT_TRUE(session.wait_gone(" Talox (TM) "));
        ASSERT_TRUE(session.wait_for(" Talox "));
        ASSERT_TRUE(session.wait_for("Options"));
        const std::string screen = session.capture();
        EXPECT_NE(screen.find("File"), std::string::npos) << screen;
        EXPECT_NE(screen.find("Search"), std::string::npos) << screen;
        EXPECT_NE(screen.find("\u2261"), std::string::npos) << "the \u2261 menu\n" << screen;
    }

    // Quits a run whose memory was edited: No to saving first, then the Reminder.
    void quit_without_saving(TmuxSession& session) {
        session.send_keys({"M-F4"});
        ASSERT_TRUE(session.wait_for("Save before quitting?"));
        session.send_keys({"M-n"});
        quit_through_the_reminder(session);
    }

    // An earlier run has programmed the slots too, so the card answers.
    void configure_slots() {
        std::string error;
        ASSERT_TRUE(board_open(error)) << error;
        ASSERT_EQ(unit_detect(0), UNIT_PRESENT);
        units_configure(SLOTS_DETECT);
        board_backend_set(nullptr);
    }

    // The simulated card memory from address 0, as talox-sim dumps it.
    std::string dump(int bytes) const {
        const std::string out = path("dump.txt");
        const std::string command = "TALOX_SIM='" + bench_dir() + "' '" TALOX_SIM_BINARY "' dump 0 " +
                                    std::to_string(bytes) + " > '" + out + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The board's control register (the Out: lines) as talox-sim shows it.
    std::string control() const {
        const std::string out = path("show.txt");
        const std::string command = "TALOX_SIM='" + bench_dir() + "' '" TALOX_SIM_BINARY "' show > '" + out + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        const std::string shown = text.str();
        const size_t at = shown.find("control ");
        EXPECT_NE(at, std::string::npos) << shown;
        return at == std::string::npos ? std::string() : shown.substr(at, 11);
    }

    void quit_through_the_reminder(TmuxSession& session) {
        ASSERT_TRUE(session.wait_for("Power-down the TARGET System BEFORE"));
        session.send_keys({"Enter"});
        EXPECT_EQ(session.wait_exit(), 0);
        EXPECT_EQ(std::filesystem::file_size(config_file()), 397u);
    }
};

TEST_F(Terminal, AltF4Quits) {
    TMUX_REQUIRED();
    TmuxSession session({TALOX_BINARY}, options());
    ASSERT_TRUE(session.started());
    expect_main_screen(session);
    EXPECT_FALSE(std::filesystem::exists(config_file())) << "the settings are written at the end only";
    session.send_keys({"M-F4"});
    quit_through_the_reminder(session);
}

TEST_F(Terminal, FileMenuQuitQuits) {
    TMUX_REQUIRED();
    TmuxSession session({TALOX_BINARY}, options());
    ASSERT_TRUE(session.started());
    expect_main_screen(session);
    session.send_keys({"Enter"});
    ASSERT_TRUE(session.wait_for("Quit     Alt+F4"));
    session.send_keys({"End", "Enter"});
    quit_through_the_reminder(session);
}

TEST_F(Terminal, FileCommandRunsItsDialog) {
    TMUX_REQUIRED();
    TmuxSession session({TALOX_BINARY}, options());
    ASSERT_TRUE(session.started());
    expect_main_screen(session);
    session.send_keys({"M-f", "n"});
    ASSERT_TRUE(session.wait_for(" New Setup "));
    session.send_keys({"Escape"});
    ASSERT_TRUE(session.wait_gone(" New Setup "));
    session.send_keys({"M-F4"});
    quit_through_the_reminder(session);
}

TEST_F(Terminal, MenusOpenAndMoveBetweenThemselves) {
    TMUX_REQUIRED();
    TmuxSession session({TALOX_BINARY}, options());
    ASSERT_TRUE(session.started());
    expect_main_screen(session);
    session.send_keys({"Enter"});
    ASSERT_TRUE(session.wait_for("DOS Shell"));
    session.send_keys({"Right"});
    ASSERT_TRUE(session.wait_for("Find Ascii..."));
    EXPECT_TRUE(session.wait_gone("DOS Shell"));
    session.send_keys({"Right"});
    ASSERT_TRUE(session.wait_for("Environment..."));
    session.send_keys({"Right"});
    ASSERT_TRUE(session.wait_for("Replace Hex..."));
    session.send_keys({"Right"});
    ASSERT_TRUE(session.wait_for("About..."));
    session.send_keys({"Escape"});
    ASSERT_TRUE(session.wait_gone("About..."));
    session.send_keys({"M-F4"});
    quit_through_the_reminder(session);
}

TEST_F(Terminal, EditingAByteAndWritingItBack) {
    TMUX_REQUIRED();
    configure_slots();
    TmuxSession session({TALOX_BINARY}, options());
    ASSERT_TRUE(session.started());
    expect_main_screen(session);
    session.send_keys({"Tab"});
    session.send_text("a5");
    ASSERT_TRUE(session.wait_for("0000000:A5 FF"));
    EXPECT_NE(dump(2).find(": FF FF"), std::string::npos) << "not written back before Enter: " << dump(2);
    // Help opening shows that the key before it was taken.
    session.send_keys({"Enter", "F1"});
    ASSERT_TRUE(session.wait_for(" Help "));
    EXPECT_NE(dump(2).find(": A5 FF"), std::string::npos) << dump(2);
    session.send_keys({"Escape"});
    ASSERT_TRUE(session.wait_gone(" Help "));
    quit_without_saving(session);
}

// A bracketed paste writes its hex digits, then its text, at the cursor; the
// hot letters and Enter it holds choose nothing, and F7 takes each back whole.
TEST_F(Terminal, BracketedPastesAreDataAndUndoneWhole) {
    TMUX_REQUIRED();
    configure_slots();
    TmuxSession session({TALOX_BINARY}, options());
    ASSERT_TRUE(session.started());
    expect_main_screen(session);
    const std::string before = control();
    session.send_keys({"Tab"});
    session.paste("de ad\nbe ef Quit\r");
    ASSERT_TRUE(session.wait_for("0000000:DE AD BE EF FF"));
    EXPECT_NE(dump(4).find(": DE AD BE EF"), std::string::npos) << "written back at once: " << dump(4);
    session.send_keys({"F2"});
    session.paste("Hi\rN");
    ASSERT_TRUE(session.wait_for("0000000:DE AD BE EF 48 69 4E FF"));
    EXPECT_EQ(control(), before) << "no Out: line was toggled";
    session.send_keys({"F7"});
    ASSERT_TRUE(session.wait_for("0000000:DE AD BE EF FF FF FF FF"));
    session.send_keys({"F7"});
    ASSERT_TRUE(session.wait_for("0000000:FF FF FF FF FF FF FF FF"));
    EXPECT_NE(dump(8).find(": FF FF FF FF FF FF FF FF"), std::string::npos) << dump(8);
    quit_without_saving(session);
}

// A paste into the view is data where it can be and nothing elsewhere: the
// letters of "user" never reach the Out: toggles nor the menus.
TEST_F(Terminal, APasteIntoTheViewLeavesTheTargetLines) {
    TMUX_REQUIRED();
    configure_slots();
    TmuxSession session({TALOX_BINARY}, options());
    ASSERT_TRUE(session.started());
    expect_main_screen(session);
    const std::string before = control();
    session.send_keys({"Tab"});
    session.send_text("cafe user");
    ASSERT_TRUE(session.wait_for("0000000:CA FE EF FF"));
    session.send_keys({"Enter", "F1"});
    ASSERT_TRUE(session.wait_for(" Help "));
    EXPECT_NE(dump(4).find(": CA FE EF FF"), std::string::npos) << dump(4);
    session.send_keys({"Escape"});
    ASSERT_TRUE(session.wait_gone(" Help "));
    EXPECT_EQ(control(), before);
    const std::string screen = session.capture();
    EXPECT_NE(screen.find("Reset: high"), std::string::npos) << screen;
    EXPECT_NE(screen.find("User: high"), std::string::npos) << screen;
    quit_without_saving(session);
}

// Keys typed at the "too small" notice do nothing: a notice cut to 30
// columns, then the whole one, shows that they were read while it was up.
TEST_F(Terminal, KeysAtTheTooSmallNoticeDoNothing) {
    TMUX_REQUIRED();
    TmuxSession session({TALOX_BINARY}, options());
    ASSERT_TRUE(session.started());
    expect_main_screen(session);
    const std::string before = control();
    session.resize(30, 20);
    ASSERT_TRUE(session.wait_for("Talox needs a terminal of at l"));
    session.send_keys({"M-g", "M-r", "M-o", "Enter", "F1"});
    session.resize(70, 20);
    ASSERT_TRUE(session.wait_for("at least 80 x 24"));
    session.resize(80, 25);
    ASSERT_TRUE(session.wait_for("Options"));
    const std::string screen = session.capture();
    EXPECT_NE(screen.find("GBit: high"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Verify Load"), std::string::npos) << "a menu opened\n" << screen;
    EXPECT_EQ(screen.find(" Help "), std::string::npos) << screen;
    EXPECT_EQ(control(), before);
    session.send_keys({"M-F4"});
    quit_through_the_reminder(session);
}

TEST_F(Terminal, FindHexShowsTheMatch) {
    TMUX_REQUIRED();
    configure_slots();
    {
        SimBoard board(bench_dir());
        ASSERT_TRUE(board.ok()) << board.error();
        const uint8_t pattern[] = {0xC0, 0xFF, 0xEE};
        ASSERT_TRUE(board.card_poke(0x300, 0, 0x5A3, pattern, sizeof pattern));
    }
    TmuxSession session({TALOX_BINARY}, options());
    ASSERT_TRUE(session.started());
    expect_main_screen(session);
    EXPECT_EQ(session.capture().find("00005A0:"), std::string::npos);
    session.send_keys({"M-s", "h"});
    ASSERT_TRUE(session.wait_for("Hexadecimal:"));
    session.send_text("c0ffee");
    session.send_keys({"Enter"});
    ASSERT_TRUE(session.wait_for("00005A0:FF FF FF C0 FF EE"));
    session.send_keys({"F3"});
    ASSERT_TRUE(session.wait_for("Not found."));
    session.send_keys({"Enter"});
    ASSERT_TRUE(session.wait_gone("Not found."));
    session.send_keys({"M-F4"});
    quit_through_the_reminder(session);
}

// In a larger terminal, too: the main window takes its height, centred
// across it, and its View/Edit shows the rows it gains.
TEST_F(Terminal, HelpOpensOnF1AndCloses) {
    TMUX_REQUIRED();
    TmuxSession::Options o = options();
    o.columns = 100;
    o.rows = 30;
    TmuxSession session({TALOX_BINARY}, o);
    ASSERT_TRUE(session.started());
    expect_main_screen(session);
    const std::vector<std::string> lines = session.lines();
    ASSERT_EQ(lines.size(), 30u) << session.capture();
    EXPECT_EQ(lines[0].rfind(std::string(10, ' ') + "\u2554", 0), 0u) << session.capture();
    EXPECT_EQ(lines[29].rfind(std::string(10, ' ') + "\u255a", 0), 0u) << session.capture();
    EXPECT_NE(lines[24].find("0000140:"), std::string::npos) << "21 lines of View/Edit\n" << session.capture();
    EXPECT_NE(lines[26].find("Size:"), std::string::npos) << session.capture();
    session.send_keys({"F1"});
    ASSERT_TRUE(session.wait_for(" Help "));
    EXPECT_TRUE(session.wait_for("F10 - Refresh View/Edit"));
    EXPECT_TRUE(session.wait_for("Sht+F2 - Toggle Display Mode"));
    session.send_keys({"Enter"});
    ASSERT_TRUE(session.wait_gone(" Help "));
    session.send_keys({"M-F4"});
    quit_through_the_reminder(session);
}

TEST_F(Terminal, DosShellAndBack) {
    TMUX_REQUIRED();
    TmuxSession::Options o = options();
    o.env.push_back({"SHELL", "/bin/sh"});
    TmuxSession session({TALOX_BINARY}, o);
    ASSERT_TRUE(session.started());
    expect_main_screen(session);
    session.send_keys({"M-f", "d"});
    ASSERT_TRUE(session.wait_for("Type exit to return to Talox..."));
    EXPECT_TRUE(session.wait_gone("View/Edit")) << "the shell has the user's own screen";
    session.send_text("echo shell-$((6*7))");
    session.send_keys({"Enter"});
    ASSERT_TRUE(session.wait_for("shell-42"));
    session.send_text("exit");
    session.send_keys({"Enter"});
    ASSERT_TRUE(session.wait_for("View/Edit"));
    EXPECT_TRUE(session.wait_gone("shell-42")) << "the program's screen is repainted";
    EXPECT_TRUE(session.wait_for("Options"));
    session.send_keys({"M-F4"});
    quit_through_the_reminder(session);
}

TEST_F(Terminal, OutTogglesAndTheInPanelFollowTheBench) {
    TMUX_REQUIRED();
    TmuxSession session({TALOX_BINARY}, options());
    ASSERT_TRUE(session.started());
    expect_main_screen(session);
    ASSERT_TRUE(session.wait_for("User: off"));
    const std::string command = "TALOX_SIM='" + bench_dir() + "' '" TALOX_SIM_BINARY "' input user on > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(session.wait_for("User: on"));
    session.send_keys({"M-g"});
    EXPECT_TRUE(session.wait_for("GBit: LOCK"));
    EXPECT_TRUE(session.wait_for("GBit: low"));
    session.send_keys({"M-F4"});
    quit_through_the_reminder(session);
}

// The user's terminal after the program: its line settings as they were, and
// the program's screen gone with the alternate screen.
TEST_F(Terminal, TheTerminalIsAsItWasAfterExit) {
    TMUX_REQUIRED();
    const std::string before = path("stty-before");
    const std::string after = path("stty-after");
    const std::string script = "stty -g > '" + before + "'; \"$0\"; s=$?; stty -g > '" + after + "'; exit $s";
    TmuxSession session({"sh", "-c", script, TALOX_BINARY}, options());
    ASSERT_TRUE(session.started());
    expect_main_screen(session);
    session.send_keys({"M-F4"});
    quit_through_the_reminder(session);
    std::stringstream a, b;
    a << std::ifstream(before).rdbuf();
    b << std::ifstream(after).rdbuf();
    EXPECT_FALSE(a.str().empty());
    EXPECT_EQ(a.str(), b.str()) << "the line settings come back";
    for (const char* left : {"Talox", "\u2550", "\u2591", "Reminder"})
        EXPECT_TRUE(session.wait_gone(left, 2000)) << left << " is left on the screen";
}

// A second board fitted on the bench and configured: seen in Info, given its
// size, and on the I/O Addresses dialog.
TEST_F(Terminal, TwoUnitsInInfoSizeAndIoPort) {
    TMUX_REQUIRED();
    SimBench bench;
    std::string error;
    ASSERT_TRUE(sim_bench_load(bench_dir(), bench, error)) << error;
    SimUnit unit;
    unit.base = 0x320;
    unit.cards[0] = SimCard::PXA;
    bench.units.push_back(unit);
    ASSERT_TRUE(sim_bench_save(bench_dir(), bench, error)) << error;
    settings_defaults();
    io_base[1] = 0x320;
    unit_count = 2;
    memory_kb = 32;
    slot_config[0] = SLOT_WRITE_PROTECT | 3;  // the slot byte for 16 KB per unit
    ASSERT_EQ(settings_write(config_file()), 1);

    TmuxSession session({TALOX_BINARY}, options());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.wait_for("Size: 16 Kbyte (x2)", 20000)) << "the new board settles first";

    // The bar starts on " File "; the \u2261 menu lies to its left.
    session.send_keys({"Left", "Enter"});
    ASSERT_TRUE(session.wait_for("About..."));
    session.send_keys({"i"});
    ASSERT_TRUE(session.wait_for("2 emulators"));
    EXPECT_TRUE(session.wait_for("Unit 1 at 320-32Fh")) << session.capture();
    session.send_keys({"Enter"});
    ASSERT_TRUE(session.wait_gone("2 emulators"));

    session.send_keys({"M-o", "s"});
    ASSERT_TRUE(session.wait_for("Kbyte (x2)   "));
    session.send_keys({"M-s"});
    session.send_text("64");
    session.send_keys({"Enter"});
    ASSERT_TRUE(session.wait_for("Size: 64 Kbyte (x2)")) << session.capture();

    session.send_keys({"M-o", "i"});
    ASSERT_TRUE(session.wait_for("Unit 3 Base:"));
    const std::string dialog = session.capture();
    EXPECT_NE(dialog.find("(\u2022) 300-30Fh    ( ) 300-30Fh"), std::string::npos) << dialog;
    EXPECT_NE(dialog.find("( ) 320-32Fh    (\u2022) 320-32Fh"), std::string::npos) << dialog;
    session.send_keys({"Escape"});
    ASSERT_TRUE(session.wait_gone("Unit 3 Base:"));
    session.send_keys({"M-F4"});
    quit_through_the_reminder(session);
}

// The mouse as tmux passes xterm's SGR reports on: the About box's button,
// a menu and its item, a byte of the View/Edit, the wheel, and Quit; in a
// terminal of the screen's size and in a larger one, where the screen is
// centred.
class MouseTerminal : public Terminal, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(MouseTerminal, TheMouseDrivesTheProgram) {
    TMUX_REQUIRED();
    configure_slots();
    TmuxSession::Options sized = options();
    std::tie(sized.columns, sized.rows) = GetParam();
    TmuxSession session({TALOX_BINARY}, sized);
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.wait_for(" Talox (TM) ", 20000));
    click_on(session, "   OK   ");
    ASSERT_TRUE(session.wait_gone(" Talox (TM) "));

    click_on(session, " Options ");
    ASSERT_TRUE(session.wait_for("Environment..."));
    click_on(session, "Verify Load");
    ASSERT_TRUE(session.wait_gone("Environment..."));
    click_on(session, " Options ");
    ASSERT_TRUE(session.wait_for("Verify Load    off")) << "the click chose the item";
    click_on(session, "Reset: high");  // closes the menu, then drives the line
    ASSERT_TRUE(session.wait_for("Reset: low"));
    EXPECT_TRUE(session.wait_gone("Environment..."));

    // The third byte of the first line, then its low nibble on the second.
    const auto [column, row] = find_on_screen(session, "0000000:");
    ASSERT_GT(row, 0);
    session.send_text(sgr_click(column + 8 + 6, row));
    session.send_text("5a");
    ASSERT_TRUE(session.wait_for("0000000:FF FF 5A FF"));
    session.send_text(sgr_click(column + 8 + 1, row + 1));
    session.send_text("0");
    ASSERT_TRUE(session.wait_for("0000010:F0 FF"));
    session.send_text(sgr_wheel_down(column + 20, row + 5));
    ASSERT_TRUE(session.wait_for("0000030:"));
    EXPECT_TRUE(session.wait_gone("0000000:"));

    click_on(session, " File ");
    ASSERT_TRUE(session.wait_for("Quit     Alt+F4"));
    click_on(session, "Quit     Alt+F4");
    ASSERT_TRUE(session.wait_for("Save before quitting?"));
    click_on(session, "  No  ");
    quit_through_the_reminder(session);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MouseTerminal, ::testing::Values(std::make_pair(80, 25), std::make_pair(132, 43)));

}  // namespace

namespace {

// What a new terminal emulator gives: 80 x 24. The program runs there, and a
// resize while a dialog is open lays everything out again for the new size.
TEST_F(Terminal, RunsAt80x24AndFollowsAResizeWithADialogOpen) {
    TMUX_REQUIRED();
    TmuxSession::Options o = options();
    o.columns = 80;
    o.rows = 24;
    TmuxSession session({TALOX_BINARY}, o);
    ASSERT_TRUE(session.started());
    expect_main_screen(session);
    std::vector<std::string> lines = session.lines();
    ASSERT_EQ(lines.size(), 24u) << session.capture();
    EXPECT_EQ(lines[23].rfind("\u255a", 0), 0u) << session.capture();
    EXPECT_NE(lines[22].find("Width:"), std::string::npos) << session.capture();
    session.send_keys({"M-o", "Enter", "s"});
    ASSERT_TRUE(session.wait_for(" Size "));
    session.resize(200, 60);
    ASSERT_TRUE(session.wait_for("0000320:"));
    lines = session.lines();
    ASSERT_EQ(lines.size(), 60u) << session.capture();
    EXPECT_EQ(lines[59].rfind(std::string(60, ' ') + "\u255a", 0), 0u) << session.capture();
    size_t size_row = 0;
    for (size_t r = 0; r < lines.size(); ++r)
        if (lines[r].find(" Size ") != std::string::npos) size_row = r;
    EXPECT_EQ(size_row, 23u) << "the 13-row Size dialog centred on 60 rows\n" << session.capture();
    session.send_keys({"Escape"});
    ASSERT_TRUE(session.wait_gone(" Size "));
    session.resize(80, 24);
    ASSERT_TRUE(session.wait_gone("0000320:"));
    EXPECT_EQ(session.lines().size(), 24u);
    session.send_keys({"M-F4"});
    quit_through_the_reminder(session);
}

}  // namespace
