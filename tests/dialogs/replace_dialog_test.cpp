/*
 * Runs the replace dialog over a test memory with keys queued beforehand, and compares the
 * returned count, the memory and the undo journal. Message boxes are gone by the time the call
 * returns, so a tick handler notes known texts while they are on screen and the tests ask for them
 * afterwards.
 */
#include "dialogs/replace_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/view_fixture.h"
#include "hardware/journal.h"
#include "platform/terminal/keys.h"
#include "state/settings.h"
#include "view/search.h"

namespace {

const std::vector<uint8_t> FROM = {0xDE, 0xAD, 0xBE, 0xEF};
const std::vector<uint8_t> TO = {0x12, 0x34, 0x56, 0x78};

class ReplaceDialog : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        tick_handler_set([this] {
            // seen can confirm just the texts listed here; a new expectation needs its text added.
            for (const char* text :
                 {"3 replaced.", "1 replaced.", "The replacement must be as long", "Replace the match at 00000010h?",
                  "Replace the match at 00005000h?", "Replace the match at 00009000h?"})
                if (screen_contains(text)) seen_.push_back(text);
        });
    }
    void TearDown() override {
        journal_close();
        ViewTest::TearDown();
    }
    // The view is reloaded after the pokes, so that its pages show the placed matches.
    void memory(const std::vector<uint32_t>& places) {
        bench(128);
        poke(0, std::vector<uint8_t>(128 * 1024, 0));
        for (uint32_t a : places) poke(a, FROM);
        reload();
    }
    bool seen(const std::string& text) const {
        for (const std::string& s : seen_)
            if (s == text) return true;
        return false;
    }
    std::vector<std::string> seen_;
};

TEST_F(ReplaceDialog, AllOverTheScopeIsCountedAndUndoneAsOneStep) {
    ASSERT_TRUE(journal_open());
    // One match lies inside a block, one crosses the 4000h boundary and one fills the last four
    // bytes of the 128 KB scope.
    const std::vector<uint32_t> places = {0x20, 0x3FFE, 0x1FFFC};
    memory(places);
    search_entire_scope = 1;
    type("DEADBEEF");
    keys({KEY_TAB});
    type("12345678");
    keys({key_alt('A')});
    pause(100);
    keys({KEY_ENTER});
    EXPECT_EQ(replace_dialog(view_, SEARCH_KIND_HEX), 3);
    EXPECT_TRUE(seen("3 replaced."));
    for (uint32_t a : places) EXPECT_EQ(peek(a, 4), TO) << std::hex << a;
    EXPECT_EQ(hex_history, "DEADBEEF");
    // Three replacements make one journal step, so a single undo must restore the three places.
    EXPECT_EQ(journal_undo_count(), 1);
    ASSERT_EQ(journal_undo(true), 1);
    for (uint32_t a : places) EXPECT_EQ(peek(a, 4), FROM) << std::hex << a;
}

TEST_F(ReplaceDialog, EachAskedFromTheCursor) {
    memory({0x10, 0x5000, 0x9000});
    search_entire_scope = 0;
    // From the cursor at 0: No to the first, OK to the second, Cancel at the third.
    type("DEADBEEF");
    keys({KEY_TAB});
    type("12345678");
    keys({key_alt('R')});
    // Each answer after a pause: the search's Esc poll drops keys typed ahead.
    for (KeyCode answer : {key_alt('N'), KEY_ENTER, key_alt('C'), KEY_ENTER}) {
        pause(100);
        keys({answer});
    }
    EXPECT_EQ(replace_dialog(view_, SEARCH_KIND_HEX), 1);
    for (const char* at : {"00000010h?", "00005000h?", "00009000h?"})
        EXPECT_TRUE(seen(std::string("Replace the match at ") + at)) << at;
    EXPECT_TRUE(seen("1 replaced."));
    EXPECT_EQ(peek(0x10, 4), FROM);
    EXPECT_EQ(peek(0x5000, 4), TO);
    EXPECT_EQ(peek(0x9000, 4), FROM);
}

// Four bytes against one: the call returns -1, as opposed to a count, and writes nothing.
TEST_F(ReplaceDialog, AReplacementOfAnotherLengthIsRefused) {
    memory({0x10});
    type("DEADBEEF");
    keys({KEY_TAB});
    type("12");
    keys({key_alt('A')});
    pause(100);
    keys({KEY_ENTER});
    EXPECT_EQ(replace_dialog(view_, SEARCH_KIND_HEX), -1);
    EXPECT_TRUE(seen("The replacement must be as long"));
    EXPECT_EQ(peek(0x10, 4), FROM);
}

}  // namespace
