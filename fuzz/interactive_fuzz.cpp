// The whole interactive program under a stream of keys: the real start-up,
// main screen and shutdown on the headless display, a simulated bench and a
// configuration file in a directory of the run's own, and the virtual clock.
// The input bytes become keys weighted toward the ones the program uses,
// file names of that directory, pauses, terminal resizes and mouse reports
// (clicks, double clicks and wheel steps anywhere on the screen); then keys that
// quit, answering whatever is asked. A failure aborts: the program still runs
// after the quit keys, a file in the directory that no file dialog named, a
// message holding control bytes, or what the sanitizers catch.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/board/board.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/display_headless.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/keys.h"
#include "platform/system/clock.h"
#include "platform/system/file.h"
#include "platform/system/signals.h"
#include "shell/cmdline.h"
#include "shell/startup.h"
#include "report/report.h"
#include "state/settings.h"
#include "ui/message_box.h"
#include "ui/window.h"

namespace {

namespace fs = std::filesystem;

struct PathLess {
    bool operator()(const fs::path& a, const fs::path& b) const { return a.lexically_normal() < b.lexically_normal(); }
};
using Named = std::set<fs::path, PathLess>;

// Names typed as a whole, as a user types the file they mean. No '/': the
// run stays in its directory unless the dialogs themselves lead out of it.
constexpr const char* NAMES[] = {"a.hex", "b.s19", "c.bin", "new.hex", "out.s28", "sub", "..", "*.*", "a", "*.s19"};

constexpr size_t MAX_EVENTS = 3000;
constexpr size_t NAME_FIELD = 33;  // cells of the Save File dialog's Name field
// Each round: Esc enough to close any stack of windows, Quit, No to the
// save question, OK to the Reminder.
constexpr int QUIT_ROUNDS = 6;

struct Event {
    enum Kind { Key, Pause, Resize, Mouse } kind = Key;
    KeyCode key = 0;
    unsigned ms = 0;
    int columns = 0, rows = 0;
    MouseEvent mouse{};
};

constexpr KeyCode shift_f(int n) { return key_pair(0, static_cast<uint8_t>(0x53 + n)); }  // Shift+F1..F10

constexpr KeyCode MOVES[] = {KEY_TAB,       KEY_SHIFT_TAB,  KEY_UP,        KEY_DOWN,      KEY_LEFT,     KEY_RIGHT,
                             KEY_PGUP,      KEY_PGDN,       KEY_HOME,      KEY_END,       KEY_ENTER,    KEY_ESC,
                             KEY_SPACE,     KEY_BACKSPACE,  KEY_INSERT,    KEY_DELETE,    KEY_CTRL_LEFT, KEY_CTRL_RIGHT,
                             KEY_CTRL_HOME, KEY_CTRL_END,   KEY_CTRL_PGUP, KEY_CTRL_PGDN, KEY_ENTER,    KEY_ESC,
                             KEY_TAB,       KEY_ENTER,      KEY_DOWN,      KEY_UP,        KEY_ENTER,    KEY_TAB,
                             KEY_ESC,       KEY_SHIFT_TAB};
static_assert(std::size(MOVES) == 32);

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

void type(std::vector<Event>& events, const std::string& text) {
    for (char c : text) events.push_back({.key = key_char(static_cast<uint8_t>(c))});
}

// One byte picks a kind (top three bits) and a key of it; some kinds take
// another byte.
std::vector<Event> decode(Input& in) {
    std::vector<Event> events;
    while (!in.empty() && events.size() < MAX_EVENTS) {
        const uint8_t b = in.next();
        const int index = b & 31;
        switch (b >> 5) {
        case 0:
            events.push_back({.key = index < 26 ? key_alt(static_cast<char>('A' + index))
                                                : key_alt(static_cast<char>('0' + index - 26))});
            break;
        case 1: {
            const int n = index % 10 + 1;
            events.push_back({.key = index < 10 ? key_f(n) : index < 20 ? key_alt_f(n) : shift_f(n)});
            break;
        }
        case 2:
        case 3: events.push_back({.key = MOVES[index]}); break;
        case 4: events.push_back({.key = key_char(static_cast<uint8_t>("0123456789ABCDEFabcdef0F1E2D3C4B5A"[index]))}); break;
        case 5: {
            // Printable text, '/' aside; sometimes a control character.
            const uint8_t c = in.next();
            if (index == 0)
                events.push_back({.key = key_char(static_cast<uint8_t>(1 + c % 26))});
            else
                events.push_back({.key = key_char(c % 95 + 32 == '/' ? '_' : static_cast<uint8_t>(c % 95 + 32))});
            break;
        }
        case 6: type(events, NAMES[index % std::size(NAMES)]); break;
        default:
            if (index < 24) {
                events.push_back({.kind = Event::Pause, .ms = 20u * (index + 1)});
            } else if (index < 28) {
                const uint8_t c = in.next();
                const uint8_t r = in.next();
                events.push_back({.kind = Event::Resize, .columns = 20 + c % 181, .rows = 5 + r % 76});
            } else {
                // A press (twice for a double click) or a wheel step, on the
                // screen or just off its edges.
                MouseEvent mouse;
                mouse.column = in.next() % 82 - 1;
                mouse.row = in.next() % 27 - 1;
                if (index >= 30)
                    mouse.action = index == 30 ? MouseEvent::Action::WheelUp : MouseEvent::Action::WheelDown;
                events.push_back({.kind = Event::Mouse, .key = KEY_MOUSE_EVENT, .mouse = mouse});
                if (index == 29) events.push_back({.kind = Event::Mouse, .key = KEY_MOUSE_EVENT, .mouse = mouse});
            }
            break;
        }
    }
    return events;
}

// The whole screen as CP437 bytes, row after row.
class ScreenText {
public:
    ScreenText() {
        std::vector<Cell> cells(COLUMNS * ROWS);
        video_read(1, 1, COLUMNS, ROWS, cells.data());
        text_.reserve(cells.size());
        for (Cell c : cells) text_ += static_cast<char>(c & 0xFF);
    }
    static constexpr int COLUMNS = 80;
    static constexpr int ROWS = 25;
    // Row (1-based) from column (0-based), len cells or up to the row's end.
    std::string row(int r, size_t column = 0, size_t len = COLUMNS) const {
        return text_.substr(static_cast<size_t>(r - 1) * COLUMNS + column, std::min<size_t>(len, COLUMNS - column));
    }
    // The 1-based row text is on first, 0 when it is on none.
    int find(const char* text, int from = 1) const {
        const size_t at = text_.find(text, static_cast<size_t>(from - 1) * COLUMNS);
        return at == std::string::npos ? 0 : static_cast<int>(at / COLUMNS) + 1;
    }
    const std::string& all() const { return text_; }

private:
    std::string text_;
};

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "interactive_fuzz: %s\n", why.c_str());
    const ScreenText screen;
    for (int row = 1; row <= ScreenText::ROWS; ++row)
        std::fprintf(stderr, "|%s|\n", cp437_to_utf8(screen.row(row)).c_str());
    std::abort();
}

