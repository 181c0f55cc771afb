#pragma once
// The fixture every test starts from: a temporary directory holding the
// configuration file (TALOX_INF), the simulated bench (TALOX_SIM) and TMPDIR;
// default settings; no board backend; the headless display with screen_init()
// done; the virtual clock at 0; a scripted keyboard; no tick, quit or
// critical-error handler. TearDown undoes all of it (and the current directory).
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/display_headless.h"
#include "platform/keys/keyboard.h"

// Thrown by key_read when the script has no key left (after ADD_FAILURE), so a
// test that waits for a key it was never given ends instead of hanging.
struct ScriptExhausted {};

struct KeyScript;

// A fresh directory under TMPDIR (or /tmp), removed with all it holds when it
// goes. Throws std::system_error when it cannot be made.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "talox-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Outside tools some tests run. make test installs them all, so a missing one
// fails the test; a hand-built run may ask with TALOX_ALLOW_SKIP=1 to skip instead.
bool tool_present(const std::string& name);  // on PATH
bool tool_skip_allowed();

// The first statement of a test (or its SetUp) that runs tool from package.
#define TOOL_REQUIRED(tool, package)                                                                 \
    do {                                                                                             \
        if (!tool_present(tool)) {                                                                   \
            if (tool_skip_allowed()) GTEST_SKIP() << (tool) << " is not installed";                  \
            FAIL() << (tool) << " is not installed: install package " << (package)                   \
                   << " (make test does), or set TALOX_ALLOW_SKIP=1 to skip the tests that need it"; \
        }                                                                                            \
    } while (0)

// Whole files as bytes, for tests that compare what the program wrote.
std::vector<uint8_t> read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);

class TaloxTest : public ::testing::Test {
public:
    explicit TaloxTest(bool monochrome = false);
    ~TaloxTest() override;
    void SetUp() override;
    void TearDown() override;

    // Scripted keys, taken in order by key_read and key_pressed.
    void keys(std::initializer_list<KeyCode> list);
    void type(const std::string& text);  // each character as its key
    void pause(unsigned ms);             // key_read waits this long, with ticks
    size_t keys_left() const;            // script items not yet taken
    void paste(const std::string& text);  // a bracketed paste of text, as the terminal's key source hands it over
    // Mouse reports, as the terminal's key source hands them over: a report
    // in 0-based screen cells; a left press and its release at a 1-based
    // column and row (two of them at once make a double click); a wheel step.
    void mouse(const MouseEvent& event);
    void click(int col, int row);
    void double_click(int col, int row);
    void wheel(int col, int row, bool down);

    // Reinstalls the headless display (cleared) in colour or monochrome and
    // runs screen_init() again.
    void set_monochrome(bool on);
    HeadlessDisplay& display() { return *display_; }

    // The virtual screen, by 1-based column and row.
    std::string screen_text(int row) const;  // the row's cells as CP437 bytes
    std::string screen_text(int col, int row, int len) const;
    uint8_t screen_char(int col, int row) const;
    uint8_t screen_attr(int col, int row) const;
    bool screen_contains(const std::string& text) const;  // on any one row
    std::string screen_dump() const;                      // the whole screen in UTF-8, for messages
    // The cells as the terminal shows them, in UTF-8: a wide character once.
    std::string screen_utf8(int col, int row, int len) const;

    const std::string& dir() const { return dir_; }   // the temporary directory
    std::string path(const std::string& name) const;  // a path inside it
    const std::string& config_file() const { return config_file_; }
    const std::string& bench_dir() const { return bench_dir_; }

private:
    bool monochrome_;
    std::shared_ptr<KeyScript> script_;
    HeadlessDisplay* display_ = nullptr;
    std::unique_ptr<TempDir> temp_;
    std::string dir_;
    std::string config_file_;
    std::string bench_dir_;
    std::string saved_cwd_;
};
