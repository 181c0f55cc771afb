/*
 * These tests feed terminal bytes to the key decoder and check the keys, mouse reports and pastes
 * that come out. The tables go through key_decode_all and mouse_decode_all, which take a whole
 * byte string at once, while the tests about timing and split reads drive a KeyDecoder by hand.
 * There the order is feed, then next until it returns false, with expire standing for the Esc
 * delay running out. A mouse report or paste arrives as a marker key, and its details are read
 * from mouse() or paste() before next is called again. Two tests also compare heap use before and
 * after.
 */
#include "platform/keys/key_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys/keys.h"
#include "platform/system/heap.h"

namespace {

using Keys = std::basic_string<KeyCode>;

// One key with the complete bytes for it. The string is built from a literal, which ends at the
// first zero byte, so a key sent as a zero byte cannot be listed this way.
struct Case {
    const char* what;
    std::string bytes;
    // A character key pairs the character with its scan code, as 'a' with 1Eh. Shift+F1 has no
    // character, so it is 0 with 54h, and e acute, which comes as UTF-8, is 82h with scan code 0.
    KeyCode key;
};

// xterm (normal and application cursor modes), tmux, rxvt and the Linux console.
const Case CASES[] = {
    {"a", "a", key_pair('a', 0x1E)},
    {"Q", "Q", key_pair('Q', 0x10)},
    {"7", "7", key_pair('7', 0x08)},
    {"space", " ", KEY_SPACE},
    {"Enter", "\r", KEY_ENTER},
    {"Enter as LF", "\n", KEY_ENTER},
    {"Tab", "\t", KEY_TAB},
    {"Backspace DEL", "\x7f", KEY_BACKSPACE},
    {"Backspace BS", "\b", KEY_BACKSPACE},
    {"Esc", "\x1b", KEY_ESC},
    {"Ctrl+C", "\x03", key_pair(3, 0x2E)},
    {"Shift+Tab", "\x1b[Z", KEY_SHIFT_TAB},
    {"Up", "\x1b[A", KEY_UP},
    {"Up app", "\x1bOA", KEY_UP},
    {"Down", "\x1b[B", KEY_DOWN},
    {"Down app", "\x1bOB", KEY_DOWN},
    {"Right", "\x1b[C", KEY_RIGHT},
    {"Right app", "\x1bOC", KEY_RIGHT},
    {"Left", "\x1b[D", KEY_LEFT},
    {"Left app", "\x1bOD", KEY_LEFT},
    {"Shift+Left", "\x1b[1;2D", KEY_LEFT},
    {"Shift+Up rxvt", "\x1b[a", KEY_UP},
    {"Home xterm", "\x1b[H", KEY_HOME},
    {"Home app", "\x1bOH", KEY_HOME},
    {"Home tmux", "\x1b[1~", KEY_HOME},
    {"Home rxvt", "\x1b[7~", KEY_HOME},
    {"End xterm", "\x1b[F", KEY_END},
    {"End app", "\x1bOF", KEY_END},
    {"End tmux", "\x1b[4~", KEY_END},
    {"End rxvt", "\x1b[8~", KEY_END},
    {"Insert", "\x1b[2~", KEY_INSERT},
    {"Delete", "\x1b[3~", KEY_DELETE},
    {"PgUp", "\x1b[5~", KEY_PGUP},
    {"PgDn", "\x1b[6~", KEY_PGDN},
    {"F1", "\x1bOP", key_f(1)},
    {"F2", "\x1bOQ", key_f(2)},
    {"F3", "\x1bOR", key_f(3)},
    {"F4", "\x1bOS", key_f(4)},
    {"F1 vt220", "\x1b[11~", key_f(1)},
    {"F4 vt220", "\x1b[14~", key_f(4)},
    {"F1 console", "\x1b[[A", key_f(1)},
    {"F5 console", "\x1b[[E", key_f(5)},
    {"F5", "\x1b[15~", key_f(5)},
    {"F6", "\x1b[17~", key_f(6)},
    {"F7", "\x1b[18~", key_f(7)},
    {"F8", "\x1b[19~", key_f(8)},
    {"F9", "\x1b[20~", key_f(9)},
    {"F10", "\x1b[21~", key_f(10)},
    {"Shift+F2", "\x1b[1;2Q", KEY_SHIFT_F2},
    {"Shift+F2 old xterm", "\x1bO2Q", KEY_SHIFT_F2},
    {"Shift+F2 vt220", "\x1b[12;2~", KEY_SHIFT_F2},
    {"Shift+F1", "\x1b[1;2P", key_pair(0, 0x54)},
    {"Ctrl+F1", "\x1b[1;5P", key_pair(0, 0x5E)},
    {"Alt+F1", "\x1b[1;3P", key_alt_f(1)},
    {"Alt+F4", "\x1b[1;3S", key_alt_f(4)},
    {"Alt+F5", "\x1b[15;3~", key_alt_f(5)},
    {"Alt+F10", "\x1b[21;3~", key_alt_f(10)},
    {"Alt+F1 Esc prefix", "\x1b\x1bOP", key_alt_f(1)},
    {"Alt+F10 Esc prefix", "\x1b\x1b[21~", key_alt_f(10)},
    {"Alt+x", "\x1bx", key_alt('X')},
    {"Alt+X", "\x1bX", key_alt('X')},
    {"Alt+F letter",
     "\x1b"
     "f",
     key_alt('F')},
    {"Alt+3",
     "\x1b"
     "3",
     key_alt('3')},
    {"Alt+0",
     "\x1b"
     "0",
     key_alt('0')},
    {"Ctrl+Left", "\x1b[1;5D", KEY_CTRL_LEFT},
    {"Ctrl+Right", "\x1b[1;5C", KEY_CTRL_RIGHT},
    {"Ctrl+Left rxvt", "\x1bOd", KEY_CTRL_LEFT},
    {"Ctrl+Right rxvt", "\x1bOc", KEY_CTRL_RIGHT},
    {"Ctrl+Left old xterm", "\x1bO5D", KEY_CTRL_LEFT},
    {"Ctrl+Home", "\x1b[1;5H", KEY_CTRL_HOME},
    {"Ctrl+Home tmux", "\x1b[1;5~", KEY_CTRL_HOME},
    {"Ctrl+End", "\x1b[1;5F", KEY_CTRL_END},
    {"Ctrl+End tmux", "\x1b[4;5~", KEY_CTRL_END},
    {"Ctrl+PgUp", "\x1b[5;5~", KEY_CTRL_PGUP},
    {"Ctrl+PgDn", "\x1b[6;5~", KEY_CTRL_PGDN},
    {"Ctrl+PgUp rxvt", "\x1b[5^", KEY_CTRL_PGUP},
    {"e acute", "\xc3\xa9", key_pair(0x82, 0)},
};

// In the modified sequences the number after the semicolon is 1 plus the modifier bits: 2 is
// Shift, 3 Alt, 5 Ctrl. ESC [1;5P is therefore Ctrl+F1. Shift is ignored on the arrows, so ESC
// [1;2D is plain Left, but it makes a different key of F1 and F2.
TEST(KeyDecode, EachSequenceGivesItsBiosPair) {
    for (const Case& c : CASES) {
        // Comparing with a string of exactly one key also catches leftovers: a sequence recognised
        // too early would give the right key followed by its remaining bytes as characters.
        EXPECT_EQ(key_decode_all(c.bytes), Keys(1, c.key)) << c.what;
    }
}

// Dropping means the whole sequence disappears. An Alt combination without a code must not fall
// apart into Esc and a second key, since a program would then act on an Enter or Backspace nobody
// pressed.
TEST(KeyDecode, KeysWithoutABiosPairAreDropped) {
    const char* dropped[] = {
        "\x1b[23~",     "\x1b[24~",    // F11, F12
        "\x1b[1;5A",    "\x1b[1;3D",   // Ctrl+Up, Alt+Left
        "\x1b[99~",     "\x1b[?1;2c",  // unknown, a device report
        "\x1b[1;9P",                   // Meta+F1
        "\xe2\x82\xac",                // euro sign, not in code page 437
        "\x80",                        // a stray continuation byte
        "\x1b\r",       "\x1b\x7f",    // Alt+Enter, Alt+Backspace
        "\x1b\t",       "\x1b\x01",    // Alt+Tab, Alt+Ctrl+A
        "\x1b\xc3\xa9",                // Alt+e acute
    };
    for (const char* bytes : dropped) {
        // The message gives the length because the bytes themselves hold escape characters that
        // would act on the terminal showing the failure.
        EXPECT_TRUE(key_decode_all(bytes).empty())
            << "sequence of " << std::string(bytes).size() << " bytes gave a key";
    }
}

TEST(KeyDecode, SequencesInOneReadSplitIntoKeys) {
    // The same bytes ESC x stand in the table with key_alt('X'), so both spellings have to give
    // one code.
    EXPECT_EQ(key_decode_all("ab\x1b[A\x1bx\r"), (Keys{key_char('a'), key_char('b'), KEY_UP, key_alt('x'), KEY_ENTER}));
    // With nothing after them two escapes are two Esc keys, whereas in the table ESC ESC O P is
    // Alt+F1. The first escape can only be judged once the bytes behind the second are known.
    EXPECT_EQ(key_decode_all("\x1b\x1b"), (Keys{KEY_ESC, KEY_ESC}));
    // Both dropped pairs, ESC 7Fh and ESC CR, take their second byte with them: the result is x,
    // y, y with no Backspace or Enter between.
    EXPECT_EQ(key_decode_all("x\x1b\x7fy\x1b\ry"), (Keys{key_char('x'), key_char('y'), key_char('y')}));
    EXPECT_EQ(key_decode_all("\x1b[99~z"), (Keys{key_char('z')}));
}

// A lone escape byte may be the Esc key or the start of a sequence. The decoder holds it and
// reports incomplete, and either more bytes or expire settles which it was.
TEST(KeyDecode, EscWaitsForTheRestOfASequence) {
    KeyDecoder decoder;
    KeyCode key = 0;
    decoder.feed("\x1b", 1);
    EXPECT_FALSE(decoder.next(key));
    EXPECT_TRUE(decoder.incomplete());
    decoder.feed("[1;", 3);
    EXPECT_FALSE(decoder.next(key));
    // The three reads join to ESC [1;5C. Once that key is taken nothing may be left over, or
    // incomplete would make the caller wait again.
    decoder.feed("5C", 2);
    ASSERT_TRUE(decoder.next(key));
    EXPECT_EQ(key, KEY_CTRL_RIGHT);
    EXPECT_FALSE(decoder.incomplete());

    decoder.feed("\x1b", 1);
    EXPECT_FALSE(decoder.next(key));
    // No more bytes came in time, so the held escape is released as a key of its own, once.
    decoder.expire();
    ASSERT_TRUE(decoder.next(key));
    EXPECT_EQ(key, KEY_ESC);
    EXPECT_FALSE(decoder.next(key));
}

TEST(KeyDecode, SplitUtf8WaitsForItsLastByte) {
    KeyDecoder decoder;
    KeyCode key = 0;
    decoder.feed("\xc3", 1);
    EXPECT_FALSE(decoder.next(key));
    decoder.feed("\xbc", 1);  // u with diaeresis
    ASSERT_TRUE(decoder.next(key));
    EXPECT_EQ(key, key_pair(0x81, 0));

    // The wait has two levels here: the escape needs a character, and the character needs its
    // second byte. When BCh arrives the pair is Alt with u diaeresis, which has no code and is
    // dropped, so the first key out is z.
    decoder.feed("\x1b\xc3", 2);
    EXPECT_FALSE(decoder.next(key)) << "Alt with a character still coming";
    decoder.feed("\xbcz", 2);
    ASSERT_TRUE(decoder.next(key));
    EXPECT_EQ(key, key_char('z'));
}

// Mouse reports: SGR (1006) and the X10 form, in 0-based terminal cells.
struct MouseCase {
    // The expected column and row are one less than the numbers in an SGR report, which counts
    // from 1: 80;25 becomes 79, 24. The final letter tells a press (M) from a release (m).
    const char* what;
    std::string bytes;
    MouseEvent::Action action;
    uint8_t button;
    // Modifiers are bits within the button number: 4 is Shift, 8 Alt, 16 Ctrl, and 64 marks the
    // wheel. For example 85 is 64 + 16 + 4 + 1, the wheel turned down with Ctrl and Shift held.
    uint8_t modifiers;
    int column, row;
};

using Action = MouseEvent::Action;

// The X10 form sends three bytes, each 32 above its value. In "#+&" they are 35, 43 and 38, so 3,
// 11 and 6: a release at column 10, row 5. The value 3 names no button, and the decoder is
// expected to report the left one.
const MouseCase MOUSE_CASES[] = {
    {"left press", "\x1b[<0;1;1M", Action::Press, MouseEvent::LEFT, 0, 0, 0},
    {"left release", "\x1b[<0;1;1m", Action::Release, MouseEvent::LEFT, 0, 0, 0},
    {"middle press", "\x1b[<1;10;5M", Action::Press, MouseEvent::MIDDLE, 0, 9, 4},
    {"right press", "\x1b[<2;80;25M", Action::Press, MouseEvent::RIGHT, 0, 79, 24},
    {"wheel up", "\x1b[<64;40;12M", Action::WheelUp, MouseEvent::LEFT, 0, 39, 11},
    {"wheel down", "\x1b[<65;40;12M", Action::WheelDown, MouseEvent::LEFT, 0, 39, 11},
    {"shift press", "\x1b[<4;3;2M", Action::Press, MouseEvent::LEFT, MouseEvent::SHIFT, 2, 1},
    {"alt press", "\x1b[<8;3;2M", Action::Press, MouseEvent::LEFT, MouseEvent::ALT, 2, 1},
    {"ctrl press", "\x1b[<16;3;2M", Action::Press, MouseEvent::LEFT, MouseEvent::CTRL, 2, 1},
    {"ctrl+shift wheel", "\x1b[<85;3;2M", Action::WheelDown, MouseEvent::LEFT, MouseEvent::CTRL | MouseEvent::SHIFT, 2,
     1},
    {"far cell", "\x1b[<0;200;60M", Action::Press, MouseEvent::LEFT, 0, 199, 59},
    {"X10 left press", "\x1b[M !!", Action::Press, MouseEvent::LEFT, 0, 0, 0},
    {"X10 release", "\x1b[M#+&", Action::Release, MouseEvent::LEFT, 0, 10, 5},
    {"X10 wheel down", "\x1b[Ma\x30\x30", Action::WheelDown, MouseEvent::LEFT, 0, 15, 15},
};

TEST(MouseDecode, EachReportGivesItsEvent) {
    for (const MouseCase& c : MOUSE_CASES) {
        SCOPED_TRACE(c.what);
        // The key string shows just that a report came; its contents are checked through
        // mouse_decode_all on the same bytes.
        EXPECT_EQ(key_decode_all(c.bytes), Keys(1, KEY_MOUSE_EVENT));
        const auto reports = mouse_decode_all(c.bytes);
        // This has to stop the test, because the lines below index the first report.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].action, c.action);
        // A wheel step has no button, so the LEFT in those rows only fills the field and is not
        // compared.
        if (c.action == Action::Press || c.action == Action::Release) {
            EXPECT_EQ(reports[0].button, c.button);
        }
        EXPECT_EQ(reports[0].modifiers, c.modifiers);
        EXPECT_EQ(reports[0].column, c.column);
        EXPECT_EQ(reports[0].row, c.row);
    }
}

// Malformed and foreign reports are dropped whole, and the keys around them stay keys.
TEST(MouseDecode, MalformedReportsAreDroppedAndTheKeysAroundThemKept) {
    // Each row breaks one thing. Bit 32 marks motion, so 32 is a drag with the left button and 35
    // is 32 + 3, motion with none. Row 0 cannot exist when cells count from 1.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"motion", "\x1b[<32;5;5M"},          {"motion with no button", "\x1b[<35;5;5M"},
        {"wheel left", "\x1b[<66;5;5M"},      {"button 8", "\x1b[<128;5;5M"},
        {"two parameters", "\x1b[<0;5M"},     {"four parameters", "\x1b[<0;5;5;5M"},
        {"empty parameter", "\x1b[<0;;5M"},   {"row 0", "\x1b[<0;5;0M"},
        {"other final byte", "\x1b[<0;5;5~"}, {"too long", "\x1b[<" + std::string(30, '0') + ";5;5M"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The letters on both sides show where the drop ends: a report given up too early would
        // leak digits before the b, and one read too far would swallow the b.
        EXPECT_EQ(key_decode_all("a" + c.bytes + "b"), (Keys{key_char('a'), key_char('b')}));
    }
    // Broken off by another sequence: the report is dropped, the key after it is kept.
    EXPECT_EQ(key_decode_all("\x1b[<0;5\x1b[A"), Keys(1, KEY_UP));
    // Cut short at the end: nothing comes of it.
    EXPECT_EQ(key_decode_all("\x1b[<0;5;5"), Keys());
    // The X10 form has no final byte, only a fixed length, and here two of its three bytes are
    // present.
    EXPECT_EQ(key_decode_all("\x1b[M !"), Keys());
}

TEST(MouseDecode, AReportSplitAcrossReadsWaitsForItsEnd) {
    const std::string report = "\x1b[<65;12;7M";
    // The report is split at each inner position, from a lone escape to all but the final M, so no
    // state within it may lose what was already read.
    for (size_t cut = 1; cut < report.size(); ++cut) {
        SCOPED_TRACE(cut);
        KeyDecoder decoder;
        KeyCode key = 0;
        decoder.feed(report.data(), cut);
        EXPECT_FALSE(decoder.next(key));
        EXPECT_TRUE(decoder.incomplete());
        decoder.feed(report.data() + cut, report.size() - cut);
        ASSERT_TRUE(decoder.next(key));
        EXPECT_EQ(key, KEY_MOUSE_EVENT);
        EXPECT_EQ(decoder.mouse().action, Action::WheelDown);
        EXPECT_EQ(decoder.mouse().column, 11);
        EXPECT_EQ(decoder.mouse().row, 6);
    }
    // Reports and keys in one read come apart in order.
    KeyDecoder decoder;
    // The release is already buffered when the press is taken, yet mouse() must still describe the
    // press. It follows the keys handed out, not the bytes fed.
    const std::string burst = "x\x1b[<0;2;3M\x1b[<0;2;3my";
    decoder.feed(burst.data(), burst.size());
    KeyCode key = 0;
    ASSERT_TRUE(decoder.next(key));
    EXPECT_EQ(key, key_char('x'));
    ASSERT_TRUE(decoder.next(key));
    EXPECT_EQ(decoder.mouse().action, Action::Press);
    ASSERT_TRUE(decoder.next(key));
    EXPECT_EQ(decoder.mouse().action, Action::Release);
    ASSERT_TRUE(decoder.next(key));
    EXPECT_EQ(key, key_char('y'));
}

// A burst as large as one read (a pasted path) is no memory kept after its
// keys were taken: the main screen's bell would take it for a command's.
TEST(KeyDecoder, BurstOfOneReadKeepsTheHeap) {
    KeyDecoder decoder;
    // The held escape puts the burst behind one byte, so the decoder must hold READ_BYTES + 1
    // bytes at once. It is fed before the first heap measurement.
    decoder.feed("\x1b", 1);  // a sequence begun
    const std::string burst(KeyDecoder::READ_BYTES, 'x');
    const size_t before = heap_in_use();
    decoder.feed(burst.data(), burst.size());
    KeyCode key = 0;
    int keys = 0;
    while (decoder.next(key)) ++keys;
    // The escape and the first x join as Alt+x, and the other READ_BYTES - 1 bytes give a key
    // each, so the bound holds without relying on the Alt key.
    EXPECT_GE(keys, static_cast<int>(KeyDecoder::READ_BYTES) - 1);
    EXPECT_EQ(heap_in_use(), before);
}

// Pastes as the terminal sends them: the text between the marks, whatever it holds.
struct PasteCase {
    // In keys, a paste takes the place of its marks and text, and texts has one entry per such
    // marker in the same order.
    const char* what;
    std::vector<std::string> reads;  // the bytes, as the terminal's reads hand them over
    Keys keys;                       // in order; KEY_PASTE_EVENT for each paste
    std::vector<std::string> texts;  // each paste's text
};

TEST(PasteDecode, APasteIsOneEventWhateverItHolds) {
    const KeyCode P = KEY_PASTE_EVENT;
    const PasteCase cases[] = {
        {"text", {"\x1b[200~hello\x1b[201~"}, {P}, {"hello"}},
        {"keys around it", {"a\x1b[200~b\x1b[201~c"}, {key_char('a'), P, key_char('c')}, {"b"}},
        {"escape sequences and control characters inside",
         {"\x1b[200~\x1b[A\x1bx\r\n\t\x1b[21~q\x1b[200~\x1b[201~"},
         {P},
         {"\x1b[A\x1bx\r\n\t\x1b[21~q\x1b[200~"}},
        {"split across reads, the end mark too", {"\x1b[200~ab", "cd\x1b[2", "01~x"}, {P, key_char('x')}, {"abcd"}},
        {"an empty paste", {"\x1b[200~\x1b[201~"}, {P}, {""}},
        {"two pastes", {"\x1b[200~1\x1b[201~\x1b[200~2\x1b[201~"}, {P, P}, {"1", "2"}},
        {"a lone escape at the end stays text", {"\x1b[200~a\x1b", "b\x1b[201~"}, {P}, {"a\x1b" "b"}},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.what);
        KeyDecoder decoder;
        Keys keys;
        std::vector<std::string> texts;
        // The decoder is drained after each read, so a paste split over several reads must give
        // nothing until its end mark is complete.
        for (const std::string& read : c.reads) {
            decoder.feed(read.data(), read.size());
            KeyCode key = 0;
            while (decoder.next(key)) {
                keys += key;
                if (key == KEY_PASTE_EVENT) texts.push_back(decoder.paste());
            }
            // The Esc delay passes inside a paste without ending it.
            decoder.expire();
            // Draining again after expire catches an escape wrongly let go. In the last case the
            // first read ends in an escape inside the paste, and it must turn up in the text, not
            // as KEY_ESC.
            while (decoder.next(key)) {
                keys += key;
                if (key == KEY_PASTE_EVENT) texts.push_back(decoder.paste());
            }
        }
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(texts, c.texts);
    }
}