bool has_control_bytes(const char* text) {
    if (!text) return false;
    for (const char* p = text; *p; ++p)
        if (static_cast<uint8_t>(*p) < 0x20 || *p == 0x7F) return true;
    return false;
}

void check_text(const char* text, const char* where) {
    if (has_control_bytes(text)) fail(std::string(where) + " holds control bytes: " + text);
}

// The screen's reporter, with every text it is given looked at first.
class CheckingReporter : public Reporter {
public:
    CheckingReporter() : screen_(screen_reporter()) {}
    Answer message(const char* text, const char* second_text, Buttons buttons) override {
        check_text(text, "a message");
        check_text(second_text, "a message");
        return screen_->message(text, second_text, buttons);
    }
    int16_t ask(ScreenQuestion& box, const char* line) override {
        check_text(line, "a question");
        return screen_->ask(box, line);
    }
    void progress_open(ProgressState& progress) override {
        check_text(progress.title.c_str(), "a progress window's title");
        screen_->progress_open(progress);
    }
    void progress_show(ProgressState& progress) override { screen_->progress_show(progress); }
    void progress_hide(ProgressState& progress) override { screen_->progress_hide(progress); }
    bool escape() override { return screen_->escape(); }
    void wait(int seconds, const char* title) override {
        check_text(title, "a wait window");
        screen_->wait(seconds, title);
    }
    void ending(const char* line) override { screen_->ending(line); }

private:
    std::unique_ptr<Reporter> screen_;
};

