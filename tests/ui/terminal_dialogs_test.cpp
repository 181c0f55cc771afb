// The dialog controls in a real terminal: this test program runs itself in
// tmux as the child below, a set-up dialog with one control of each kind, and
// the tests drive it with real keys and read what a user sees.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/terminal/display_terminal.h"
#include "support/tmux.h"
#include "ui/control.h"
#include "ui/edit_field.h"
#include "ui/grid_list.h"
#include "ui/list_box.h"
#include "ui/options.h"
#include "ui/window.h"

namespace {

constexpr char RESULT_VARIABLE[] = "DIALOG_RESULT";

struct Text16 {
    char text[16];
};

// Gives the terminal back however the child ends.
struct TerminalGuard {
    ~TerminalGuard() { terminal_stop(); }
};

// Runs the dialog until OK, Cancel or Esc ends it; the values it ended with, as one line.
std::string run_demo_dialog() {
    std::vector<Text16> items(20);
    for (size_t i = 0; i < items.size(); ++i)
        std::snprintf(items[i].text, sizeof items[i].text, "Item %02d", static_cast<int>(i % 100));
    std::vector<Text16> files(30);
    for (size_t i = 0; i < files.size(); ++i)
        std::snprintf(files[i].text, sizeof files[i].text, "FILE%02d.HEX", static_cast<int>(i % 100));

    WindowPtr window = window_create({0, 0, 60, 18}, popup_style(FRAME_DOUBLE, SCHEME_DIALOG), " Demo ");
    if (!window) return "no window";
    Window* w = window.get();
    EditField* address = edit_field_create({.x = 3,
                                            .y = 2,
                                            .width = 12,
                                            .height = 1,
                                            .label = "Address",
                                            .hot_index = 0,
                                            .max_length = 9,
                                            .filter = hex_digit_filter},
                                           w);
    CheckBox* verify =
        check_box_create({.x = 3, .y = 4, .label = "Verify after load", .hot_index = 0, .style = CHECK_BOX_STYLE}, w);
    OptionGroup* format = option_group_create(
        {.x = 30, .y = 1, .width = 20, .height = 3, .capacity = 3, .exclusive = 1, .title = "Format", .hot_index = 0},
        w);
    if (!address || !verify || !format) return "no controls";
    option_group_add({.x = 1, .y = 0, .label = "Intel hex", .hot_index = 0, .style = RADIO_STYLE}, format);
    option_group_add({.x = 1, .y = 1, .label = "Motorola S", .hot_index = 0, .style = RADIO_STYLE}, format);
    option_group_add({.x = 1, .y = 2, .label = "Binary", .hot_index = 0, .style = RADIO_STYLE}, format);
    option_group_set(format, 0, 1);
    ListBox* list = list_box_create({.x = 3,
                                     .y = 8,
                                     .width = 22,
                                     .height = 6,
                                     .count = static_cast<int>(items.size()),
                                     .record_size = sizeof(Text16),
                                     .records = items.data(),
                                     .label = "Records",
                                     .hot_index = 0},
                                    w);
    // As the file dialog lays out names: down the columns, two columns shown.
    GridList* grid = grid_list_create({.x = 30,
                                       .y = 8,
                                       .width = 27,
                                       .height = 6,
                                       .visible_columns = 2,
                                       .visible_rows = 6,
                                       .total_columns = 5,
                                       .total_rows = 6,
                                       .count = static_cast<int>(files.size()),
                                       .record_size = sizeof(Text16),
                                       .wrap_down = 1,
                                       .column_major = 1,
                                       .records = files.data(),
                                       .label = "Names",
                                       .hot_index = 0},
                                      w);
    PushButton* ok = button_create(14, 15, "   OK   ", 3, BUTTON_SHADOW, w);
    PushButton* cancel = button_create(34, 15, " Cancel ", 1, BUTTON_SHADOW, w);
    if (!list || !grid || !ok || !cancel) return "no controls";
    const int16_t verify_index = 1;
    const int16_t cancel_index = 6;

    edit_field_focus(address);
    window_open(w);
    list_box_show_from(list, 0);
    grid_list_show_from(grid, 0);
    window_activate(w);

    const char* ended = "OK";
    for (;;) {
        const DialogResult r = dialog_run(w);
        if (r.code == -1) {
            ended = "Esc";
            break;
        }
        // Space or the hot key on the check box toggles it; Enter there accepts.
        if (r.control == verify_index && r.ascii != 13) {
            check_box_set(verify, check_box_get(verify) ? 0 : 1);
            continue;
        }
        // A list or grid at its first or last record.
        if (r.code == AtTop || r.code == AtBottom) continue;
        ended = r.control == cancel_index ? "Cancel" : "OK";
        break;
    }

    char text[257] = {};
    edit_field_get_text(address, text);
    int radio = -1;
    for (int i = 0; i < format->count; ++i)
        if (option_group_get(format, i)) radio = i;
    std::ostringstream line;
    line << "edit=" << text << " check=" << check_box_get(verify) << " radio=" << radio
         << " list=" << list->top + list->row << " grid=" << grid_list_current(grid) << " button=" << ended;
    return line.str();
}

// Run only by the tests below, inside tmux; writes the dialog's values to the file $DIALOG_RESULT names.
TEST(DialogChild, DISABLED_Demo) {
    const char* result_path = std::getenv(RESULT_VARIABLE);
    ASSERT_NE(result_path, nullptr);
    std::string line;
    {
        std::string error;
        ASSERT_TRUE(terminal_start(false, error)) << error;
        TerminalGuard guard;
        screen_init();
        line = run_demo_dialog();
    }
    std::ofstream out(result_path);
    out << line << "\n";
    ASSERT_TRUE(out.good());
    std::printf("dialog done\n");
}

std::vector<std::string> child_command() {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return {std::string(self, n > 0 ? static_cast<size_t>(n) : 0), "--gtest_also_run_disabled_tests",
            "--gtest_filter=DialogChild.DISABLED_Demo"};
}

// The pane as a user sees it: text and, for each byte of it, the PC attribute
// (background << 4 | foreground) its colours stand for.
struct ShownScreen {
    std::vector<std::string> rows;
    std::vector<std::vector<uint8_t>> attrs;

