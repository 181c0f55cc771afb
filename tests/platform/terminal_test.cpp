// The terminal backend in a real terminal: this test program runs itself in
// tmux as the child below, which echoes every key's BIOS pair on its screen.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "platform/terminal/display_terminal.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/keys.h"
#include "platform/system/clock.h"
#include "platform/system/program.h"
#include "support/harness.h"
#include "support/pty.h"
#include "support/tmux.h"

namespace {

// Writes one cell per byte, with no wrapping at the end of a row.
void put_text(int col, int row, const std::string& text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i) {
        // The cast to uint8_t matters for bytes from 80h up: where char is signed, C9h would widen
        // to a negative number and overwrite the attribute. With 1Fh the cell is 1FC9h.
        const Cell cell = static_cast<Cell>(attr << 8 | static_cast<uint8_t>(text[i]));
        video_write(col + static_cast<int>(i), row, col + static_cast<int>(i), row, &cell);
    }
}

// "prøve 日本|" on row 20: a character code page 437 lacks, and two wide ones.
void put_names() {
    // A wide character takes two cells, itself and cell_wide_right: columns 7-8 and 9-10 here,
    // which puts '|' in column 11.
    const Cell cells[] = {cell_of('p', 0x07),          cell_of('r', 0x07),      cell_unicode(U'\u00F8', 0x07),
                          cell_of('v', 0x07),          cell_of('e', 0x07),      cell_of(' ', 0x07),
                          cell_unicode(U'\u65E5', 0x07), cell_wide_right(0x07), cell_unicode(U'\u672C', 0x07),
                          cell_wide_right(0x07),       cell_of('|', 0x07)};
    video_write(1, 20, 11, 20, cells);
}

// Run only by the tests below, inside tmux or a pseudo-terminal. Ctrl+B beeps,
// Ctrl+K asks for the block cursor, Ctrl+X crashes, Ctrl+R runs a program,
// Ctrl+P works like a long operation that only polls the keyboard, Ctrl+U shows
// names beyond code page 437, Ctrl+O overwrites the right half of a wide one
// and Ctrl+E asks for mouse reports (each is echoed as its cell too).
KeyCode ctrl(char letter) { return key_char(static_cast<uint8_t>(letter - 'a' + 1)); }

// The child's side of the tests. DISABLED_ keeps it out of a normal run; child_command() asks for
// it by name. The loop reads a key, does what a control key stands for, then adds the key's code
// to line and shows it, so a code on the screen tells the parent that the action before it is
// done.
TEST(TerminalChild, DISABLED_EchoKeys) {
    std::string error;
    ASSERT_TRUE(terminal_start(std::getenv("CHILD_MONO") != nullptr, error)) << error;
    // The last three bytes are box-drawing characters of code page 437; the parent looks for them
    // as U+2554, U+2550 and U+2557.
    put_text(1, 1, "Terminal ready \xC9\xCD\xBB", 0x1F);
    // Attribute 01h has to come out underlined in monochrome, which MonochromeUsesNoColours looks
    // for.
    put_text(60, 1, "underline", 0x01);
    std::string line;
    for (;;) {
        video_cursor_set(0, 24);
        const KeyCode key = key_read();
        // Leaves before the echo, so 'q' never shows up among the codes.
        if (key == key_char('q')) break;
        if (key == ctrl('b')) speaker_beep();
        if (key == ctrl('k')) video_cursor_shape(CursorShape::Solid);
        // Skips terminal_stop() below, so whatever restores the terminal has to run on the crash
        // itself.
        if (key == ctrl('x')) std::abort();
        // key_pressed() leaves the key that ends the loop for the next key_read(). Ctrl+P itself
        // is echoed only after the loop, so its 1910 comes just before that key's code.
        if (key == ctrl('p')) {
            put_text(1, 25, "polling", 0x07);
            while (!key_pressed()) clock_delay_ms(5);
        }
        if (key == ctrl('u')) put_names();
        if (key == ctrl('o')) put_text(10, 20, "x", 0x07);
        // The shell waits in read, which gives the parent time to look at the screen while the
        // program runs.
        if (key == ctrl('r')) program_run("/bin/sh", {"-c", "echo converter ran; read line"});
        if (key == ctrl('e')) display_mouse(true);
        char code[24];
        if (key == KEY_MOUSE_EVENT)
            std::snprintf(code, sizeof code, "M%d,%d ", mouse_event().column, mouse_event().row);
        else
            std::snprintf(code, sizeof code, "%04X ", key);
        line += code;
        // Paints only the row now being filled. A key's code takes five characters, so sixteen
        // fill a row: at 80 characters 2 + 1 - 1 keeps it on row 2, at 85 the text from index 80
        // on goes to row 3.
        put_text(1, 2 + static_cast<int>(line.size() / 80) - (line.size() % 80 == 0 ? 1 : 0),
                 line.substr((line.size() - 1) / 80 * 80), 0x07);
    }
    // Before the printf, so that "child done" lands on the user's own screen and not on the one
    // being left.
    terminal_stop();
    std::printf("child done\n");
}

