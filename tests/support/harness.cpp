/*
 * Builds the surroundings a test runs in, feeds it scripted keys and reads back the virtual
 * screen. The input methods append items to a KeyScript that the fixture shares with a
 * ScriptSource; key reads take them from the front, and pauses move the virtual clock. The screen
 * methods read single cells through video_read. SetUp saves the environment and the current
 * directory, and TearDown puts both back.
 */
#include "support/harness.h"

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/board/board.h"
#include "platform/display/cp437.h"
#include "platform/display/locale_text.h"
#include "platform/display/screen.h"
#include "platform/keys/keys.h"
#include "platform/system/clock.h"
#include "platform/system/file.h"
#include "platform/system/path.h"
#include "platform/system/signals.h"
#include "state/settings.h"
#include "ui/message_box.h"
#include "ui/window.h"

namespace fs = std::filesystem;

// Keys, and pauses of pause_ms milliseconds.
struct KeyScript {
    // One step of the script. A nonzero pause_ms makes it a pause whose key is ignored; otherwise
    // key is delivered, and mouse or paste counts only with KEY_MOUSE_EVENT or KEY_PASTE_EVENT.
    struct Item {
        KeyCode key;
        unsigned pause_ms;
        MouseEvent mouse{};
        std::string paste{};
    };
    std::deque<Item> items;
    const TaloxTest* test = nullptr;
};

namespace {

constexpr const char* ENV_NAMES[] = {"TALOX_INF", "TALOX_SIM", "TMPDIR", "TALOX_BOARD"};
// Entry i holds the earlier value of ENV_NAMES[i]; nullopt means it was unset, which TearDown must
// tell apart from set but empty.
std::vector<std::optional<std::string>> saved_env;

class ScriptSource : public KeySource {
public:
    explicit ScriptSource(std::shared_ptr<KeyScript> script) : script_(std::move(script)) {}

    // True delivers a key; false means only that virtual time has passed. With a pause of 250 ms
    // and a timeout of 100, three calls return false after steps of 100, 100 and 50, and the
    // fourth delivers the key behind the pause.
    bool wait(KeyCode& key, unsigned timeout_ms) override {
        auto& items = script_->items;
        if (items.empty()) {
            // ADD_FAILURE only records the failure and carries on, so the throw is what ends the
            // wait.
            ADD_FAILURE() << "key_read waits for a key the script does not have. Screen:\n"
                          << script_->test->screen_dump();
            throw ScriptExhausted{};
        }
        auto& front = items.front();
        if (front.pause_ms == 0) {
            take(key);
            return true;
        }
        const unsigned step = std::min(front.pause_ms, timeout_ms);
        clock_advance_ms(step);
        front.pause_ms -= step;
        if (front.pause_ms == 0) items.pop_front();
        return false;
    }

    // Leaves the clock alone, so a pause at the front hides the keys behind it until wait has used
    // it up.
    bool poll(KeyCode& key) override {
        auto& items = script_->items;
        if (items.empty() || items.front().pause_ms != 0) return false;
        take(key);
        return true;
    }

    MouseEvent mouse() const override { return mouse_; }
    const std::string& pasted() const override { return paste_; }

private:
    void take(KeyCode& key) {
        auto& front = script_->items.front();
        key = front.key;
        // The payload is kept here because the item is popped below; mouse() and pasted() return
        // it until the next event of the same kind replaces it.
        if (key == KEY_MOUSE_EVENT) mouse_ = front.mouse;
        if (key == KEY_PASTE_EVENT) paste_ = std::move(front.paste);
        script_->items.pop_front();
    }

    MouseEvent mouse_;
    std::string paste_;
    std::shared_ptr<KeyScript> script_;
};

}  // namespace

TempDir::TempDir(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp overwrites the six X in place, so it needs this writable copy.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "cannot make a temporary directory");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

TaloxTest::TaloxTest(bool monochrome) : monochrome_(monochrome) {}
TaloxTest::~TaloxTest() = default;