    bool has(const std::string& text) const {
        for (const std::string& row : rows)
            if (row.find(text) != std::string::npos) return true;
        return false;
    }
    // The attribute of the byte offset into the first place text is shown; -1 when it is not.
    int attr_of(const std::string& text, size_t offset = 0) const {
        for (size_t r = 0; r < rows.size(); ++r) {
            const size_t at = rows[r].find(text);
            if (at != std::string::npos) return attrs[r][at + offset];
        }
        return -1;
    }
    std::string dump() const {
        std::string out;
        for (const std::string& row : rows) out += row + "\n";
        return out;
    }
};

// ANSI colour number to PC colour number.
constexpr uint8_t PC_OF_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};

uint8_t pc_colour(int ansi) { return static_cast<uint8_t>(ansi < 8 ? PC_OF_ANSI[ansi] : PC_OF_ANSI[ansi - 8] | 8); }

// Reads capture-pane -e output; the SGR state runs on across lines as tmux writes it.
ShownScreen parse_capture(const std::string& escaped) {
    ShownScreen screen;
    screen.rows.emplace_back();
    screen.attrs.emplace_back();
    uint8_t fg = 7, bg = 0;
    bool bold = false, reverse = false;
    size_t i = 0;
    while (i < escaped.size()) {
        const char c = escaped[i];
        if (c == '\x1b' && i + 1 < escaped.size() && escaped[i + 1] == '[') {
            size_t end = i + 2;
            while (end < escaped.size() && (escaped[end] < 0x40 || escaped[end] > 0x7E)) ++end;
            if (end < escaped.size() && escaped[end] == 'm') {
                std::vector<int> codes;
                std::stringstream params(escaped.substr(i + 2, end - i - 2));
                for (std::string p; std::getline(params, p, ';');)
                    codes.push_back(p.empty() ? 0 : std::atoi(p.c_str()));
                if (codes.empty()) codes.push_back(0);
                for (size_t k = 0; k < codes.size(); ++k) {
                    const int code = codes[k];
                    if (code == 0) {
                        fg = 7;
                        bg = 0;
                        bold = reverse = false;
                    } else if (code == 1) {
                        bold = true;
                    } else if (code == 22) {
                        bold = false;
                    } else if (code == 7) {
                        reverse = true;
                    } else if (code == 27) {
                        reverse = false;
                    } else if (code >= 30 && code <= 37) {
                        fg = pc_colour(code - 30);
                    } else if (code >= 90 && code <= 97) {
                        fg = pc_colour(code - 90 + 8);
                    } else if (code == 39) {
                        fg = 7;
                    } else if (code >= 40 && code <= 47) {
                        bg = pc_colour(code - 40);
                    } else if (code >= 100 && code <= 107) {
                        bg = pc_colour(code - 100 + 8);
                    } else if (code == 49) {
                        bg = 0;
                    } else if ((code == 38 || code == 48) && k + 2 < codes.size() && codes[k + 1] == 5) {
                        const uint8_t colour = codes[k + 2] < 16 ? pc_colour(codes[k + 2]) : 7;
                        (code == 38 ? fg : bg) = colour;
                        k += 2;
                    }
                }
            }
            i = end + 1;
            continue;
        }
        if (c == '\n') {
            screen.rows.emplace_back();
            screen.attrs.emplace_back();
        } else {
            uint8_t f = static_cast<uint8_t>(bold ? fg | 8 : fg);
            uint8_t b = bg;
            if (reverse) std::swap(f, b);
            screen.rows.back() += c;
            screen.attrs.back().push_back(static_cast<uint8_t>((b & 0x0F) << 4 | (f & 0x0F)));
        }
        ++i;
    }
    return screen;
}