TmuxSession::Options child_options(int columns, int rows) {
    TmuxSession::Options options;
    options.columns = columns;
    options.rows = rows;
    return options;
}

// The command that starts this same executable with the child as its one test, whatever directory
// or name it was started under.
std::vector<std::string> child_command() {
    char self[4096] = {};
    // readlink adds no terminating zero, so the string is cut to the length returned; a failure
    // gives -1 and thus an empty path.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return {std::string(self, n > 0 ? static_cast<size_t>(n) : 0), "--gtest_also_run_disabled_tests",
            "--gtest_filter=TerminalChild.DISABLED_EchoKeys"};
}

TEST(Terminal, KeysArriveAsBiosPairsAndTheScreenIsCentred) {
    TMUX_REQUIRED();
    TmuxSession session(child_command(), child_options(100, 30));
    ASSERT_TRUE(session.wait_for("Terminal ready"));
    const auto lines = session.lines();
    ASSERT_GT(lines.size(), 2u);
    // The 20 spare columns and 5 spare rows are split in two: 10 blank columns on the left and 2
    // blank rows on top.
    EXPECT_EQ(lines[2].find("Terminal ready \u2554\u2550\u2557"), 10u) << session.capture();

    session.send_keys({"a", "Up", "F1", "M-x", "C-Left", "Home", "End", "BTab", "F10", "M-F1", "S-F2", "C-PageUp",
                       "Delete", "Enter", "Tab", "BSpace"});
    // Sent apart from the rest, because an ESC with more bytes right behind it can be read as the
    // start of a key sequence or as Alt.
    session.send_keys({"Escape"});
    const std::string expected = "1E61 4800 3B00 2D00 7300 4700 4F00 0F00 4400 6800 5500 8400 5300 1C0D 0F09 0E08 011B";
    ASSERT_TRUE(session.wait_for("011B"));
    const auto shown = session.lines();
    ASSERT_GT(shown.size(), 4u);
    // Sixteen codes fill the screen's second row and Escape's goes to the third. substr(10) takes
    // off the left margin, and the space puts back the one that lines() does not give at a row's
    // end.
    EXPECT_EQ(shown[3].substr(10) + " " + shown[4].substr(10), expected);
    session.send_keys({"q"});
    EXPECT_TRUE(session.wait_for("child done"));
    EXPECT_EQ(session.capture().find("Terminal ready"), std::string::npos) << "the alternate screen was not left";
    EXPECT_EQ(session.wait_exit(), 0);
}

