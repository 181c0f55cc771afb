/*
 * Draws a screen of character cells on a terminal through a curses library and reads keys, pastes
 * and mouse reports from the same terminal. terminal_start checks the terminal, loads curses and
 * installs a display and a key source; terminal_stop takes them down. Each presented screen is
 * compared with what was last sent, so only changed cells go out. The key source reads bytes
 * itself and feeds a decoder, leaving curses to output alone. The two halves meet in
 * active_terminal: a window size signal only sets a flag, and the next key wait or poll makes the
 * display follow it.
 */
#include "platform/display/display_terminal.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <wchar.h>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/display/cp437.h"
#include "platform/display/curses_library.h"
#include "platform/display/screen.h"
#include "platform/keys/key_decode.h"
#include "platform/keys/keyboard.h"
#include "platform/system/clock.h"
#include "platform/system/signals.h"
#include "platform/system/terminal_hooks.h"

namespace {

// The notice shown while the terminal is smaller than the screen can be.
std::string too_small_notice() {
    int columns = 0, rows = 0;
    video_minimum(columns, rows);
    return "Talox needs a terminal of at least " + std::to_string(columns) + " x " + std::to_string(rows) +
           " characters.";
}

// Bracketed paste: a paste arrives marked, so its text never acts as keys.
constexpr char PASTE_ON[] = "\x1b[?2004h";
constexpr char PASTE_OFF[] = "\x1b[?2004l";
// xterm's button reporting (1000) in the SGR form (1006): presses, releases
// and the wheel, no motion. Shift with a button stays the terminal's own, so
// Shift+drag still selects text there.
constexpr char MOUSE_ON[] = "\x1b[?1000h\x1b[?1006h";
constexpr char MOUSE_OFF[] = "\x1b[?1006l\x1b[?1000l";

// Loaded by terminal_start.
const Curses* nc = nullptr;
// Looked up through the library's own variable on every call, so no stale window pointer is kept
// here.
WINDOW* window() { return *nc->standard_window; }

// Set by the handler and by resume(), consumed by follow_resize(). The handler does nothing else
// because curses calls are not allowed inside a signal handler.
volatile sig_atomic_t resized = 0;
extern "C" void on_winch(int) { resized = 1; }

// The terminal capability, or empty when the terminal has none.
std::string capability(const char* name) {
    // tigetstr fails in two ways: null for a capability the terminal lacks, and the pointer value
    // -1 for a name that is no string capability. Both must be caught before the value is read as
    // a string.
    const char* value = nc->tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

// Used only for a stream opened on /dev/tty; stdin and stdout are never handed to it, so they stay
// open.
struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};

class TerminalDisplay;
// Set by the display's constructor and cleared by its destructor. Null means no terminal display
// exists: the key source then skips resizing and mouse translation, and terminal_stop() does
// nothing.
TerminalDisplay* active_terminal = nullptr;

class TerminalDisplay : public Display {
public:
    // Needs nc loaded and screen made current by set_term, since the curses calls here act on the
    // current screen. tty is empty when standard input and output are the terminal.
    TerminalDisplay(SCREEN* screen, std::unique_ptr<FILE, FileCloser> tty, int fd, int out_fd, bool force_mono)
        : screen_(screen), tty_(std::move(tty)), fd_(fd), out_fd_(out_fd) {
        // Raw mode delivers Ctrl+C, Ctrl+Z and the like as bytes for the decoder instead of
        // turning them into signals.
        nc->raw();
        nc->noecho();
        nc->nonl();
        // Without this, curses may break off a refresh when input is waiting, leaving the screen
        // half drawn while the user types.
        nc->typeahead(-1);
        nc->intrflush(window(), FALSE);
        nc->leaveok(window(), FALSE);
        nc->scrollok(window(), FALSE);
        // Room for the tallest screen: a resize allocates nothing.
        latest_.reserve(80 * SCREEN_MAX_ROWS);
        shown_.reserve(80 * SCREEN_MAX_ROWS);
        cursor_style_ = capability("Ss");
        cursor_reset_ = capability("Se");
        monochrome_ = force_mono || !nc->has_colors();
        // Eight foregrounds on eight backgrounds need 64 pairs, the least accepted for colour.
        // With less, the display falls back to monochrome attributes.
        if (!monochrome_ && nc->start_color() == OK && *nc->colours >= 8 && *nc->colour_pairs >= 64) {
            // With 16 foregrounds pair numbers run up to 127, for dark grey on light grey: (8 ^ 7)
            // + 7 * 16. A terminal short of this gets 8 colours, with bold standing in for the
            // bright ones.
            colours16_ = *nc->colours >= 16 && *nc->colour_pairs >= 256;
            const int shades = colours16_ ? 16 : 8;
            // Makes pair 0 white on black, whatever the terminal's own default colours are, so
            // that it can serve as light grey on black.
            nc->assume_default_colors(COLOR_WHITE, COLOR_BLACK);
            for (int bg = 0; bg < 8; ++bg) {
                for (int fg = 0; fg < shades; ++fg) {
                    const int pair = pair_of(fg, bg);
                    // Pair 0 is left out because init_pair cannot define it; assume_default_colors
                    // has set it already.
                    if (pair != 0) nc->init_pair(static_cast<short>(pair), curses_colour(fg), curses_colour(bg));
                }
            }
        } else {
            monochrome_ = true;
        }
        active_terminal = this;
        send(PASTE_ON);
    }