class FuzzKeys : public KeySource {
public:
    FuzzKeys(std::vector<Event> events, HeadlessDisplay* display, std::string dir, Named& named)
        : events_(std::move(events)), display_(display), dir_(std::move(dir)), named_(named) {}

    bool wait(KeyCode& key, unsigned timeout_ms) override {
        look();
        while (next_ < events_.size() && !left_dir_) {
            Event& e = events_[next_];
            switch (e.kind) {
            case Event::Key:
            case Event::Mouse:
                key = e.key;
                mouse_ = e.mouse;
                ++next_;
                return true;
            case Event::Resize:
                display_->resize(e.columns, e.rows);
                ++next_;
                break;
            case Event::Pause: {
                const unsigned step = std::min(e.ms, timeout_ms);
                if (step == 0) return false;
                clock_advance_ms(step);
                e.ms -= step;
                if (e.ms == 0) ++next_;
                return false;
            }
            }
        }
        return quit_key(key);
    }

    // A long operation's Esc poll takes what the user typed ahead.
    bool poll(KeyCode& key) override {
        if (left_dir_ || next_ >= events_.size()) return false;
        const Event& e = events_[next_];
        if (e.kind != Event::Key && e.kind != Event::Mouse) return false;
        key = e.key;
        mouse_ = e.mouse;
        ++next_;
        return true;
    }

    MouseEvent mouse() const override { return mouse_; }

private:
    bool quit_key(KeyCode& key) {
        constexpr KeyCode ROUND[] = {KEY_ESC, KEY_ESC, KEY_ESC, KEY_ESC,    KEY_ESC,
                                     KEY_ESC, key_alt_f(4), key_alt('N'), KEY_ENTER};
        if (quit_keys_ >= QUIT_ROUNDS * std::size(ROUND)) fail("the program still runs after its quit keys");
        key = ROUND[quit_keys_++ % std::size(ROUND)];
        return true;
    }

    // What the screen shows when the program asks for a key.
    void look() {
        const ScreenText screen;
        // The title row names the loaded or saved file.
        check_text(screen.row(1).c_str(), "the window title");
        if (const int title = screen.find(" Save File ")) save_dialog_name(screen, title);
        // A name typed into the Load File dialog is only looked at.
        if (const int title = screen.find(" Load File ")) (void)dialog_name(screen, title);
        std::error_code error;
        const fs::path here = fs::current_path(error);
        // The dialogs can walk anywhere: the stream ends before a save lands
        // outside the run's directory.
        if (!error && here != dir_ && here.string().rfind(dir_ + "/", 0) != 0) left_dir_ = true;
    }

    // The Name field of a file dialog whose title is on title_row: the row
    // under its label. Empty when not found.
    static std::string dialog_name(const ScreenText& screen, int title_row) {
        const int row = screen.find("Name", title_row + 1);
        if (row == 0 || row >= ScreenText::ROWS || row > title_row + 3) return {};
        const size_t label = screen.row(row).find("Name");
        std::string field = screen.row(row + 1, label, NAME_FIELD);
        check_text(field.c_str(), "a file dialog's Name field");
        const size_t first = field.find_first_not_of(' ');
        if (first == std::string::npos) return {};
        return field.substr(first, field.find_last_not_of(' ') - first + 1);
    }

    void save_dialog_name(const ScreenText& screen, int title_row) {
        const std::string name = dialog_name(screen, title_row);
        if (!name.empty()) named_.insert(fs::current_path() / name);
    }

    std::vector<Event> events_;
    size_t next_ = 0;
    size_t quit_keys_ = 0;
    bool left_dir_ = false;
    MouseEvent mouse_;
    HeadlessDisplay* display_;
    std::string dir_;
    Named& named_;
};

// A name the Save File dialog showed. Only a save writes: a file named by
// the Load File dialog alone is not one to write.
bool is_named(const Named& named, const fs::path& file) {
    if (named.count(file.lexically_normal())) return true;
    // A name wider than the field shows only a part of itself.
    const std::string name = file.filename().string();
    if (name.size() < NAME_FIELD) return false;
    for (const fs::path& seen : named) {
        const std::string shown = seen.filename().string();
        if (seen.lexically_normal().parent_path() == file.lexically_normal().parent_path() && shown.size() + 1 >= NAME_FIELD &&
            name.find(shown) != std::string::npos)
            return true;
    }
    return false;
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_all(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) std::abort();
}