// Every key the program knows, as tmux sends it whatever the terminal type
// inside, and keys without a BIOS pair dropped.
TEST(Terminal, EveryKeyArrivesInEachTerminalType) {
    TMUX_REQUIRED();
    for (const char* term : {"tmux-256color", "screen", "xterm-256color"}) {
        SCOPED_TRACE(term);
        auto options = child_options(80, 25);
        options.term = term;
        TmuxSession session(child_command(), options);
        ASSERT_TRUE(session.wait_for("Terminal ready"));
        // One batch of keys with a BIOS pair; the last, Ctrl+Page Down, gives the 7600 waited for
        // below.
        session.send_keys({"a",       "Z",      "5",     "Enter",   "Tab",    "BTab", "BSpace", "IC",    "DC",
                           "Up",      "Down",   "Left",  "Right",   "Home",   "End",  "PPage",  "NPage", "F1",
                           "F2",      "F3",     "F4",    "F5",      "F6",     "F7",   "F8",     "F9",    "F10",
                           "S-F2",    "M-a",    "M-z",   "M-1",     "M-0",    "M-F1", "M-F4",   "M-F10", "C-Left",
                           "C-Right", "C-Home", "C-End", "C-PPage", "C-NPage"});
        ASSERT_TRUE(session.wait_for("7600"));
        session.send_keys({"Escape"});
        ASSERT_TRUE(session.wait_for("011B"));
        // The keys before z have no pair, so nothing may come between 011B and z's 2C7A. Waiting
        // for z also shows that the keys ahead of it were dealt with.
        session.send_keys({"F11", "F12", "C-Up", "M-Left", "M-Enter", "M-BSpace", "z"});
        ASSERT_TRUE(session.wait_for("2C7A"));
        const auto lines = session.lines();
        std::string shown;
        // lines() gives rows without their trailing blanks. Filled up to 80 again, the rows join
        // into one run of codes with a single space between them; the blanks of the empty rows go
        // in the next statement.
        for (size_t row = 1; row < lines.size(); ++row) shown += lines[row] + std::string(80 - lines[row].size(), ' ');
        shown.erase(shown.find_last_not_of(' ') + 1);
        EXPECT_EQ(shown,
                  "1E61 2C5A 0635 1C0D 0F09 0F00 0E08 5200 5300 4800 5000 4B00 4D00 4700 4F00 4900 "
                  "5100 3B00 3C00 3D00 3E00 3F00 4000 4100 4200 4300 4400 5500 1E00 2C00 7800 8100 "
                  "6800 6B00 7100 7300 7400 7700 7500 8400 7600 011B 2C7A");
        session.send_keys({"q"});
        EXPECT_EQ(session.wait_exit(), 0);
    }
}

TEST(Terminal, CharactersBeyondCodePage437AndWideOnesAreShown) {
    TMUX_REQUIRED();
    TmuxSession session(child_command(), child_options(80, 25));
    ASSERT_TRUE(session.wait_for("Terminal ready"));
    session.send_keys({"C-u"});
    ASSERT_TRUE(session.wait_for("pr\u00F8ve"));
    EXPECT_EQ(session.lines().at(19), "pr\u00F8ve \u65E5\u672C|") << session.capture();
    // A wide character that lost its right half shows its stand-in.
    session.send_keys({"C-o"});
    // Ctrl+O writes 'x' to column 10, the right half of the second wide character. Its left half
    // in column 9 then has to show as a question mark.
    ASSERT_TRUE(session.wait_for("x|"));
    EXPECT_EQ(session.lines().at(19), "pr\u00F8ve \u65E5?x|") << session.capture();
    session.send_keys({"q"});
    EXPECT_EQ(session.wait_exit(), 0);
}

TEST(Terminal, SmallTerminalAsksForMoreRoomUntilResized) {
    TMUX_REQUIRED();
    TmuxSession session(child_command(), child_options(70, 20));
    ASSERT_TRUE(session.wait_for("at least 80 x 25"));
    EXPECT_EQ(session.capture().find("Terminal ready"), std::string::npos);
    // The same child goes on: the resize alone must bring up the screen it had already drawn.
    session.resize(80, 25);
    EXPECT_TRUE(session.wait_for("Terminal ready"));
    // At exactly 80 x 25 there is no margin, so the text begins at offset 0.
    EXPECT_EQ(session.lines().at(0).find("Terminal ready"), 0u);
    session.send_keys({"q"});
    EXPECT_EQ(session.wait_exit(), 0);
}

