// The marked range, paste, the value inspector and the differences with a
// file, over whole runs of the main screen, memory checked on the simulated card.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/view_edit.h"
#include "hardware/hardware_fixture.h"
#include "hardware/memory.h"
#include "platform/terminal/keys.h"
#include "shell/commands.h"
#include "shell/main_screen.h"
#include "shell/main_screen_bench.h"
#include "shell/shell_fixture.h"
#include "state/settings.h"
#include "state/transfer_request.h"
#include "dialogs/file_dialog.h"

namespace {

// The factor 13 gives neighbouring bytes different values, and i >> 9 adds one more every 512
// bytes, so a block differs from the one before it. Byte 10h is 16 * 13 = 208, or D0h; byte 200h
// comes to 01h where byte 0 is 00h.
std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
    return bytes;
}

// Go To the address, typed in hexadecimal.
std::vector<KeyCode> go_to(uint32_t address) {
    // Eight hexadecimal digits and the closing zero, enough for every uint32_t.
    char text[9];
    std::snprintf(text, sizeof text, "%X", address);
    // Alt+S pulls down the Search menu and G chooses Go To in it. The key count depends on the
    // address: go_to(0x10) is 2 + 2 + 1 = 5 keys, go_to(0x3FF0) is 7.
    std::vector<KeyCode> keys = {key_alt('S'), key_char('G')};
    for (const char* c = text; *c; ++c) keys.push_back(key_char(static_cast<uint8_t>(*c)));
    keys.push_back(KEY_ENTER);
    return keys;
}

std::vector<KeyCode> typed(const std::string& text) {
    std::vector<KeyCode> keys;
    for (const char c : text) keys.push_back(key_char(static_cast<uint8_t>(c)));
    return keys;
}