// Here next has no key and incomplete is false as well, unlike a half-sent sequence, where
// incomplete is true.
TEST(PasteDecode, APasteWaitsForItsEndAndIsNotIncomplete) {
    KeyDecoder decoder;
    const std::string start = "\x1b[200~abc";
    decoder.feed(start.data(), start.size());
    KeyCode key = 0;
    EXPECT_FALSE(decoder.next(key));
    // Inside a paste nothing waits for the Esc delay: no busy wait in the key source.
    EXPECT_FALSE(decoder.incomplete());
}

TEST(PasteDecode, ALongPasteIsCutAndSaysSo) {
    KeyDecoder decoder;
    const std::string start = "\x1b[200~";
    const std::string piece(KeyDecoder::READ_BYTES, '7');
    const std::string end = "\x1b[201~";
    // Measured after the decoder and the test's own strings exist, so a later difference can come
    // only from taking in the paste.
    const size_t before = heap_in_use();
    decoder.feed(start.data(), start.size());
    KeyCode key = 0;
    size_t fed = 0;
    // The loop ends once more than KEY_PASTE_MAX bytes are in, so at least one has to be cut. No
    // key may come before the end mark, even when the room is full.
    while (fed <= KEY_PASTE_MAX) {
        decoder.feed(piece.data(), piece.size());
        fed += piece.size();
        ASSERT_FALSE(decoder.next(key));
    }
    decoder.feed(end.data(), end.size());
    ASSERT_TRUE(decoder.next(key));
    EXPECT_EQ(key, KEY_PASTE_EVENT);
    // The text is cut to the limit exactly, and the end mark is still recognised after the
    // overflow. paste_cut tells the caller that this is not the whole text.
    EXPECT_EQ(decoder.paste().size(), KEY_PASTE_MAX);
    EXPECT_TRUE(decoder.paste_cut());
    EXPECT_EQ(heap_in_use(), before) << "the paste's room was there from the start";
}

}  // namespace