// Attributes the dialog's controls show (colour display).
constexpr int LABEL_FOCUSED = 0x7F;
constexpr int LABEL = 0x78;
constexpr int BOX_FOCUSED = 0x3F;
constexpr int BOX = 0x38;
constexpr int CURSOR_FOCUSED = 0x5F;
constexpr int CURSOR_IDLE = 0x3E;
constexpr int LIST_AREA = 0x30;
constexpr int BUTTON_FOCUSED = 0x2F;
constexpr int BUTTON = 0x20;

// What the tests wait for, as (text, offset into it): a byte that is no hot-key letter.
struct Spot {
    const char* text;
    size_t offset;
};
constexpr Spot ADDRESS{"Address", 1};
constexpr Spot VERIFY{"Verify after load", 1};
constexpr Spot FORMAT{"Format", 1};
constexpr Spot RECORDS{"Records", 1};
constexpr Spot NAMES{"Names", 1};
constexpr Spot OK{"   OK   ", 4};
constexpr Spot CANCEL{" Cancel ", 2};

constexpr int WAIT_MS = 30000;

// What the screen must show all at once: spots in attributes, texts present and texts gone. One
// refresh reaches the pane in pieces, so a step waits for its whole look, never for one part.
struct Look {
    std::vector<std::pair<Spot, int>> attrs;
    std::vector<std::string> shown;
    std::vector<std::string> gone;

    // What does not hold yet; empty when all does.
    std::string missing(const ShownScreen& screen) const {
        std::string out;
        for (const auto& [spot, attr] : attrs) {
            const int now = screen.attr_of(spot.text, spot.offset);
            if (now == attr) continue;
            char line[96];
            std::snprintf(line, sizeof line, "\"%s\" in attribute %02X (shows %02X)\n", spot.text, attr, now);
            out += line;
        }
        for (const std::string& text : shown)
            if (!screen.has(text)) out += "\"" + text + "\" shown\n";
        for (const std::string& text : gone)
            if (screen.has(text)) out += "\"" + text + "\" gone\n";
        return out;
    }
};