// The left side is taken by value and grown, so a chain of sums builds one script from left to
// right without touching the parts.
std::vector<KeyCode> operator+(std::vector<KeyCode> a, const std::vector<KeyCode>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The mark from `from` to `to`, set with F5 and Shift+F5.
std::vector<KeyCode> mark(uint32_t from, uint32_t to) {
    // The cursor is left on `to`. mark(0x3FF0, 0x4012) is 7 + 1 + 7 + 1 = 16 keys; the tests take
    // this size to find the index of a later screen.
    return go_to(from) + std::vector<KeyCode>{key_f(5)} + go_to(to) + std::vector<KeyCode>{key_shift_f(5)};
}






// The Edit menu's rows on the mark, by their letters.
std::vector<KeyCode> fill_mark() { return {key_alt('E'), key_char('F')}; }
std::vector<KeyCode> crc_mark() { return {key_alt('E'), key_char('C')}; }
std::vector<KeyCode> copy_mark() { return {key_alt('E'), key_char('P')}; }
std::vector<KeyCode> clear_mark() { return {key_alt('E'), key_char('L')}; }

// Both are attributes, the high byte of a screen cell, as hex_attr and char_attr return them.
constexpr uint8_t MARKED = 0x2F;
constexpr uint8_t DIFFERS_CURSOR = 0x4E;

uint32_t save_setup_from = 0;
uint32_t save_setup_to = 0;
// Put in place of the Save Setup dialog. It notes the range the command has set by the time the
// dialog is called, and returns Nothing so that the script goes on to its quitting keys.
CommandResult record_save_setup() {
    save_setup_from = save_from;
    save_setup_to = save_to;
    return CommandResult::Nothing;
}

class Marks : public MainScreenBench {
protected:
    void SetUp() override {
        MainScreenBench::SetUp();
        // original_ is what the tests compare memory with. Their addresses take 1FFFFh as the last
        // byte of memory.
        bench_up(pattern(KB * 1024));
    }

    // Runs the keys on the main screen, the View/Edit focused first, then
    // quits without saving; memory is taken when each key at `at` is asked for.
    std::vector<std::vector<uint8_t>> run(std::vector<KeyCode> script, std::vector<size_t> at = {},
                                          std::vector<std::string> pastes = {}, std::vector<MouseEvent> reports = {}) {
        EXPECT_TRUE(main_screen_open());
        memory_modified = 1;  // Quit always asks, and is told No
        // The Tab and the two quitting keys are added here, so the indices in `at` count only the
        // test's own keys; after() allows for the Tab.
        script.insert(script.begin(), KEY_TAB);
        script.insert(script.end(), {key_alt_f(4), key_alt('N')});
        std::vector<std::vector<uint8_t>> taken;
        keys_ = record_keys(script);
        keys_->pastes = std::move(pastes);
        keys_->reports = std::move(reports);
        // The hook runs when a key is asked for, which is when the keys before it have done their
        // work. The copies come in the order the keys are asked for, not in the order of `at`, so
        // tests list the indices rising.
        keys_->on_ask = [&](size_t i) {
            for (size_t k : at)
                if (after(k) == i) taken.push_back(memory());
        };
        main_screen_run();
        // A key left over means the screen closed too early, for instance because a key of the
        // test had already chosen Quit.
        EXPECT_EQ(keys_->left(), 0u);
        main_screen_close();
        return taken;
    }

    // The index of the screen taken once n of the test's keys were given (the Tab goes first).
    static size_t after(size_t n) { return n + 1; }

    // The 1-based screen row showing the line of address (a multiple of 16) at key i; 0 when none does.
    int row_of(size_t i, uint32_t line) const {
        char text[10];
        // Seven digits and a colon make the 8 characters compared with the row from its fifth
        // column on.
        std::snprintf(text, sizeof text, "%07X:", line);
        for (int r = 1; r <= 25; ++r)
            if (keys_->row(i, r).substr(4, 8) == text) return r;
        return 0;
    }
    // The attribute of the hex digits of byte k of screen row r at key i.
    uint8_t hex_attr(size_t i, int r, int k) const {
        // Three columns to a byte, from column 12 counted from 0. Byte 0 of row 6 is cell 5 * 80 +
        // 12 = 412. The character column below starts at 60 with one cell to a byte.
        return static_cast<uint8_t>(keys_->screen(i)[static_cast<size_t>(r - 1) * 80 + 12 + 3 * k] >> 8);
    }
    uint8_t char_attr(size_t i, int r, int k) const {
        return static_cast<uint8_t>(keys_->screen(i)[static_cast<size_t>(r - 1) * 80 + 60 + k] >> 8);
    }

    RecordingKeys* keys_ = nullptr;
};

// The mark runs over 4000h, so one fill touches memory on both sides of the boundary, and a single
// F7 must bring back both.
TEST_F(Marks, AMarkAcrossABlockBoundaryIsShownFilledAndUndoneAsOneStep) {
    blank_value = 0xA5;  // the value the Fill Mark dialog starts with
    const auto keys = mark(0x3FF0, 0x4012) + fill_mark() + std::vector<KeyCode>{KEY_ENTER, key_f(7)};
    const size_t marked = after(mark(0x3FF0, 0x4012).size());
    // 16 keys of the mark, 2 of the menu and the Enter: memory is taken after 19 keys, filled, and
    // again after 20, when F7 has undone it.
    const size_t filled_at = mark(0x3FF0, 0x4012).size() + fill_mark().size() + 1;
    const auto taken = run(keys, {filled_at, filled_at + 1});
    ASSERT_EQ(taken.size(), 2u);
    std::vector<uint8_t> filled = original_;
    // The mark includes its last byte, so the end of the range is 4013h: 23h, or 35, bytes in all.
    std::fill(filled.begin() + 0x3FF0, filled.begin() + 0x4013, 0xA5);
    EXPECT_TRUE(taken[0] == filled) << "3FF0h-4012h filled";
    EXPECT_TRUE(taken[1] == original_) << "the fill undone as one step";

    // The screen when the mark was made: both columns of marked bytes in their own colours.
    const int before = row_of(marked, 0x3FE0);
    const int first = row_of(marked, 0x3FF0);
    ASSERT_GT(before, 0);
    // The cursor is on 4012h by now, two lines below 3FF0h's predecessor, so neither of the rows
    // compared holds the cursor and its colours.
    ASSERT_EQ(first, before + 1);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(hex_attr(marked, first, k), MARKED) << k;
        EXPECT_EQ(char_attr(marked, first, k), MARKED) << k;
        EXPECT_NE(hex_attr(marked, before, k), MARKED) << k;
    }
}