// The files a run may find: small ones in the formats it reads.
void seed(const fs::path& dir, bool settings) {
    write_all(dir / "a.hex", ":0400000001020304F2\n:00000001FF\n");
    write_all(dir / "b.s19", "S107000011223344FF\nS9030000FC\n");
    std::string binary(300, '\0');
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 13);
    write_all(dir / "c.bin", binary);
    fs::create_directory(dir / "sub");
    write_all(dir / "sub" / "d.hex", ":02001000ABCD76\n:00000001FF\n");
    fs::create_directory(dir / "sim");
    fs::create_directory(dir / "tmp");
    if (settings) {
        settings_defaults();
        if (settings_write((dir / "talox.inf").string()) != 1) std::abort();
    }
}

// Every regular file under dir and its bytes, but for the bench's (its
// memory files are large, and the board's own business).
std::map<std::string, std::string> files_under(const fs::path& dir) {
    std::map<std::string, std::string> files;
    const fs::path bench = dir / "sim";
    for (auto entry = fs::recursive_directory_iterator(dir); entry != fs::recursive_directory_iterator(); ++entry) {
        if (entry->path() == bench) {
            entry.disable_recursion_pending();
            continue;
        }
        if (entry->is_regular_file()) files[entry->path().lexically_normal().string()] = read_all(entry->path());
    }
    return files;
}

// The run's files other than the bench and the configuration file: each one
// new or changed must be a file a Save File dialog named.
void check_files(const fs::path& dir, const std::map<std::string, std::string>& before,
                 const Named& named) {
    const std::string settings = (dir / "talox.inf").string();
    for (const auto& [path, bytes] : files_under(dir)) {
        if (path == settings) continue;
        const auto was = before.find(path);
        if (was != before.end() && was->second == bytes) continue;
        if (!is_named(named, path)) fail("a file no dialog named was written: " + path);
    }
}

class RunDir {
public:
    // Under the TMPDIR the process started with: each run points TMPDIR into its own.
    RunDir() {
        static const std::string outer = [] {
            const char* value = std::getenv("TMPDIR");
            return std::string(value && *value ? value : "/tmp");
        }();
        std::string pattern = (fs::path(outer) / "talox-ui-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path_ = fs::canonical(pattern).string();
    }
    ~RunDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    RunDir(const RunDir&) = delete;
    RunDir& operator=(const RunDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// What each run starts from, as a fresh process has it.
void process_setup() {
    static const bool done = [] {
        clock_use_virtual(true);
        // The DOS Shell command gets a shell that returns at once.
        setenv("SHELL", "/bin/true", 1);
        unsetenv("TALOX_BOARD");
        // As the product has it: the screen's form while no other is installed.
        screen_reporter_register();
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    process_setup();
    Input in(data, size);
    const uint8_t flags = in.next();
    const RunDir run;
    const fs::path dir = run.path();
    seed(dir, flags & 4);
    const std::map<std::string, std::string> before = files_under(dir);
    setenv("TALOX_INF", (dir / "talox.inf").c_str(), 1);
    setenv("TALOX_SIM", (dir / "sim").c_str(), 1);
    setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    const fs::path outer_dir = fs::current_path();
    fs::current_path(dir);

    HeadlessDisplay* display = headless_start();
    reporter_set(std::make_unique<CheckingReporter>());
    screen_busy = 0;
    force_mono = 0;
    screen_init();
    board_backend_set(nullptr);
    verify_flag_set(false);
    tick_handler_set(nullptr);
    quit_handler_set(nullptr);
    critical_error_hook_set(nullptr);

    Named named;
    key_source_set(std::make_unique<FuzzKeys>(decode(in), display, dir.string(), named));

    std::vector<const char*> argv{"talox"};
    if (flags & 1) argv.push_back("/B");
    if (flags & 2) argv.push_back("/S");
    const CommandLine line = cmdline_parse(static_cast<int>(argv.size()), argv.data());
    talox_run(line, RunHooks{});

    key_source_set(nullptr);
    board_backend_set(nullptr);
    reporter_set(nullptr);
    fs::current_path(outer_dir);
    check_files(dir, before, named);
    return 0;
}