class DialogTerminal : public ::testing::Test {
public:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "talox-dialog-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        session_.reset();
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }

    // Starts the child and waits for its whole dialog, the edit field focused.
    TmuxSession& start() {
        std::filesystem::remove(result_path());
        TmuxSession::Options options;
        options.env = {{RESULT_VARIABLE, result_path()}};
        session_ = std::make_unique<TmuxSession>(child_command(), options);
        EXPECT_TRUE(wait(Look{{{ADDRESS, LABEL_FOCUSED},
                               {VERIFY, BOX},
                               {FORMAT, LABEL},
                               {{"Item 00", 0}, CURSOR_IDLE},
                               {{"FILE00.HEX", 0}, CURSOR_IDLE},
                               {OK, BUTTON},
                               {CANCEL, BUTTON}},
                              {" Demo ", "(\u2022) Intel hex", "Item 05", "FILE11.HEX"},
                              {}}));
        return *session_;
    }

    // Polls until the screen shows look; on timeout records a failure with what is missing.
    bool wait(const Look& look) {
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            const ShownScreen screen = parse_capture(session_->capture(true));
            const std::string missing = look.missing(screen);
            if (missing.empty()) return true;
            if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(WAIT_MS)) {
                ADD_FAILURE() << "not shown within " << WAIT_MS << " ms:\n" << missing << "Screen:\n" << screen.dump();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Sends one key (a tmux key name) and waits for the look it must bring.
    bool press(const std::string& key, const Look& look) {
        session_->send_keys({key});
        return wait(look);
    }

    // The child's line, once it has ended with status 0 and left the alternate screen.
    std::string finish() {
        EXPECT_EQ(session_->wait_exit(WAIT_MS), 0);
        const std::string screen = session_->capture();
        EXPECT_NE(screen.find("dialog done"), std::string::npos) << screen;
        EXPECT_EQ(screen.find(" Demo "), std::string::npos) << "the alternate screen was not left\n" << screen;
        std::ifstream in(result_path());
        std::string line;
        std::getline(in, line);
        return line;
    }

    TmuxSession& session() { return *session_; }

private:
    std::string result_path() const { return dir_ + "/result"; }

    std::unique_ptr<TmuxSession> session_;
    std::string dir_;
};

// One pass through every control in table order, then Enter from the edit field accepts.
TEST_F(DialogTerminal, EachControlAnswersItsKeysAndEnterAcceptsTheValues) {
    TMUX_REQUIRED();
    TmuxSession& s = start();
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(wait(Look{{}, {"FILE06.HEX"}, {"FILE12.HEX"}})) << "two columns of six names are shown";

    // Lower-case hex is stored in capitals; 'o' is refused, and is not OK's hot key here.
    s.send_text("1a2o3");
    ASSERT_TRUE(wait(Look{{{ADDRESS, LABEL_FOCUSED}}, {"1A23"}, {}}));

    ASSERT_TRUE(press("Tab", Look{{{ADDRESS, LABEL}, {VERIFY, BOX_FOCUSED}}, {"[ ] Verify after load"}, {}}));
    ASSERT_TRUE(press("Space", Look{{{VERIFY, BOX_FOCUSED}}, {"[X] Verify after load"}, {}}));

    ASSERT_TRUE(press("Tab", Look{{{VERIFY, BOX}, {FORMAT, LABEL_FOCUSED}, {{"Intel hex", 1}, BOX_FOCUSED}}, {}, {}}));
    ASSERT_TRUE(press("Down", Look{{{{"Intel hex", 1}, BOX}, {{"Motorola S", 1}, BOX_FOCUSED}},
                                   {"(\u2022) Intel hex", "( ) Motorola S"},
                                   {}}))
        << "moving through the group chooses nothing";
    ASSERT_TRUE(press("Space", Look{{}, {"( ) Intel hex", "(\u2022) Motorola S", "( ) Binary"}, {}}));

    ASSERT_TRUE(press(
        "Tab",
        Look{{{FORMAT, LABEL}, {{"Motorola S", 1}, BOX}, {RECORDS, LABEL_FOCUSED}, {{"Item 00", 0}, CURSOR_FOCUSED}},
             {},
             {}}));
    ASSERT_TRUE(press("Down", Look{{{{"Item 00", 0}, LIST_AREA}, {{"Item 01", 0}, CURSOR_FOCUSED}}, {}, {}}));
    // A page on: the view starts six records later with the cursor on the same row.
    ASSERT_TRUE(press(
        "PageDown",
        Look{{{{"Item 06", 0}, LIST_AREA}, {{"Item 07", 0}, CURSOR_FOCUSED}}, {"Item 11"}, {"Item 05", "Item 12"}}));

    ASSERT_TRUE(press("Tab", Look{{{RECORDS, LABEL},
                                   {{"Item 07", 0}, CURSOR_IDLE},
                                   {NAMES, LABEL_FOCUSED},
                                   {{"FILE00.HEX", 0}, CURSOR_FOCUSED}},
                                  {},
                                  {}}));
    ASSERT_TRUE(press("Down", Look{{{{"FILE00.HEX", 0}, LIST_AREA}, {{"FILE01.HEX", 0}, CURSOR_FOCUSED}}, {}, {}}));
    // Down the columns: a page on shows the next two columns, the cursor on the same row.
    ASSERT_TRUE(
        press("PageDown",
              Look{{{{"FILE13.HEX", 0}, CURSOR_FOCUSED}}, {"FILE12.HEX", "FILE23.HEX"}, {"FILE11.HEX", "FILE24.HEX"}}));

    ASSERT_TRUE(press("Tab", Look{{{NAMES, LABEL}, {{"FILE13.HEX", 0}, CURSOR_IDLE}, {OK, BUTTON_FOCUSED}}, {}, {}}));
    ASSERT_TRUE(press("Tab", Look{{{OK, BUTTON}, {CANCEL, BUTTON_FOCUSED}}, {}, {}}));
    // Past the last control the focus comes round to the first; every control keeps its value.
    ASSERT_TRUE(press("Tab", Look{{{CANCEL, BUTTON},
                                   {ADDRESS, LABEL_FOCUSED},
                                   {{"Item 07", 0}, CURSOR_IDLE},
                                   {{"FILE13.HEX", 0}, CURSOR_IDLE}},
                                  {"1A23", "[X] Verify", "(\u2022) Motorola S"},
                                  {}}));

    s.send_keys({"Enter"});
    EXPECT_EQ(finish(), "edit=1A23 check=1 radio=1 list=7 grid=13 button=OK");
}