// Shift+F5 sets the end before F5 sets the start, so the mark must be complete whichever key comes
// last, with first no greater than last.
TEST_F(Marks, MarkEndBeforeItsStartIsTakenTheRightWayRound) {
    run(go_to(0x200) + std::vector<KeyCode>{key_shift_f(5)} + go_to(0x100) + std::vector<KeyCode>{key_f(5)});
    // The mark survives the run: the main screen is closed, its globals kept.
    EXPECT_TRUE(view_mark.set);
    EXPECT_EQ(view_mark.first, 0x100u);
    EXPECT_EQ(view_mark.last, 0x200u);
}

TEST_F(Marks, ClearMarkTakesItAwayAndTheCommandsOnItSaySo) {
    const auto keys = mark(0x10, 0x20) + clear_mark() + fill_mark() + std::vector<KeyCode>{KEY_ENTER};
    // Memory is taken after the final Enter, which closes the message; the message itself is
    // looked for one key earlier, while it waits for that Enter.
    const auto taken = run(keys, {keys.size()});
    EXPECT_FALSE(view_mark.set);
    EXPECT_TRUE(keys_->contains(after(keys.size() - 1), "There is no mark: F5 marks its start,"));
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_TRUE(taken[0] == original_) << "nothing filled without a mark";
}

TEST_F(Marks, AMouseDragOverTheBytesMarksThem) {
    // Press on byte 10h (screen row 6, its hex digits from column 13), release on byte 25h.
    MouseEvent press;
    // Mouse positions count from 0 and screen rows in the tests from 1, so row 5 here is screen
    // row 6. The action is left at its default for the press.
    press.column = 12;
    press.row = 5;
    MouseEvent release;
    release.action = MouseEvent::Action::Release;
    // Each line holds 16 bytes, so column 12 + 3 * 5 = 27, one row below 10h's, is byte 20h + 5 =
    // 25h.
    release.column = 12 + 3 * 5;
    release.row = 6;
    // Each KEY_MOUSE_EVENT stands for one report, taken in order: no movement is reported between
    // the press and the release.
    run({KEY_MOUSE_EVENT, KEY_MOUSE_EVENT}, {}, {}, {press, release});
    EXPECT_TRUE(view_mark.set);
    EXPECT_EQ(view_mark.first, 0x10u);
    EXPECT_EQ(view_mark.last, 0x25u);
}

TEST_F(Marks, CrcOfTheMarkIsZlibs) {
    const auto keys = mark(0x3F00, 0x40FF) + crc_mark() + std::vector<KeyCode>{KEY_ENTER};
    run(keys);
    // 3F00h to 40FFh inclusive is 4100h - 3F00h = 200h bytes, again on both sides of 4000h. The
    // sum is worked out from the bytes put on the card, independently of the screen's own reading.
    const uLong crc = crc32(0, original_.data() + 0x3F00, 0x200);
    char text[9];
    std::snprintf(text, sizeof text, "%08lX", crc);
    const size_t box = after(keys.size() - 1);  // the box waits for the last key
    EXPECT_TRUE(keys_->contains(box, "CRC-32 of 00003F00h-000040FFh:")) << keys_->row(box, 12);
    EXPECT_TRUE(keys_->contains(box, text)) << text;
}

TEST_F(Marks, SaveMarkOpensSaveSetupWithTheMark) {
    // Set before the run, since the menu choice calls the dialog while the keys are being played.
    command_dialogs.save_setup_dialog = record_save_setup;
    run(mark(0x3FF0, 0x4012) + std::vector<KeyCode>{key_alt('E'), key_char('S')});
    EXPECT_EQ(save_setup_from, 0x3FF0u);
    EXPECT_EQ(save_setup_to, 0x4012u);
}

// `last` is the last byte copied, not the one after it, so a case copies last - from + 1 bytes.
struct CopyCase {
    uint32_t from, last, to;
};