void TaloxTest::SetUp() {
    saved_env.clear();
    for (const char* name : ENV_NAMES) {
        const char* value = std::getenv(name);
        saved_env.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    // Must come before TMPDIR is changed below: TempDir asks temp_directory_path, which reads that
    // variable.
    temp_ = std::make_unique<TempDir>();
    dir_ = temp_->path();
    config_file_ = path("talox.inf");
    bench_dir_ = path("sim");
    fs::create_directory(bench_dir_);
    fs::create_directory(path("tmp"));
    setenv("TALOX_INF", config_file_.c_str(), 1);
    setenv("TALOX_SIM", bench_dir_.c_str(), 1);
    setenv("TMPDIR", path("tmp").c_str(), 1);
    unsetenv("TALOX_BOARD");
    saved_cwd_ = fs::current_path().string();

    settings_defaults();
    board_backend_set(nullptr);
    clock_use_virtual(true);
    set_monochrome(monochrome_);
    script_ = std::make_shared<KeyScript>();
    script_->test = this;
    key_source_set(std::make_unique<ScriptSource>(script_));
    tick_handler_set(nullptr);
    quit_handler_set(nullptr);
    critical_error_hook_set(nullptr);
    verify_flag_set(false);
}

void TaloxTest::TearDown() {
    board_backend_set(nullptr);
    key_source_set(nullptr);
    tick_handler_set(nullptr);
    quit_handler_set(nullptr);
    critical_error_hook_set(nullptr);
    verify_flag_set(false);
    display_reset();
    display_ = nullptr;
    clock_use_virtual(false);
    std::error_code ignored;
    // A test may have moved into the temporary directory, so leave it before temp_ deletes it.
    if (!saved_cwd_.empty()) fs::current_path(saved_cwd_, ignored);
    temp_.reset();
    for (size_t i = 0; i < saved_env.size(); ++i) {
        if (saved_env[i])
            setenv(ENV_NAMES[i], saved_env[i]->c_str(), 1);
        else
            unsetenv(ENV_NAMES[i]);
    }
}

void TaloxTest::keys(std::initializer_list<KeyCode> list) {
    for (KeyCode key : list) script_->items.push_back({key, 0});
}

void TaloxTest::type(const std::string& text) {
    // Through uint8_t, a byte such as 0x84 becomes 132 rather than -124 where char is signed.
    for (char c : text) script_->items.push_back({key_char(static_cast<uint8_t>(c)), 0});
}

void TaloxTest::pause(unsigned ms) {
    // An item with pause_ms 0 counts as a key, so a zero pause would deliver key 0.
    if (ms > 0) script_->items.push_back({0, ms});
}

void TaloxTest::paste(const std::string& text) { script_->items.push_back({KEY_PASTE_EVENT, 0, {}, text}); }
void TaloxTest::mouse(const MouseEvent& event) { script_->items.push_back({KEY_MOUSE_EVENT, 0, event}); }

void TaloxTest::click(int col, int row) {
    MouseEvent press;
    // MouseEvent counts cells from 0: column 1, row 1 becomes 0, 0. The press keeps the default
    // action.
    press.column = col - 1;
    press.row = row - 1;
    mouse(press);
    MouseEvent release = press;
    release.action = MouseEvent::Action::Release;
    mouse(release);
}

void TaloxTest::double_click(int col, int row) {
    click(col, row);
    click(col, row);
}

void TaloxTest::wheel(int col, int row, bool down) {
    MouseEvent event;
    event.action = down ? MouseEvent::Action::WheelDown : MouseEvent::Action::WheelUp;
    event.column = col - 1;
    event.row = row - 1;
    mouse(event);
}

// Pauses count too, and one click counts as two items.
size_t TaloxTest::keys_left() const { return script_->items.size(); }

void TaloxTest::set_monochrome(bool on) {
    monochrome_ = on;
    display_ = headless_start(on);
    screen_reporter_register();
    reporter_set(nullptr);
    // Values left by earlier screen work are cleared before screen_init. Monochrome comes from
    // headless_start(on), so force_mono is 0 either way.
    screen_busy = 0;
    force_mono = 0;
    screen_init();
}

std::string TaloxTest::screen_text(int col, int row, int len) const {
    std::string out;
    for (int i = 0; i < len; ++i) out += static_cast<char>(screen_char(col + i, row));
    return out;
}

std::string TaloxTest::screen_text(int row) const { return screen_text(1, row, video_info().columns); }

uint8_t TaloxTest::screen_char(int col, int row) const {
    // A cell holds the CP437 byte in its low eight bits and the attribute in the next eight:
    // 0x1F41 is character 0x41 with attribute 0x1F.
    Cell cell = 0;
    EXPECT_TRUE(video_read(col, row, col, row, &cell)) << "cell " << col << "," << row << " is off the screen";
    return static_cast<uint8_t>(cell & 0xFF);
}

uint8_t TaloxTest::screen_attr(int col, int row) const {
    Cell cell = 0;
    EXPECT_TRUE(video_read(col, row, col, row, &cell)) << "cell " << col << "," << row << " is off the screen";
    return static_cast<uint8_t>(cell >> 8);
}

bool TaloxTest::screen_contains(const std::string& text) const {
    // Rows are searched one by one, so text that wraps onto the next row is not found.
    for (int row = 1; row <= video_info().rows; ++row) {
        if (screen_text(row).find(text) != std::string::npos) return true;
    }
    return false;
}

std::string TaloxTest::screen_dump() const {
    std::string out;
    for (int row = 1; row <= video_info().rows; ++row) out += screen_utf8(1, row, video_info().columns) + "\n";
    return out;
}

std::string TaloxTest::screen_utf8(int col, int row, int len) const {
    std::string out;
    for (int i = 0; i < len; ++i) {
        Cell cell = 0;
        EXPECT_TRUE(video_read(col + i, row, col + i, row, &cell)) << "cell " << col + i << "," << row;
        // A zero character adds nothing, as for the second cell of a wide character, so the result
        // can have fewer characters than len.
        if (const char32_t ch = cell_character(cell)) out += utf8_encode(ch);
    }
    return out;
}

std::string TaloxTest::path(const std::string& name) const { return dir_ + "/" + name; }

bool tool_present(const std::string& name) {
    return std::system(("command -v '" + name + "' >/dev/null 2>&1").c_str()) == 0;
}

bool tool_skip_allowed() {
    const char* allow = std::getenv("TALOX_ALLOW_SKIP");
    return allow && std::string(allow) == "1";
}

std::vector<uint8_t> read_bytes(const std::string& path) {
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