// Keys typed at the "too small" notice are dropped, whether the program waits
// for a key or only polls: they would act on a screen the user cannot see. A
// notice cut to 30 columns, then the whole one after a resize, shows that the
// keys were read while it was up.
TEST(Terminal, KeysAtTheSmallTerminalNoticeAreDropped) {
    TMUX_REQUIRED();
    for (const bool polling : {false, true}) {
        SCOPED_TRACE(polling ? "polling" : "waiting");
        TmuxSession session(child_command(), child_options(80, 25));
        ASSERT_TRUE(session.wait_for("Terminal ready"));
        if (polling) {
            session.send_keys({"C-p"});
            ASSERT_TRUE(session.wait_for("polling"));
        }
        session.resize(30, 20);
        ASSERT_TRUE(session.wait_for("Talox needs a terminal of at l"));
        // The 'q' among them would end the child if it got through, and the waits below would
        // fail.
        session.send_keys({"a", "M-g", "Enter", "q"});
        session.resize(70, 20);
        ASSERT_TRUE(session.wait_for("at least 80 x 25"));
        session.resize(80, 25);
        ASSERT_TRUE(session.wait_for("Terminal ready"));
        // The first key after the notice has gone; its code shows that keys count again and marks
        // the end of what has to be checked.
        session.send_keys({"z"});
        ASSERT_TRUE(session.wait_for("2C7A"));
        const std::string echoed = session.lines().at(1);
        EXPECT_EQ(echoed.find("1E61"), std::string::npos) << echoed;
        EXPECT_EQ(echoed.find("2200"), std::string::npos) << echoed;
        EXPECT_EQ(echoed.find("1C0D"), std::string::npos) << echoed;
        // rfind from position 0 tests for a prefix. When polling, Ctrl+P's own 1910 comes first,
        // as it is echoed once z has ended the loop.
        EXPECT_EQ(echoed.rfind(polling ? "1910 2C7A" : "2C7A", 0), 0u) << echoed;
        session.send_keys({"q"});
        EXPECT_EQ(session.wait_exit(), 0);
    }
}

// "Terminal ready" is bright white on blue: a bright colour where the terminal
// has sixteen, bold white where it has eight.
TEST(Terminal, BrightForegroundsAreBrightColoursOrBold) {
    TMUX_REQUIRED();
    // Attribute 1Fh in the two forms that capture(true) gives back with its escape sequences: 97
    // is bright white itself, 1 with 37 is bold and plain white; 44 is the blue background in
    // both.
    const std::pair<const char*, const char*> cases[] = {{"tmux-256color", "\x1b[97m\x1b[44mTerminal ready"},
                                                         {"screen", "\x1b[1m\x1b[37m\x1b[44mTerminal ready"}};
    for (const auto& [term, expected] : cases) {
        auto options = child_options(80, 25);
        options.term = term;
        TmuxSession session(child_command(), options);
        ASSERT_TRUE(session.wait_for("Terminal ready"));
        EXPECT_NE(session.capture(true).find(expected), std::string::npos) << term << "\n" << session.capture(true);
        session.send_keys({"q"});
        EXPECT_EQ(session.wait_exit(), 0);
    }
}