TEST_F(Marks, CopyToAnotherAddressCopiesOverlapsWholeAndUndoesAsOneStep) {
    // Up and down over themselves, across block boundaries, and apart.
    const CopyCase cases[] = {
        {0x3F00, 0x42FF, 0x4000}, {0x4000, 0x83FF, 0x3F80}, {0x10, 0x1F, 0x1F000}, {0x100, 0x1FF, 0x101}};
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.to);
        // Every case starts from the same card, and scope_set then has the view read it afresh.
        card_fill(BASE, 0, 0, original_);
        scope_set(memory_kb);
        char to[9];
        std::snprintf(to, sizeof to, "%X", c.to);
        // The address field starts with the mark's start: Backspace clears it.
        const auto keys = mark(c.from, c.last) + copy_mark() + std::vector<KeyCode>(8, KEY_BACKSPACE) + typed(to) +
                          std::vector<KeyCode>{KEY_ENTER, key_f(7)};
        const auto taken = run(keys, {keys.size() - 1, keys.size()});
        ASSERT_EQ(taken.size(), 2u);
        std::vector<uint8_t> copied = original_;
        // The source is the untouched original_, so the expected bytes are those from before the
        // copy even where the two ranges overlap.
        std::memmove(copied.data() + c.to, original_.data() + c.from, c.last - c.from + 1);
        EXPECT_TRUE(taken[0] == copied);

        EXPECT_TRUE(taken[1] == original_) << "undone";
    }
}

TEST_F(Marks, ACopyPastTheEndOfMemoryIsRefused) {
    // 100h bytes at 1FF01h would end on 20000h, one past the last byte; at 1FF00h they would just
    // fit. The first Enter brings the message, the second closes it, and Escape leaves the dialog.
    const auto keys = mark(0x0, 0xFF) + copy_mark() + std::vector<KeyCode>(8, KEY_BACKSPACE) + typed("1FF01") +
                      std::vector<KeyCode>{KEY_ENTER, KEY_ENTER, KEY_ESC};
    const auto taken = run(keys, {keys.size()});
    EXPECT_TRUE(keys_->contains(after(keys.size() - 2), "Out of range."));
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_TRUE(taken[0] == original_);
}

// `before` sets up the cursor or the column, `text` is pasted in one event, and `bytes` is what
// must then stand from `at` on.
struct PasteCase {
    const char* name;
    std::vector<KeyCode> before;  // after Go To 10h
    std::string text;
    uint32_t at;
    std::vector<uint8_t> bytes;
};

TEST_F(Marks, PastesWriteHexOrTextAtTheCursorAsOneStep) {
    // In the hex column whatever is not a hex digit is skipped: "0x5" gives 0 and 5, hence 05h.
    // From the low nibble, "123" puts 1 into D0h, making D1h, and 23h into the next byte. In the
    // text column Escape, Tab, CR and LF are dropped, but the [ and A after the Escape are
    // written.
    const PasteCase cases[] = {
        {"hex with other characters", {}, "de ad\nBE-EF zz 0x5", 0x10, {0xDE, 0xAD, 0xBE, 0xEF, 0x05}},
        {"hex from the low nibble", {KEY_RIGHT}, "123", 0x10, {static_cast<uint8_t>((original_[0x10] & 0xF0) | 1), 0x23}},
        {"text with the main window's hot keys", {key_f(2)}, "Quit\x1b[A\tR\r\nG", 0x10, {'Q', 'u', 'i', 't', '[', 'A', 'R', 'G'}},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.name);
        card_fill(BASE, 0, 0, original_);
        scope_set(memory_kb);
        const auto keys = go_to(0x10) + c.before + std::vector<KeyCode>{KEY_PASTE_EVENT, key_f(7)};
        const auto taken = run(keys, {keys.size() - 1, keys.size()}, {c.text});
        ASSERT_EQ(taken.size(), 2u);
        std::vector<uint8_t> pasted = original_;
        std::copy(c.bytes.begin(), c.bytes.end(), pasted.begin() + c.at);
        EXPECT_TRUE(taken[0] == pasted);
        EXPECT_TRUE(taken[1] == original_) << "undone whole";
        EXPECT_FALSE(keys_->contains(after(keys.size()), "File not saved")) << "no key of the paste reached the menus";
    }
}

