/*
 * Drives message boxes, progress windows and wait windows and checks what reaches the reporter
 * that is set: cells of an 80 by 25 text screen, calls noted by a recorder, or writes on standard
 * error. A message box blocks until a key answers it, so a tick handler photographs the screen
 * while the box is up, and the queued keys then let the call return. Progress bars and static
 * texts are also checked directly, on a canvas or on the screen. Reporters are global, so the
 * fixture puts the default one back after a test.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/terminal/cp437.h"
#include "platform/terminal/locale_text.h"
#include "platform/terminal/keys.h"
#include "platform/system/clock.h"
#include "platform/system/heap.h"
#include "support/harness.h"
#include "support/recorder.h"
#include "ui/message_box.h"
#include "ui/window.h"

namespace {

// The main screen rings the bell after a command that changed the heap; the
// first box or progress window of a run must not be such a change. Nothing
// before this test in its run has reported (each test runs on its own).
TEST(ScreenReporter, ReportsWithoutHeap) {
    // The count is taken before registration, so anything that registering or the first reporter()
    // call took from the heap would show as a difference.
    const size_t before = heap_in_use();
    screen_reporter_register();
    Reporter& first = reporter();
    EXPECT_EQ(heap_in_use(), before);
    reporter_set(stderr_reporter());
    reporter_set(nullptr);
    // Addresses are compared: a null reporter must bring back the very same object, not an equal
    // new one.
    EXPECT_EQ(&reporter(), &first) << "the screen again";
    EXPECT_EQ(heap_in_use(), before);
}

class MessageBoxTest : public TaloxTest {
protected:
    void SetUp() override {
        TaloxTest::SetUp();
        // The attributes expected below are mostly colour ones; a test that wants the monochrome
        // look switches it on itself.
        set_monochrome(false);
    }
    void TearDown() override {
        reporter_set(nullptr);
        TaloxTest::TearDown();
    }

    // Keys that first let one tick pass, on which the screen is photographed.
    void photograph_then(std::initializer_list<KeyCode> list) {
        // An empty shot tells the handler to take a picture, so a test can call this again for a
        // second box.
        shot.clear();
        // The first tick fills the vector, which makes later ticks return early and keeps the
        // picture from being overwritten after the box has closed. The handler stays set and holds
        // a pointer to this fixture.
        tick_handler_set([this] {
            if (!shot.empty()) return;
            shot.resize(80 * 25);
            video_read(1, 1, 80, 25, shot.data());
        });
        // The pause must be queued ahead of the keys; without it the box could be answered and
        // gone before a tick came, leaving the shot empty.
        pause(60);
        keys(list);
    }
    uint8_t shot_char(int col, int row) const {
        // Positions count from 1 and cells lie row by row, so column 21 of row 9 is index 8 * 80 +
        // 20 = 660. The cast keeps the low byte, which is the character; the attribute is in the
        // high byte.
        return static_cast<uint8_t>(shot[static_cast<size_t>((row - 1) * 80 + col - 1)]);
    }
    uint8_t shot_attr(int col, int row) const {
        return static_cast<uint8_t>(shot[static_cast<size_t>((row - 1) * 80 + col - 1)] >> 8);
    }
    std::string shot_text(int col, int row, int len) const {
        std::string s;
        for (int i = 0; i < len; ++i) s += static_cast<char>(shot_char(col + i, row));
        return s;
    }
    std::vector<Cell> read_screen() const {
        std::vector<Cell> cells(80 * 25);
        video_read(1, 1, 80, 25, cells.data());
        return cells;
    }

    std::vector<Cell> shot;
};

// Ten characters need less than the minimum width, so the box takes 40 columns, centred: (80 - 40)
// / 2 = 20 columns stay free on its left.
TEST_F(MessageBoxTest, ShortTextGeometry) {
    const auto before = read_screen();
    photograph_then({KEY_ENTER});
    EXPECT_EQ(message_box("Not found.", nullptr, BUTTONS_OK), 0);
    // The helpers index the shot without a check, so the test must stop here if no tick came.
    ASSERT_FALSE(shot.empty());
    // Columns 21..60, rows 9..16.
    EXPECT_EQ(shot_char(21, 9), 0xC9);
    EXPECT_EQ(shot_char(60, 9), 0xBB);
    EXPECT_EQ(shot_char(21, 16), 0xC8);
    EXPECT_EQ(shot_char(60, 16), 0xBC);
    EXPECT_EQ(shot_text(36, 9, 9), " Message ");
    EXPECT_EQ(shot_attr(36, 9), 0x4F);
    EXPECT_EQ(shot_text(24, 11, 10), "Not found.");
    EXPECT_EQ(shot_text(47, 14, 6), "  OK  ");
    EXPECT_EQ(shot_attr(47, 14), 0x2F) << "OK has the focus";
    EXPECT_EQ(shot_attr(61, 10), 0x08) << "shadow";
    // Closing the box must put back all it covered, the shadow outside the frame included.
    EXPECT_EQ(read_screen(), before);
}

TEST_F(MessageBoxTest, WideTextAndSecondLineGeometry) {
    // A box is six columns wider than its text once that exceeds the minimum: 50 + 6 = 56, with
    // the left edge at (80 - 56) / 2 + 1 = 13.
    const std::string fifty(50, 'x');
    photograph_then({KEY_ESC});
    EXPECT_EQ(message_box(fifty.c_str(), nullptr, BUTTONS_OK_CANCEL), -1);
    // 56 columns from column 13: OK at window column 33, Cancel at 42.
    EXPECT_EQ(shot_char(13, 9), 0xC9);
    EXPECT_EQ(shot_char(68, 9), 0xBB);
    EXPECT_EQ(shot_text(16, 11, 50), fifty);
    EXPECT_EQ(shot_text(46, 14, 6), "  OK  ");
    EXPECT_EQ(shot_text(55, 14, 10), "  Cancel  ");

    // Here the second line is the longer one and sets the width: 60 + 6 = 66.
    const std::string second(60, 'y');
    photograph_then({KEY_ENTER});
    EXPECT_EQ(message_box("Cannot open file", second.c_str(), BUTTONS_OK), 0);
    // 66 columns from column 8; the second line at window column 4.
    EXPECT_EQ(shot_char(8, 9), 0xC9);
    EXPECT_EQ(shot_char(73, 9), 0xBB);
    EXPECT_EQ(shot_text(11, 11, 16), "Cannot open file");
    EXPECT_EQ(shot_text(12, 12, 60), second);
    EXPECT_EQ(shot_text(60, 14, 6), "  OK  ");
}

TEST_F(MessageBoxTest, TextWiderThanScreenIsCutSoTheBoxShows) {
    const std::string long_text(100, 'a');
    const std::string long_path = "/home/user/projects/" + std::string(100, 'p') + "/image.hex";
    // The letter c answers this three-button box, and the call returns 0 for it.
    photograph_then({key_char('c')});
    EXPECT_EQ(message_box(long_text.c_str(), long_path.c_str(), BUTTONS_OK_NO_CANCEL), 0);
    ASSERT_FALSE(shot.empty());
    // The box takes the whole width; both lines end in "..." inside the frame.
    EXPECT_EQ(shot_char(1, 9), 0xC9);
    EXPECT_EQ(shot_char(80, 9), 0xBB);
    // The first line has columns 4 to 79, which is 76 cells: 73 characters and three dots. The
    // second starts one column later and so keeps 72 characters. Column 80 must still show the
    // frame.
    EXPECT_EQ(shot_text(4, 11, 76), std::string(73, 'a') + "...");
    EXPECT_EQ(shot_char(80, 11), 0xBA);
    EXPECT_EQ(shot_text(5, 12, 75), long_path.substr(0, 72) + "...");
    EXPECT_EQ(shot_char(80, 12), 0xBA);
    EXPECT_EQ(shot_text(49, 14, 6), "  OK  ");
    EXPECT_EQ(shot_text(58, 14, 6), "  No  ");
    EXPECT_EQ(shot_text(67, 14, 10), "  Cancel  ");
}

// A path is shown as the user's locale has it, measured and cut by cells.
TEST_F(MessageBoxTest, Utf8PathsAreShownByTheirCells) {
    std::string wide_path = "/";
    for (int i = 0; i < 40; ++i) wide_path += "\xE6\x97\xA5";  // 81 cells with the slash
    const std::string name = "/tmp/pr\xC3\xB8ve_\xC3\xBC\xE2\x82\xAC.hex";  // 17 cells, 21 bytes
    // Here len counts cells, not characters: a wide character takes two cells, and a cell for
    // which cell_character gives zero adds nothing to the text.
    const auto shot_utf8 = [this](int col, int row, int len) {
        std::string s;
        for (int i = 0; i < len; ++i)
            if (const char32_t ch = cell_character(shot[static_cast<size_t>((row - 1) * 80 + col - 1 + i)]))
                s += utf8_encode(ch);
        return s;
    };
    photograph_then({KEY_ENTER});
    message_box("Unable to open:", name.c_str(), BUTTONS_OK);
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(shot_char(21, 9), 0xC9) << "the smallest box, 40 cells wide";
    // The eighteenth cell is read too, to show a blank right after the name, which is 17 cells
    // wide.
    EXPECT_EQ(shot_utf8(25, 12, 18), "/tmp/pr\u00F8ve_\u00FC\u20AC.hex ");

    photograph_then({KEY_ENTER});
    message_box("Unable to open:", wide_path.c_str(), BUTTONS_OK);
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(shot_char(1, 9), 0xC9);
    std::string cut = "/";
    // Three of the 75 cells go to the dots, which leaves 72. The slash and 35 wide characters fill
    // 71; one more would need 73, so a cell stays blank instead of showing half a character.
    for (int i = 0; i < 35; ++i) cut += "\u65E5";
    EXPECT_EQ(shot_utf8(5, 12, 75), cut + " ...") << "35 wide characters, a blank, then the dots";
    EXPECT_EQ(shot_char(80, 12), 0xBA);
}

TEST_F(MessageBoxTest, ProgressBarFill) {
    // The window is not opened, so the bars are read from their canvases. With a range of 0 to 9,
    // a value fills value * 32 / 9 cells, rounded down: 5 gives 160 / 9 = 17.
    WindowPtr w = window_create({0, 0, 40, 6}, {.frame = FRAME_DOUBLE_TOP, .scheme = SCHEME_PROGRESS}, "");
    ProgressBar* bar = progress_bar_create(4, 2, 32, 1, 0, 9, w.get());
    ASSERT_NE(bar, nullptr);
    auto filled = [&] {
        int n = 0;
        for (Cell c : bar->canvas.cells) n += (c & 0xFF) == 0xDB;
        return n;
    };
    EXPECT_EQ(filled(), 0);
    EXPECT_EQ(bar->canvas.cells[0] >> 8, 0x3A);
    struct Case {
        int value, cells;
    } cases[] = {{0, 0}, {1, 3}, {5, 17}, {9, 32}};
    // Each value gets a fresh bar, because a bar does not shrink and would carry an earlier fill
    // over.
    for (const Case& c : cases) {
        ProgressBar* fresh = progress_bar_create(4, 3, 32, 1, 0, 9, w.get());
        progress_bar_set(fresh, c.value);
        int n = 0;
        for (Cell cell : fresh->canvas.cells) n += (cell & 0xFF) == 0xDB;
        EXPECT_EQ(n, c.cells) << c.value;
    }
    progress_bar_set(bar, 5);
    progress_bar_set(bar, 2);
    EXPECT_EQ(filled(), 17) << "a smaller value leaves the longer bar";
    progress_bar_set(bar, 100);
    EXPECT_EQ(filled(), 32);

    // An empty range leaves nothing to divide by; creation alone must fill this bar, without a
    // call to progress_bar_set.
    ProgressBar* empty = progress_bar_create(4, 4, 10, 1, 0, 0, w.get());
    int n = 0;
    for (Cell cell : empty->canvas.cells) n += (cell & 0xFF) == 0xDB;
    EXPECT_EQ(n, 10) << "minimum = maximum is full at once";
    ProgressBar* low = progress_bar_create(4, 4, 10, 1, 5, 15, w.get());
    progress_bar_set(low, -3);
    n = 0;
    for (Cell cell : low->canvas.cells) n += (cell & 0xFF) == 0xDB;
    EXPECT_EQ(n, 0);
    // A null bar is accepted and must simply do nothing.
    progress_bar_set(nullptr, 3);
}

TEST_F(MessageBoxTest, MonochromeProgressBarGetsFrame) {
    set_monochrome(true);
    WindowPtr w = window_create({0, 0, 40, 6}, {.frame = FRAME_DOUBLE_TOP, .scheme = SCHEME_PROGRESS}, "");
    // The bar covers x 4 to 35 of row 2. Its frame goes one cell outside that on the window's own
    // canvas: x 3 and 36, rows 1 and 3, counted from 0.
    ProgressBar* bar = progress_bar_create(4, 2, 32, 1, 0, 9, w.get());
    EXPECT_EQ(bar->canvas.cells[0] >> 8, 0x0F);
    const Canvas& c = w->canvas;
    auto cell = [&](int x, int y) { return c.cells[static_cast<size_t>(y * c.width + x)]; };
    EXPECT_EQ(cell(3, 1), 0x07DA);
    EXPECT_EQ(cell(36, 1), 0x07BF);
    EXPECT_EQ(cell(3, 2), 0x07B3);
    EXPECT_EQ(cell(36, 3), 0x07D9);
}

TEST_F(MessageBoxTest, StaticTextCutsAndKeepsLastColumnBlank) {
    WindowPtr w = window_create({1, 1, 30, 5}, {.frame = FRAME_DOUBLE, .scheme = SCHEME_MESSAGE}, "");
    // An attribute of -1 takes the colour from the window's scheme; any other, as in the next
    // call, is used as given.
    StaticText* text = static_text_create(2, 1, 10, 1, -1, w.get());
    StaticText* fixed = static_text_create(2, 2, 10, 1, 0x1E, w.get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->attribute, scheme_table[2][4]);
    EXPECT_EQ(fixed->attribute, 0x1E);
    window_open(w.get());
    // With the last of ten columns kept blank, nine remain for six letters and three dots.
    static_text_set(text, 0, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(screen_text(3, 2, 10), "ABCDEF... ");
    // The offset puts a blank first, and the rest of the field is cleared too, so nothing of the
    // longer text remains.
    static_text_set(text, 1, "XY");
    EXPECT_EQ(screen_text(3, 2, 10), " XY       ");
    EXPECT_EQ(screen_attr(4, 2), scheme_table[2][4]);
    static_text_set(nullptr, 0, "ignored");
    EXPECT_EQ(screen_busy, 0);
    window_close(w.get());
    // The control still exists after window_close and may be set, but a closed window must not
    // draw.
    static_text_set(text, 0, "HIDDEN");
    EXPECT_FALSE(screen_contains("HIDDEN"));
}

TEST_F(MessageBoxTest, ProgressWindowLayoutAndEscape) {
    const auto before = read_screen();
    ProgressBar* bar = nullptr;
    // The bar comes back through the reference argument. Ten steps give it the range 0 to 9, so
    // the value 9 below fills it.
    WindowPtr w = progress_window_open(" Loading ", 10, bar);
    ASSERT_TRUE(w);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(w->x, 21);
    EXPECT_EQ(w->y, 10);
    EXPECT_EQ(screen_char(22, 10), 0xD5);
    EXPECT_EQ(screen_text(36, 10, 9), " Loading ");
    EXPECT_EQ(screen_text(30, 14, 22), "Press ESC Key To Abort");
    EXPECT_EQ(screen_attr(23, 14), scheme_table[1][4]);
    EXPECT_EQ(screen_attr(58, 14), scheme_table[1][4]);
    EXPECT_EQ(screen_attr(22, 14), scheme_table[1][1]);
    EXPECT_EQ(screen_text(25, 12, 32), std::string(32, ' '));
    progress_bar_set(bar, 9);
    progress_bar_draw(bar);
    EXPECT_EQ(screen_text(25, 12, 32), std::string(32, '\xDB'));

    EXPECT_FALSE(progress_escape());
    // Polling for Esc takes keys out of the queue, so a key typed for something else is lost.
    keys({key_char('a')});
    EXPECT_FALSE(progress_escape());
    EXPECT_EQ(keys_left(), 0u) << "other keys are read and dropped";
    keys({KEY_ESC});
    EXPECT_TRUE(progress_escape());
    window_destroy(w);
    EXPECT_EQ(read_screen(), before);

    WindowPtr scan = progress_window_open(" Scanning ", 4, bar, WITHOUT_ESC_ROW);
    EXPECT_EQ(scan->canvas.height, 5);
    EXPECT_FALSE(screen_contains("Press ESC Key To Abort"));
}

// Set a step at a time, as the engines do: every percentage of the run reaches
// the reporter and the bar on the screen is always the one of the last step.
TEST_F(MessageBoxTest, ProgressWindowShowsEveryPercentageAndCellOfItsSteps) {
    // A single step has no range to divide and counts as 100 percent at once. Seven steps have a
    // span of 6 and give 0, 16, 33, 50, 66, 83 and 100; with 257 or 4096 steps, several share a
    // percentage.
    for (int steps : {1, 2, 7, 33, 100, 101, 257, 4096}) {
        // The recorder passes its calls on to the screen reporter, so one run can check both the
        // record and the screen.
        Recorder& recorder = recorder_install(screen_reporter());
        std::vector<int> percents;
        {
            ProgressWindow progress(" Loading ", steps);
            const int span = std::max(steps, 1) - 1;
            for (int step = 0; step < steps; ++step) {
                progress.set(step);
                const int percent = span > 0 ? step * 100 / span : 100;
                // Repeats are left out, since the record is expected to hold a percentage once,
                // when it changes.
                if (percents.empty() || percents.back() != percent) percents.push_back(percent);
                const int cells = span > 0 ? step * 32 / span : 32;
                ASSERT_EQ(screen_text(25, 12, 32), std::string(cells, '\xDB') + std::string(32 - cells, ' '))
                    << steps << " steps, at " << step;
            }
        }
        ASSERT_EQ(recorder.progress.size(), 1u);
        EXPECT_EQ(recorder.progress[0].percents, percents) << steps << " steps";
    }
}

TEST_F(MessageBoxTest, ReporterGetsButtonsInRangeAndATextAlways) {
    Recorder& recorder = recorder_install();
    // Answers are handed out in order, one to a box; a box that finds none left returns 0.
    recorder.answers = {2, -1};
    // Button values outside the range are brought into it before the reporter sees them, 7 to 3
    // and 0 to 1, and null texts arrive as empty strings.
    EXPECT_EQ(message_box("Overwrite?", "/tmp/x.hex", static_cast<Buttons>(7)), 2);
    EXPECT_EQ(message_box(nullptr, nullptr, static_cast<Buttons>(0)), -1);
    EXPECT_EQ(message_box("Done.", nullptr, BUTTONS_OK), 0) << "no answer left";
    EXPECT_EQ(recorder.messages,
              (std::vector<RecordedMessage>{{"Overwrite?", "/tmp/x.hex", 3, 2}, {"", "", 1, -1}, {"Done.", "", 1, 0}}));
}

TEST_F(MessageBoxTest, OnlyAWaitOfSomeSecondsReachesTheReporter) {
    Recorder& recorder = recorder_install();
    const uint64_t start = clock_ms();
    // Waits of zero or fewer seconds must be neither recorded nor take time; the whole 2000 ms
    // belong to the third call.
    wait_window(0, " Wait ");
    wait_window(-2, " Wait ");
    wait_window(2, " Initializing ");
    EXPECT_EQ(recorder.waits, (std::vector<RecordedWait>{{" Initializing ", 2}}));
    EXPECT_EQ(clock_ms() - start, 2000u);
}

// Standard error on a pipe in packet mode, where every write stays a read of
// its own; nothing blocks when it fills.
class PacketStderr {
public:
    PacketStderr() {
        // If the pipe cannot be made, the descriptors and saved_ stay at -1, ok() is false and
        // standard error is left alone.
        if (pipe2(fds_, O_DIRECT | O_NONBLOCK) != 0) return;
        // The old descriptor 2 must be saved first, because dup2 closes it.
        saved_ = dup(2);
        dup2(fds_[1], 2);
    }
    ~PacketStderr() {
        // Standard error is put back before the pipe closes, so it is not left on a pipe that has
        // no reader.
        restore();
        for (int fd : fds_)
            if (fd >= 0) close(fd);
    }
    // A copy would close the same descriptors a second time.
    PacketStderr(const PacketStderr&) = delete;
    PacketStderr& operator=(const PacketStderr&) = delete;

    bool ok() const { return saved_ >= 0; }
    // Puts standard error back and returns what each write carried.
    std::vector<std::string> writes() {
        restore();
        std::vector<std::string> got;
        char buffer[4096];
        // This object still holds the write end, so an empty pipe gives no end of file; being
        // non-blocking, it gives an error, which ends the loop. A packet has at most PIPE_BUF
        // bytes, 4096 on Linux, so the buffer takes a whole one; a smaller buffer would lose the
        // rest.
        for (long n; (n = read(fds_[0], buffer, sizeof buffer)) > 0;) got.emplace_back(buffer, static_cast<size_t>(n));
        return got;
    }

private:
    void restore() {
        // Both writes() and the destructor come here; saved_ at -1 makes the second call do
        // nothing.
        if (saved_ < 0) return;
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    int fds_[2] = {-1, -1};
    int saved_ = -1;
};

// A display's lines go out together; no line is ever split over writes.
TEST_F(MessageBoxTest, StandardErrorGetsWholeLinesInEachWrite) {
    reporter_set(stderr_reporter());
    PacketStderr err;
    ASSERT_TRUE(err.ok()) << "no packet pipe: errno " << errno;
    // The control character 0x1B must come out as a question mark, or a terminal would take it for
    // the start of an escape sequence.
    message_box("Unable to open:", "/tmp/x\x1b.hex", BUTTONS_OK);
    // With prefix and newline this makes 3008 bytes, which still fits in one packet.
    const std::string long_name(3000, 'n');
    {
        // With 21 steps, each is worth 5 percent, and lines are due at the tens. Step 0 is not
        // set, yet 0 percent is expected: opening the window reports it.
        ProgressWindow progress(" Loading ", 21);
        for (int step = 1; step < 11; ++step) progress.set(step);
        message_box(long_name.c_str(), nullptr, BUTTONS_OK);
        for (int step = 11; step < 21; ++step) progress.set(step);
    }
    wait_window(1, " Wait ");
    const auto tenths = [](int from, int to) {
        std::string lines;
        for (int percent = from; percent <= to; percent += 10)
            lines += "talox: Loading " + std::to_string(percent) + "%\n";
        return lines;
    };
    // The six lines up to 50 percent form a single write: they are held back and go out ahead of
    // the message, which keeps the order.
    const std::vector<std::string> want = {"talox: Unable to open:\n", "talox: /tmp/x?.hex\n", tenths(0, 50),
                                           "talox: " + long_name + "\n", tenths(60, 100), "talox: Wait\n"};
    EXPECT_EQ(err.writes(), want);
}

// Keeps every frame shown, with the clock at the time it was shown.
class FilmDisplay : public HeadlessDisplay {
public:
    struct Frame {
        uint64_t at;
        std::vector<Cell> cells;
    };
    void present(const Cell* cells, int columns, int rows, int cursor_column, int cursor_row,
                 CursorShape shape) override {
        // The base class takes the cells in first, and the copy is then made from its member; the
        // parameter hides that name, hence this->.
        HeadlessDisplay::present(cells, columns, rows, cursor_column, cursor_row, shape);
        frames.push_back({clock_ms(), this->cells()});
    }
    std::vector<Frame> frames;
};

TEST_F(MessageBoxTest, WaitWindowLayoutAndBarPerStep) {
    auto film = std::make_unique<FilmDisplay>();
    // Ownership goes to display_set, so a plain pointer is kept for reading the frames afterwards.
    FilmDisplay* shown = film.get();
    display_set(std::move(film));
    screen_init();
    wait_window(5, " Wait ");
    ASSERT_EQ(shown->frames.size(), 10u);
    auto text = [](const std::vector<Cell>& f, int col, int row, int len) {
        std::string s;
        for (int i = 0; i < len; ++i) s += static_cast<char>(f[static_cast<size_t>((row - 1) * 80 + col - 1 + i)]);
        return s;
    };
    // 38 x 5 centred: columns 22..59, rows 11..15; the bar: 30 cells at column 26, row 13.
    const int cells[10] = {0, 3, 6, 10, 13, 16, 20, 23, 26, 30};
    // Step i fills i * 30 / 9 cells, rounded down, so step 5 gives 16. The full bar appears at
    // 4500 ms and stands for the last half second.
    for (int i = 0; i < 10; ++i) {
        const auto& f = shown->frames[static_cast<size_t>(i)].cells;
        EXPECT_EQ(shown->frames[static_cast<size_t>(i)].at, static_cast<uint64_t>(500 * i));
        EXPECT_EQ(text(f, 22, 11, 3), " \xD5\xCD");
        EXPECT_EQ(text(f, 58, 15, 2), "\xD9 ");
        EXPECT_EQ(text(f, 38, 11, 6), " Wait ");
        EXPECT_EQ(text(f, 26, 13, 30), std::string(static_cast<size_t>(cells[i]), '\xDB') +
                                           std::string(static_cast<size_t>(30 - cells[i]), ' '))
            << "step " << i;
        // This index is column 26 of row 13, the bar's first cell; its colour is the same whether
        // filled or blank.
        EXPECT_EQ(f[static_cast<size_t>(12 * 80 + 25)] >> 8, 0x3A);
    }
    EXPECT_EQ(clock_ms(), 5000u);
    set_monochrome(false);
}

TEST_F(MessageBoxTest, WaitWindowTakesHalfSecondSteps) {
    const auto before = read_screen();
    const uint64_t start = clock_ms();
    const int presents = display().presents();
    wait_window(5, " Initializing ");
    EXPECT_EQ(clock_ms() - start, 5000u);
    EXPECT_GE(display().presents() - presents, 10) << "each step is shown";
    EXPECT_EQ(read_screen(), before);

    // On standard error a wait is one line without the title's blanks; it still takes its full
    // time and leaves the screen alone.
    reporter_set(stderr_reporter());
    testing::internal::CaptureStderr();
    const uint64_t again = clock_ms();
    wait_window(1, " Wait ");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "talox: Wait\n");
    EXPECT_EQ(clock_ms() - again, 1000u);
    EXPECT_EQ(read_screen(), before);
}

TEST_F(MessageBoxTest, KeysTypedDuringAWaitDoNotAnswerTheNextBox) {
    // Enter and 'x' are typed while the wait runs; Esc once the box is up.
    keys({KEY_ENTER, key_char('x')});
    // The pause divides the queue into keys typed during the wait and keys typed later. It is an
    // entry itself, so two are left after the wait: the pause and Esc.
    pause(60);
    keys({KEY_ESC});
    wait_window(1, " Wait ");
    EXPECT_EQ(keys_left(), 2u) << "the typed keys are gone, the later ones wait";
    EXPECT_EQ(message_box("Insert/remove card.", nullptr, BUTTONS_OK_CANCEL), ANSWER_ESC) << "cancelled by Esc, not taken by Enter";
    EXPECT_EQ(keys_left(), 0u);
}

}  // namespace