TEST(Terminal, MonochromeUsesNoColours) {
    TMUX_REQUIRED();
    auto options = child_options(80, 25);
    // The child looks only at whether the variable is set, not at its value.
    options.env = {{"CHILD_MONO", "1"}};
    TmuxSession session(child_command(), options);
    ASSERT_TRUE(session.wait_for("Terminal ready"));
    const std::string screen = session.capture(true);
    // 40 to 47 are the background colours; 4 alone underlines, 49 is the default background.
    for (size_t at = screen.find("\x1b[4"); at != std::string::npos; at = screen.find("\x1b[4", at + 1))
        EXPECT_FALSE(screen[at + 3] >= '0' && screen[at + 3] <= '7') << "a background colour in monochrome";
    // Without colours, the bright white of attribute 1Fh is left with bold to show it.
    EXPECT_NE(screen.find("\x1b[1m"), std::string::npos) << "bright text is not bold";
    EXPECT_NE(screen.find("\x1b[4munderline"), std::string::npos) << "attribute 01h is not underlined\n" << screen;
    session.send_keys({"q"});
    EXPECT_EQ(session.wait_exit(), 0);
}

// The sequences xterm-256color's description gives.
constexpr char ENTER_ALTERNATE[] = "\x1b[?1049h";
constexpr char LEAVE_ALTERNATE[] = "\x1b[?1049l";
constexpr char UNDERLINE_CURSOR[] = "\x1b[3 q";
constexpr char BLOCK_CURSOR[] = "\x1b[1 q";
constexpr char CURSOR_RESET[] = "\x1b[2 q";

TEST(Terminal, CursorShapeAndBellReachTheTerminalWhenAsked) {
    // A pseudo-terminal gives the raw bytes the child writes, where tmux would show only their
    // effect; this is what lets the test check sequences and their order.
    PtySession session(child_command(), PtySession::Options());
    ASSERT_TRUE(session.wait_for("Terminal ready"));
    // The search begins where the alternate screen is entered, so a shape asked for earlier does
    // not count. If the entry itself is missing, the start is npos and the check fails too.
    EXPECT_NE(session.output().find(UNDERLINE_CURSOR, session.output().find(ENTER_ALTERNATE)), std::string::npos)
        << "the underline cursor was not asked for";
    // Output only grows, so its length before a key is sent marks where the answer to that key can
    // begin. Without it a later wait could be met by something written earlier.
    size_t mark = session.output().size();
    session.send("\x0b");  // Ctrl+K
    EXPECT_TRUE(session.wait_for(BLOCK_CURSOR, mark));
    mark = session.output().size();
    session.send("\x02");  // Ctrl+B
    EXPECT_TRUE(session.wait_for("\a", mark));
    mark = session.output().size();
    session.send("q");
    ASSERT_TRUE(session.wait_for("child done", mark));
    const size_t reset = session.output().find(CURSOR_RESET, mark);
    const size_t left = session.output().find(LEAVE_ALTERNATE, mark);
    ASSERT_NE(left, std::string::npos);
    // A reset that never came is npos, the largest value, so this fails for a missing one as well
    // as for a late one.
    EXPECT_LT(reset, left) << "the cursor shape was not reset before leaving";
    EXPECT_EQ(session.wait_exit(), 0);
}

TEST(Terminal, RedirectedOutputGetsNoTerminalSequences) {
    const TempDir temp;
    const std::string name = temp.path() + "/out";
    PtySession::Options options;
    // Standard output goes to the file while the pseudo-terminal remains the child's terminal: the
    // sequences must follow the terminal, the plain text the file.
    options.stdout_file = name;
    {
        PtySession session(child_command(), options);
        ASSERT_TRUE(session.wait_for("Terminal ready"));
        // Ctrl+K first, so that a cursor sequence is certain to be sent during the run, then 'q'.
        session.send("\x0bq");
        EXPECT_EQ(session.wait_exit(), 0);
        EXPECT_NE(session.output().find(BLOCK_CURSOR), std::string::npos);
    }
    std::FILE* out = std::fopen(name.c_str(), "rb");
    ASSERT_NE(out, nullptr);
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
    std::fclose(out);
    EXPECT_NE(text.find("child done"), std::string::npos);
    // The output holds "child done" and the test framework's lines, none of which needs an ESC.
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << "terminal sequences in standard output";
}