// The ways out: Esc, Cancel and OK's hot key, each with the values it leaves.
TEST_F(DialogTerminal, EscCancelAndHotKeysEndTheDialog) {
    TMUX_REQUIRED();
    struct Case {
        const char* name;
        std::function<void(DialogTerminal&)> drive;
        const char* want;
    } cases[] = {
        {"Esc after typing past the field's eight digits",
         [](DialogTerminal& t) {
             t.session().send_text("0123456789ab");
             ASSERT_TRUE(t.wait(Look{{}, {"01234567"}, {}}));
             t.session().send_keys({"Escape"});
         },
         "edit=01234567 check=0 radio=0 list=0 grid=0 button=Esc"},
        {"Shift+Tab back to the grid, End, then Tab to Cancel and Enter",
         [](DialogTerminal& t) {
             ASSERT_TRUE(t.press("BTab", Look{{{ADDRESS, LABEL}, {CANCEL, BUTTON_FOCUSED}}, {}, {}}));
             ASSERT_TRUE(t.press("BTab", Look{{{CANCEL, BUTTON}, {OK, BUTTON_FOCUSED}}, {}, {}}));
             ASSERT_TRUE(t.press("BTab", Look{{{OK, BUTTON}, {NAMES, LABEL_FOCUSED}}, {}, {}}));
             // End: the last cell of the view, at the foot of the second column.
             ASSERT_TRUE(t.press("End", Look{{{{"FILE11.HEX", 0}, CURSOR_FOCUSED}}, {}, {}}));
             ASSERT_TRUE(t.press("Tab", Look{{{OK, BUTTON_FOCUSED}}, {}, {}}));
             ASSERT_TRUE(t.press("Tab", Look{{{CANCEL, BUTTON_FOCUSED}}, {}, {}}));
             t.session().send_keys({"Enter"});
         },
         "edit= check=0 radio=0 list=0 grid=11 button=Cancel"},
        {"Alt hot keys: the check box toggles, a radio item is chosen, OK accepts",
         [](DialogTerminal& t) {
             ASSERT_TRUE(
                 t.press("M-v", Look{{{ADDRESS, LABEL}, {VERIFY, BOX_FOCUSED}}, {"[X] Verify after load"}, {}}));
             ASSERT_TRUE(t.press("M-b", Look{{{VERIFY, BOX}, {FORMAT, LABEL_FOCUSED}, {{"Binary", 1}, BOX_FOCUSED}},
                                             {"( ) Intel hex", "(\u2022) Binary"},
                                             {}}));
             t.session().send_keys({"M-o"});
         },
         "edit= check=1 radio=2 list=0 grid=0 button=OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        ASSERT_FALSE(HasFailure());
        c.drive(*this);
        if (HasFatalFailure()) return;
        EXPECT_EQ(finish(), c.want);
    }
}

}  // namespace