    // The pointer and the signal code's terminal state are cleared before the screen goes. A
    // suspended display has already left curses mode, so leave() is not repeated. tty_ closes
    // after this body, once delscreen is done with the stream.
    ~TerminalDisplay() override {
        active_terminal = nullptr;
        signals_terminal_clear();
        if (!suspended_) leave();
        nc->delscreen(screen_);
    }

    // Keeps a copy of the cells even while suspended, so resume() can draw the latest screen
    // without asking for it. A change of dimensions resets shown_ to the new size and forces a
    // full redraw, since old indexes no longer match.
    void present(const Cell* cells, int columns, int rows, int cursor_column, int cursor_row,
                 CursorShape shape) override {
        if (columns != columns_ || rows != rows_) {
            columns_ = columns;
            rows_ = rows;
            shown_.assign(static_cast<size_t>(columns) * rows, 0);
            full_ = true;
        }
        latest_.assign(cells, cells + static_cast<size_t>(columns) * rows);
        cursor_column_ = cursor_column;
        cursor_row_ = cursor_row;
        shape_ = shape;
        if (!suspended_) draw();
    }

    bool monochrome() const override { return monochrome_; }

    void beep() override {
        if (!suspended_) nc->beep();
    }

    void suspend() override {
        if (suspended_) return;
        leave();
        suspended_ = true;
    }

    // While suspended only the wish is recorded; resume() sends the sequence if reporting is still
    // wanted.
    void mouse_reporting(bool on) override {
        if (on == mouse_) return;
        mouse_ = on;
        if (!suspended_) send(on ? MOUSE_ON : MOUSE_OFF);
    }

    // A report in terminal cells to the screen's cells, where the screen is shown.
    void to_screen(MouseEvent& event) const {
        // left_ and top_ are the margins around the centred screen, -1 until the first draw. With
        // a left margin of 10, terminal column 12 becomes screen column 2.
        event.column -= left_ < 0 ? 0 : left_;
        event.row -= top_ < 0 ? 0 : top_;
    }

    // Undoes leave(). The cursor state is marked unknown so that it is sent again, and clearok
    // makes curses repaint everything, because whatever ran meanwhile may have written over the
    // screen. The refresh in draw() brings curses back from endwin().
    void resume() override {
        if (!suspended_) return;
        suspended_ = false;
        cursor_visible_ = -1;
        shown_shape_ = -1;
        fit_to_terminal();
        nc->clearok(*nc->current_window, TRUE);
        full_ = true;
        draw();
        send(PASTE_ON);
        if (mouse_) send(MOUSE_ON);
        // The terminal may have changed size meanwhile: the next key wait lays the screen out for it.
        resized = 1;
    }

    void terminal_size(int& columns, int& rows) const override {
        columns = nc->getmaxx(window());
        rows = nc->getmaxy(window());
    }

    // While the terminal is too small for the screen, only its notice is shown.
    bool too_small() const { return too_small_ && !suspended_; }