constexpr char MOUSE_ON[] = "\x1b[?1000h\x1b[?1006h";
// Undoes MOUSE_ON in reverse: 1006 selects the form of the reports, 1000 turns on the reports of
// buttons.
constexpr char MOUSE_OFF[] = "\x1b[?1006l\x1b[?1000l";

TEST(Terminal, MouseReportsAreAskedForAndStoppedForAChildAndAtTheEnd) {
    PtySession session(child_command(), PtySession::Options());
    ASSERT_TRUE(session.wait_for("Terminal ready"));
    EXPECT_EQ(session.output().find("\x1b[?1000h"), std::string::npos) << "reports before they were asked for";
    size_t mark = session.output().size();
    session.send("\x05");  // Ctrl+E
    ASSERT_TRUE(session.wait_for(MOUSE_ON, mark));
    // Button reports only: no motion or highlight tracking, nothing that takes
    // Shift+drag from the terminal's own selection.
    for (const char* mode : {"\x1b[?1001h", "\x1b[?1002h", "\x1b[?1003h", "\x1b[?1005h", "\x1b[?1015h"})
        EXPECT_EQ(session.output().find(mode), std::string::npos) << mode + 1;
    mark = session.output().size();
    session.send("\x12");  // Ctrl+R: a program runs
    ASSERT_TRUE(session.wait_for("converter ran", mark));
    const size_t off = session.output().find(MOUSE_OFF, mark);
    // Both searches start at the mark, before Ctrl+R. As npos is the largest value, reports that
    // were not stopped at all fail here too.
    EXPECT_LT(off, session.output().find("converter ran", mark)) << "reports stayed on for the program";
    mark = session.output().size();
    // Ends the shell's read, so the program finishes and the child takes the terminal back.
    session.send("\r");
    ASSERT_TRUE(session.wait_for(MOUSE_ON, mark)) << "reports not asked for again";
    mark = session.output().size();
    session.send("q");
    ASSERT_TRUE(session.wait_for("child done", mark));
    const size_t stop = session.output().find(MOUSE_OFF, mark);
    EXPECT_LT(stop, session.output().find(LEAVE_ALTERNATE, mark)) << "reports left on at the end";
    EXPECT_EQ(session.wait_exit(), 0);
}

// A 100 x 29 terminal shows the screen from column 11 and row 3.
TEST(Terminal, AClickArrivesInTheScreensCells) {
    PtySession::Options options;
    options.columns = 100;
    options.rows = 29;
    PtySession session(child_command(), options);
    ASSERT_TRUE(session.wait_for("Terminal ready"));
    session.send("\x05");
    ASSERT_TRUE(session.wait_for(MOUSE_ON));
    size_t mark = session.output().size();
    // A press at terminal cell 12, 4 and its release, then the wheel split over two writes.
    session.send("\x1b[<0;12;4M\x1b[<0;12;4m\x1b[<65;1");
    // Completes the report begun at the end of the last write: button 65 at terminal cell 11, 3.
    // The half that came first has to be kept until this arrives.
    session.send("1;3M");
    // The margins are (100 - 80) / 2 = 10 columns and (29 - 25) / 2 = 2 rows, and the event counts
    // from 0: terminal cell 12, 4 becomes 12 - 10 - 1 = 1 and 4 - 2 - 1 = 1. The wheel at 11, 3
    // becomes 0, 0.
    EXPECT_TRUE(session.wait_for("M1,1", mark));
    EXPECT_TRUE(session.wait_for("M0,0", session.output().find("M1,1", mark)));
    mark = session.output().size();
    session.send("\x18");  // Ctrl+X: a crash still stops the reports
    EXPECT_EQ(session.wait_exit(), 128 + SIGABRT);
    EXPECT_NE(session.output().find(MOUSE_OFF, mark), std::string::npos);
}