TEST_F(Marks, APasteAcrossABlockBoundaryMovesTheCursorPastIt) {
    const auto keys = go_to(0x3FFE) + std::vector<KeyCode>{KEY_PASTE_EVENT};
    const auto taken = run(keys, {keys.size()}, {"11 22 33 44"});
    ASSERT_EQ(taken.size(), 1u);
    std::vector<uint8_t> pasted = original_;
    // 11h, 22h, 33h and 44h go to 3FFEh to 4001h, so the cursor must end on 4002h.
    for (int i = 0; i < 4; ++i) pasted[0x3FFE + i] = static_cast<uint8_t>(0x11 * (i + 1));
    EXPECT_TRUE(taken[0] == pasted);
    EXPECT_TRUE(keys_->contains(after(keys.size()), "0004002 ")) << "the cursor on the byte after the paste";
}

TEST_F(Marks, APastePastTheEndOfMemoryIsCutAndSaysSo) {
    const auto keys = go_to(0x1FFFE) + std::vector<KeyCode>{KEY_PASTE_EVENT, KEY_ENTER};
    // Taken while the message still waits for Enter: two of the four bytes fit, at 1FFFEh and
    // 1FFFFh, and are written all the same.
    const auto taken = run(keys, {keys.size() - 1}, {"AABBCCDD"});
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0][0x1FFFE], 0xAA);
    EXPECT_EQ(taken[0][0x1FFFF], 0xBB);
    EXPECT_TRUE(keys_->contains(after(keys.size() - 1), "2 bytes past the end of memory were not pasted."));
}

TEST_F(Marks, APasteOutsideTheViewChangesNothing) {
    // Escape gives the menu bar the focus: the paste goes nowhere, and its letters choose nothing.
    const auto keys = std::vector<KeyCode>{key_alt('F'), KEY_ESC, KEY_TAB, KEY_TAB, KEY_PASTE_EVENT};
    // Read as keys, the text would choose Quit and answer No. The screen would then close early,
    // which the check for leftover keys in run() would also show.
    const auto taken = run(keys, {keys.size()}, {"q\rN"});
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_TRUE(taken[0] == original_);
}

struct Inspect {
    uint8_t bytes[4];
};

// The unsigned value, then the signed one, as the inspector prints them: byte 80h gives "128
// -128".
std::string pair_text(uint64_t u, int64_t s) { return std::to_string(u) + " " + std::to_string(s); }

TEST_F(Marks, TheInspectorShowsTheBytesAtTheCursorAsNumbers) {
    // Chosen around the sign bit and the byte order. 00 80 is 32768 -32768 as little-endian 16
    // bits but 128 128 as big-endian; 80 00 00 80 reads the same both ways in 32 bits.
    const Inspect cases[] = {{{0x80, 0x00, 0x00, 0x80}}, {{0xFF, 0xFF, 0xFF, 0xFF}}, {{0x12, 0x34, 0x56, 0x78}},
                             {{0x00, 0x80, 0x7F, 0x01}}};
    for (const Inspect& c : cases) {
        card_fill(BASE, 0, 0x4F0, std::vector<uint8_t>(c.bytes, c.bytes + 4));
        scope_set(memory_kb);  // the view pages as the card holds them
        const auto keys = go_to(0x4F0);
        run(keys);
        uint16_t le16 = 0, be16 = 0;
        uint32_t le32 = 0, be32 = 0;
        // memcpy takes the host's byte order, so these two are the little-endian values on a
        // little-endian host.
        std::memcpy(&le16, c.bytes, 2);
        std::memcpy(&le32, c.bytes, 4);
        be16 = static_cast<uint16_t>(c.bytes[0] << 8 | c.bytes[1]);
        // The first byte is widened to unsigned before the shift: 80h << 24 does not fit in an
        // int.
        be32 = static_cast<uint32_t>(c.bytes[0]) << 24 | c.bytes[1] << 16 | c.bytes[2] << 8 | c.bytes[3];
        const std::string little = "LE  8: " + pair_text(c.bytes[0], static_cast<int8_t>(c.bytes[0])) +
                                   "   16: " + pair_text(le16, static_cast<int16_t>(le16)) +
                                   "   32: " + pair_text(le32, static_cast<int32_t>(le32));
        const std::string big = "BE 16: " + pair_text(be16, static_cast<int16_t>(be16)) +
                                "  32: " + pair_text(be32, static_cast<int32_t>(be32));
        const size_t shown = after(keys.size());
        EXPECT_EQ(keys_->row(shown, 3).substr(3, little.size()), little);
        EXPECT_NE(keys_->row(shown, 4).find(big), std::string::npos) << keys_->row(shown, 4);
        EXPECT_NE(keys_->row(shown, 4).find("00004F0"), std::string::npos) << "the address";
    }
}