    // After SIGWINCH: take the new size, let the screen follow it and show everything again.
    void resize() {
        // resume() measures the terminal itself and raises the flag again, so a size change during
        // suspension is not lost.
        if (suspended_) return;
        fit_to_terminal();
        full_ = true;
        video_terminal_changed();
    }

private:
    // PC colours count blue as 1 and red as 4, curses the other way round, hence the table. Bit 3
    // is kept as the bright half: colour 9 becomes COLOR_BLUE + 8 = 12.
    static short curses_colour(int pc) {
        constexpr short BASE[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
        return static_cast<short>(BASE[pc & 7] + (pc & 8));
    }

    // Light grey on black is pair 0, the one pair that cannot be defined.
    int pair_of(int fg, int bg) const { return (fg ^ 7) + bg * (colours16_ ? 16 : 8); }

    void fit_to_terminal() {
        winsize size{};
        // A terminal that reports zero rows or columns does not know its size; curses then keeps
        // the one it has.
        if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
            nc->resize_term(size.ws_row, size.ws_col);
        nc->werase(window());
        nc->clearok(*nc->current_window, TRUE);
    }

    // Sequences of our own go straight to the terminal: putp() would put them
    // in standard output's buffer, which reaches the terminal late or never
    // (and a redirected standard output is no terminal at all).
    void send(const std::string& sequence) const {
        const char* p = sequence.data();
        size_t left = sequence.size();
        // A write may take only part of the sequence or be interrupted by a signal, so it goes on
        // until all is out. Other errors drop the rest. An empty sequence, from a missing
        // capability, writes nothing.
        while (left > 0) {
            const ssize_t n = ::write(out_fd_, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            p += n;
            left -= static_cast<size_t>(n);
        }
    }

    // Our own modes are switched off before endwin() hands the terminal back. mouse_ keeps its
    // value, so resume() knows to turn reporting on again.
    void leave() {
        send(PASTE_OFF);
        if (mouse_) send(MOUSE_OFF);
        send(cursor_reset_);
        nc->endwin();
    }

    // The character a cell shows; a wide one only with its right half beside it.
    static wchar_t shown_char(Cell cell, bool right_half_follows) {
        // A right half standing alone shows as a blank; beside its left half it is not drawn at
        // all, as draw_row() skips it.
        if (cell_is_wide_right(cell)) return L' ';
        const char32_t unicode = cell_code_point(cell);
        // A two-column character without its right half would spill over the next cell, so it
        // falls back to the code page 437 character of the cell's low byte.
        if (unicode != 0 && (right_half_follows || wcwidth(static_cast<wchar_t>(unicode)) == 1))
            return static_cast<wchar_t>(unicode);
        return static_cast<wchar_t>(cp437_to_unicode(static_cast<uint8_t>(cell & 0xFF)));
    }

    void put(int y, int x, Cell cell, bool right_half_follows) {
        const uint8_t attr = cell_attr(cell);
        // setcchar takes a zero-terminated string, hence the second element.
        wchar_t text[2] = {shown_char(cell, right_half_follows), 0};
        attr_t look = A_NORMAL;
        int pair = 0;
        if (monochrome_) {
            const int fg = attr & 7;
            const int bg = (attr >> 4) & 7;
            // Only the low three bits of each colour count here, so attribute 08h is hidden just
            // like 00h.
            if (fg == 0 && bg == 0) {
                text[0] = L' ';  // hidden
            } else {
                // Attribute 70h, black on light grey, becomes reverse video; other coloured
                // backgrounds show as plain text.
                if (bg == 7 && fg == 0) look |= A_REVERSE;
                // The monochrome adapter's underline attribute.
                if (bg == 0 && fg == 1) look |= A_UNDERLINE;
                if (attr & 8) look |= A_BOLD;
            }
        } else {
            const int fg = attr & 0x0F;
            const int bg = (attr >> 4) & 7;
            if (colours16_) {
                pair = pair_of(fg, bg);
            } else {
                // Bright foregrounds have no pairs of their own here. Yellow on blue, 1Eh, uses
                // pair (6 ^ 7) + 1 * 8 = 9 with bold; with 16 colours it is pair (14 ^ 7) + 1 * 16
                // = 25 without.
                pair = pair_of(fg & 7, bg);
                if (fg & 8) look |= A_BOLD;
            }
        }
        cchar_t out{};
        nc->setcchar(&out, text, look, static_cast<short>(pair), nullptr);
        nc->mvwadd_wch(window(), y, x, &out);
    }

    static bool wide_pair(const std::vector<Cell>& cells, size_t i, size_t end) {
        // end is the end of the row, so a character in the last column never pairs with the first
        // cell of the next row.
        return i + 1 < end && cell_code_point(cells[i]) != 0 && cell_is_wide_right(cells[i + 1]);
    }

    // The changed cells of a row; a wide character, shown or to be shown, is
    // sent with both its halves.
    void draw_row(int y, int top, int left) {
        const size_t begin = static_cast<size_t>(y) * columns_;
        const size_t end = begin + columns_;
        for (size_t i = begin; i < end; ++i) {
            bool changed = full_ || shown_[i] != latest_[i];
            if (!changed && i + 1 < end) {
                // A change in the right half alone must redraw from the left half, because the
                // terminal cannot replace half of a wide character.
                changed = shown_[i + 1] != latest_[i + 1] && (wide_pair(shown_, i, end) || wide_pair(latest_, i, end));
            }
            if (!changed) continue;
            const bool pair = wide_pair(latest_, i, end);
            // The right half of a wide character no longer shown is sent again.
            if (!pair && wide_pair(shown_, i, end)) shown_[i + 1] = ~latest_[i + 1];
            put(top + y, left + static_cast<int>(i - begin), latest_[i], pair);
            shown_[i] = latest_[i];
            if (pair) {
                // The wide character just sent covers this column too. It is recorded as shown and
                // skipped, since writing to it would destroy the character.
                ++i;
                shown_[i] = latest_[i];
            }
        }
    }

    void set_cursor_visible(bool visible) {
        // cursor_visible_ starts at -1, which equals neither state, so the first call always
        // reaches the terminal.
        if (cursor_visible_ == static_cast<int>(visible)) return;
        cursor_visible_ = visible;
        nc->curs_set(visible ? 1 : 0);
        // With the cursor hidden, curses may leave it wherever output ends and save the movement.
        nc->leaveok(window(), visible ? FALSE : TRUE);
        // curs_set may change the cursor's shape as well, so draw() has to send the shape again.
        shown_shape_ = -1;
    }

    void draw() {
        const int height = nc->getmaxy(window());
        const int width = nc->getmaxx(window());
        // The notice is cut to the terminal's width. too_small_ makes the first draw that fits
        // again erase it and send every cell.
        if (height < rows_ || width < columns_) {
            nc->werase(window());
            const std::string notice = too_small_notice();
            const int length = std::min(static_cast<int>(notice.size()), width);
            nc->mvwaddnstr(window(), 0, 0, notice.c_str(), length);
            set_cursor_visible(false);
            too_small_ = true;
            nc->wnoutrefresh(window());
            nc->doupdate();
            return;
        }
        // Centres the screen: 80 x 25 on a 100 x 30 terminal gets a left margin of 10 and a top
        // margin of 2. Once the size fits, neither can be negative, so the initial -1 always
        // forces an erase and full draw the first time.
        const int top = (height - rows_) / 2;
        const int left = (width - columns_) / 2;
        if (too_small_ || top != top_ || left != left_) {
            nc->werase(window());
            too_small_ = false;
            top_ = top;
            left_ = left;
            full_ = true;
        }
        for (int y = 0; y < rows_; ++y) draw_row(y, top, left);
        full_ = false;
        // A position outside the screen is how a caller hides the cursor.
        const bool visible =
            cursor_column_ >= 0 && cursor_column_ < columns_ && cursor_row_ >= 0 && cursor_row_ < rows_;
        set_cursor_visible(visible);
        std::string style;
        if (visible) {
            const int wanted = shape_ == CursorShape::Solid ? 1 : 0;
            if (wanted != shown_shape_) {
                // Without the Ss capability, the curs_set levels stand in for the two shapes.
                if (!cursor_style_.empty())
                    style = nc->tiparm(cursor_style_.c_str(), wanted ? 1 : 3);
                else
                    nc->curs_set(wanted ? 2 : 1);
                shown_shape_ = wanted;
            }
            nc->wmove(window(), top + cursor_row_, left + cursor_column_);
        }
        nc->wnoutrefresh(window());
        nc->doupdate();
        // Sent after doupdate(), because this write bypasses curses and has to follow the output
        // of the refresh.
        send(style);
    }

    SCREEN* screen_;
    std::unique_ptr<FILE, FileCloser> tty_;
    int fd_;
    int out_fd_;
    bool monochrome_ = false;
    bool colours16_ = false;
    std::string cursor_style_;
    std::string cursor_reset_;
    int columns_ = 0;
    int rows_ = 0;
    std::vector<Cell> latest_;
    // What the terminal is believed to show, cell for cell like latest_; full_ overrides it when
    // that can no longer be relied on.
    std::vector<Cell> shown_;
    bool full_ = true;
    bool too_small_ = false;
    bool suspended_ = false;
    bool mouse_ = false;
    int top_ = -1;
    int left_ = -1;
    int cursor_column_ = 0;
    int cursor_row_ = 0;
    CursorShape shape_ = CursorShape::Normal;
    int cursor_visible_ = -1;
    int shown_shape_ = -1;
};

class TerminalKeys : public KeySource {
public:
    explicit TerminalKeys(int fd) : fd_(fd) {}

    // Keys already decoded are returned before a pending quit or the timeout is looked at. False
    // means quit, timeout or a lost terminal; the caller cannot tell which from the result.
    bool wait(KeyCode& key, unsigned timeout_ms) override {
        const uint64_t deadline = clock_ms() + timeout_ms;
        for (;;) {
            follow_resize();
            if (next_shown(key)) return true;
            if (signal_quit_pending()) return false;
            const uint64_t now = clock_ms();
            // A lone Esc looks like the start of a longer sequence. Once its time is up, expire()
            // settles it and the loop goes round to fetch the key that results.
            if (decoder_.incomplete() && now >= esc_deadline_) {
                decoder_.expire();
                continue;
            }
            if (now >= deadline) return false;
            uint64_t until = deadline;
            // Sleeps no longer than the Esc deadline. Both deadlines were just found to lie ahead
            // of now, so the difference below is positive.
            if (decoder_.incomplete()) until = std::min(until, esc_deadline_);
            if (!read_input(static_cast<int>(until - now))) return false;
        }
    }

    // Long operations only poll: they repaint after a resize too.
    bool poll(KeyCode& key) override {
        follow_resize();
        if (next_shown(key)) return true;
        // A conversion polls at every record line: the terminal is asked once
        // a tick of the coarse clock (a few milliseconds), which costs far less
        // to read than the exact one, or every so many polls.
        const uint64_t tick = coarse_tick();
        // The counter grows only while the tick stands still, so input is read at the first poll
        // of a new tick or at the 1024th within one.
        if (tick != last_read_tick_ || ++polls_unread_ >= POLLS_PER_READ) {
            last_read_tick_ = tick;
            polls_unread_ = 0;
            read_input(0);
        }
        // poll() never sleeps, so the Esc deadline is checked on each call, even those that
        // skipped the read.
        if (decoder_.incomplete() && clock_ms() >= esc_deadline_) decoder_.expire();
        return next_shown(key);
    }

    const std::string& pasted() const override { return decoder_.paste(); }
    bool pasted_cut() const override { return decoder_.paste_cut(); }
    MouseEvent mouse() const override { return mouse_; }

private:
    // The next key, or false. Keys typed at the "too small" notice are
    // dropped: they would act on a screen the user cannot see.
    bool next_shown(KeyCode& key) {
        while (decoder_.next(key)) {
            if (active_terminal && active_terminal->too_small()) continue;
            if (key == KEY_MOUSE_EVENT) {
                // Kept as a copy because to_screen() shifts it to screen cells; mouse() returns
                // this one until the next report.
                mouse_ = decoder_.mouse();
                if (active_terminal) active_terminal->to_screen(mouse_);
            }
            return true;
        }
        return false;
    }

    static uint64_t coarse_tick() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
        return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
    }

    static void follow_resize() {
        if (!resized) return;
        // Cleared before the work, so a signal arriving during the resize sets it again and is
        // handled next time.
        resized = 0;
        if (active_terminal) active_terminal->resize();
    }

    // Waits up to timeout_ms for bytes and feeds them; false when the terminal is gone.
    bool read_input(int timeout_ms) {
        if (gone_) {
            ::poll(nullptr, 0, timeout_ms);
            return false;
        }
        pollfd in{fd_, POLLIN, 0};
        const int ready = ::poll(&in, 1, timeout_ms);
        // SIGWINCH interrupts the sleep and ends up here; returning true sends wait() round its
        // loop, where the resize is followed.
        if (ready <= 0) return true;  // timeout, or a signal to look at
        char bytes[KeyDecoder::READ_BYTES];
        const ssize_t n = ::read(fd_, bytes, sizeof bytes);
        if (n > 0) {
            decoder_.feed(bytes, static_cast<size_t>(n));
            // Restarted by every read, so a sequence arriving in pieces gets the full delay after
            // its latest piece.
            esc_deadline_ = clock_ms() + KeyDecoder::ESC_DELAY_MS;
            return true;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
        // The terminal hung up.
        gone_ = true;
        // gone_ is set first, so the signal is raised once only and later calls stop at the check
        // above.
        raise(SIGHUP);
        return false;
    }

    static constexpr unsigned POLLS_PER_READ = 1024;

    int fd_;
    KeyDecoder decoder_;
    MouseEvent mouse_;
    uint64_t esc_deadline_ = 0;
    uint64_t last_read_tick_ = 0;
    unsigned polls_unread_ = 0;
    bool gone_ = false;
};

struct sigaction previous_winch {};
bool winch_installed = false;

}  // namespace

bool terminal_start(bool force_mono, std::string& error) {
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
        error = "no terminal (TERM is not set or is dumb)";
        return false;
    }
    std::unique_ptr<FILE, FileCloser> tty;
    FILE* in = stdin;
    FILE* out = stdout;
    // If either stream is redirected, both directions use the controlling terminal instead, and
    // the redirected stream is left alone.
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            error = "no terminal";
            return false;
        }
        // From here the stream owns fd. If fdopen fails nothing does, hence the close by hand
        // below.
        tty.reset(fdopen(fd, "r+"));
        if (!tty) {
            close(fd);
            error = "no terminal";
            return false;
        }
        in = out = tty.get();
    }
    const int fd = fileno(in);
    termios saved{};
    // Has to come before newterm, which changes the modes: saved must hold the settings the user
    // had.
    if (tcgetattr(fd, &saved) != 0) {
        error = "no terminal";
        return false;
    }

    nc = curses_library(error);
    if (nc == nullptr) return false;

    // The locale must be set before newterm, as curses takes its character encoding from it, and
    // so does wcwidth() later. If the user's locale is not UTF-8, C.UTF-8 is tried for character
    // handling only.
    setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) setlocale(LC_CTYPE, "C.UTF-8");

    signals_install();
    struct sigaction winch {};
    winch.sa_handler = on_winch;
    sigemptyset(&winch.sa_mask);
    // Installed before newterm: ncurses claims SIGWINCH for itself only if it finds the default
    // action there.
    sigaction(SIGWINCH, &winch, &previous_winch);
    winch_installed = true;

    SCREEN* screen = nc->newterm(nullptr, out, in);
    if (screen == nullptr) {
        sigaction(SIGWINCH, &previous_winch, nullptr);
        winch_installed = false;
        error = std::string("cannot use the terminal type ") + term;
        return false;
    }
    nc->set_term(screen);
    auto display = std::make_unique<TerminalDisplay>(screen, std::move(tty), fd, fileno(out), force_mono);
    // The leaving sequence is put together now, while the capabilities can be looked up. It
    // switches the mouse and paste modes off whether or not they are on, which does no harm.
    signals_terminal_set(fd, saved,
                         capability("rmcup") + capability("cnorm") + capability("sgr0") + capability("Se") + MOUSE_OFF +
                             PASTE_OFF);
    display_set(std::move(display));
    key_source_set(std::make_unique<TerminalKeys>(fd));
    // Starts from the current hooks and replaces release alone, so the others stay as they were
    // set.
    TerminalHooks hooks = terminal_hooks();
    hooks.release = terminal_stop;
    terminal_hooks_set(std::move(hooks));
    video_flush();
    return true;
}

// May be called again, or without a start: it returns at once when no display is active. The key
// source goes first, because the display may own the stream behind the descriptor it reads. The
// old SIGWINCH action returns last.
void terminal_stop() {
    if (active_terminal == nullptr) return;
    key_source_set(nullptr);
    display_reset();
    if (winch_installed) {
        sigaction(SIGWINCH, &previous_winch, nullptr);
        winch_installed = false;
    }
}