TEST(Terminal, AResizeRepaintsWhileTheProgramOnlyPolls) {
    PtySession session(child_command(), PtySession::Options());
    ASSERT_TRUE(session.wait_for("Terminal ready"));
    session.send("\x10");  // Ctrl+P
    ASSERT_TRUE(session.wait_for("polling"));
    // Taken after the first painting, so the "Terminal ready" found below must come from the
    // repaint. No key is sent until then: the child sits in its key_pressed() loop, and that alone
    // has to notice both resizes.
    const size_t mark = session.output().size();
    session.resize(70, 20);
    EXPECT_TRUE(session.wait_for("at least 80 x 25", mark, 3000));
    session.resize(80, 25);
    EXPECT_TRUE(session.wait_for("Terminal ready", mark, 3000));
    // 'x' ends the polling loop and is then read as a normal key; 'q' ends the child.
    session.send("xq");
    EXPECT_EQ(session.wait_exit(), 0);
}

TEST(Terminal, ACrashGivesTheTerminalBack) {
    PtySession session(child_command(), PtySession::Options());
    ASSERT_TRUE(session.wait_for("Terminal ready"));
    // With ECHO and ICANON off, keys reach the child one by one and are not shown by the terminal
    // driver. The check makes sure that there is something to restore.
    EXPECT_EQ(session.modes().c_lflag & (ECHO | ICANON), 0u) << "the program's modes are not in force";
    const size_t mark = session.output().size();
    session.send("\x18");  // Ctrl+X
    // 128 plus the signal's number is how a shell reports a death by signal; SIGABRT from abort()
    // must still be visible there after the clean-up.
    EXPECT_EQ(session.wait_exit(), 128 + SIGABRT);
    EXPECT_NE(session.output().find(LEAVE_ALTERNATE, mark), std::string::npos);
    // Both flags have to be back, or the user's shell would be left without echo and line editing.
    EXPECT_EQ(session.modes().c_lflag & (ECHO | ICANON), static_cast<tcflag_t>(ECHO | ICANON));
}

TEST(Terminal, AProgramRunGetsTheUsersScreenAndGivesItBack) {
    TMUX_REQUIRED();
    // The shell puts a line on the user's screen, then exec replaces it with the child, so
    // wait_exit() below gets the child's own status. The first word after the script becomes $0
    // and the rest $@, which together are child_command().
    std::vector<std::string> command{"/bin/sh", "-c", "echo user text; exec \"$0\" \"$@\""};
    for (const std::string& word : child_command()) command.push_back(word);
    // Room for the test program's own lines without scrolling.
    TmuxSession session(command, child_options(80, 40));
    ASSERT_TRUE(session.wait_for("Terminal ready"));
    EXPECT_EQ(session.capture().find("user text"), std::string::npos);
    session.send_keys({"C-r"});
    ASSERT_TRUE(session.wait_for("converter ran"));
    const std::string during = session.capture();
    // The user's screen comes back with its first line in place, and the program writes below it.
    EXPECT_EQ(during.rfind("user text\n", 0), 0u) << during;
    EXPECT_EQ(during.find("Terminal ready"), std::string::npos) << during;
    session.send_keys({"Enter"});
    ASSERT_TRUE(session.wait_for("Terminal ready"));
    // Back on the child's screen, repainted; the program's output stays behind on the user's.
    EXPECT_EQ(session.capture().find("converter ran"), std::string::npos);
    session.send_keys({"a"});
    EXPECT_TRUE(session.wait_for("1E61"));
    session.send_keys({"q"});
    EXPECT_TRUE(session.wait_for("child done"));
    const std::string after = session.capture();
    // Once the child has ended, the user's screen still holds what the program wrote and nothing
    // of the child's own screen.
    EXPECT_NE(after.find("converter ran"), std::string::npos) << after;
    EXPECT_EQ(after.find("Terminal ready"), std::string::npos) << after;
    EXPECT_EQ(session.wait_exit(), 0);
}

}  // namespace