TEST_F(Marks, TheInspectorFollowsTheCursorToTheEndOfMemory) {
    // Two bytes are left at 1FFFEh: 01 80 is 8001h, or 32769 and -32767, and the 32-bit number,
    // which would need four, is shown as a dash.
    card_fill(BASE, 0, 0x1FFFE, {0x01, 0x80});
    scope_set(memory_kb);
    const auto keys = go_to(0x1FFFE);
    run(keys);
    const std::string row = keys_->row(after(keys.size()), 3);
    EXPECT_NE(row.find("LE  8: 1 1   16: 32769 -32767   32: -"), std::string::npos) << row;
}

class Differences : public Marks {
protected:
    // A file of memory as it is, but for the bytes at the addresses given.
    void write_file(const std::vector<uint32_t>& differ) {
        std::vector<uint8_t> bytes = original_;
        // The complement differs from the byte whatever its value, so each address listed is sure
        // to count as a difference.
        for (uint32_t a : differ) bytes[a] = static_cast<uint8_t>(~bytes[a]);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before the comparison opens it.
        std::ofstream(path("cmp.bin"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // compare() types the bare name cmp.bin; this path lies in the same directory as that
        // file.
        last_path_set(path("other.bin"));
        file_format = FORMAT_BINARY;
        load_start = 0;
    }
    // Ten keys, which leave the result box open: the key a test adds next closes it.
    std::vector<KeyCode> compare() const {
        return std::vector<KeyCode>{key_alt('E'), key_char('I')} + typed("cmp.bin") + std::vector<KeyCode>{KEY_ENTER};
    }
};

TEST_F(Differences, AreCountedShownAndSteppedThroughRunByRun) {
    // 10h to 12h touch and form one run; 4000h and 1FFFFh are runs of one byte, the latter at the
    // very end of memory. That makes 5 bytes in 3 runs.
    write_file({0x10, 0x11, 0x12, 0x4000, 0x1FFFF});
    const auto keys = compare() + std::vector<KeyCode>{KEY_ENTER,      key_f(6),       key_f(6),       key_f(6),
                                                       KEY_ENTER,      key_shift_f(6), key_shift_f(6), key_shift_f(6),
                                                       KEY_ENTER};
    run(keys);
    const size_t box = after(compare().size());
    EXPECT_TRUE(keys_->contains(box, "5 bytes differ in 3 runs.")) << keys_->row(box, 12);
    // After the box the cursor is on the first difference, shown in its colours.
    const int r = row_of(box + 1, 0x10);
    ASSERT_GT(r, 0);
    // An equivalence: the three differing bytes must have the colour, the one under the cursor and
    // the two after it, and the other 13 must not.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(hex_attr(box + 1, r, k) == DIFFERS_CURSOR, k <= 2) << k;
    EXPECT_TRUE(keys_->contains(box + 1, "0000010 "));
    EXPECT_TRUE(keys_->contains(box + 2, "0004000 "));
    EXPECT_TRUE(keys_->contains(box + 3, "001FFFF "));
    // The third F6 starts from the last run and does not wrap round. Screen box + 5, not checked,
    // is the one after Enter closes this message; Shift+F6 then steps back from 1FFFFh.
    EXPECT_TRUE(keys_->contains(box + 4, "No difference after the cursor."));
    EXPECT_TRUE(keys_->contains(box + 6, "0004000 "));
    EXPECT_TRUE(keys_->contains(box + 7, "0000010 "));
    EXPECT_TRUE(keys_->contains(box + 8, "No difference before the cursor."));
}

TEST_F(Differences, AFileLikeMemorySaysSo) {
    write_file({});
    const auto keys = compare() + std::vector<KeyCode>{KEY_ENTER};
    run(keys);
    EXPECT_TRUE(keys_->contains(after(compare().size()), "No bytes differ."));
}

}  // namespace
