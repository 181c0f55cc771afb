/*
 * Runs the about box once for each key that closes it and checks the screen recorded while it was
 * open. The live screen cannot serve for this, since the box is gone when about_box returns.
 */
#include "dialogs/about_box.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/keys.h"
#include "shell/shell_fixture.h"
#include "support/harness.h"

namespace {

class About : public TaloxTest {};

// The box is 40 x 12, centred on 80 x 25: its cell (0, 0) is screen (21, 7).
TEST_F(About, BannerVersionAndNoticeUntilOkOrEsc) {
    for (KeyCode key : {KEY_ENTER, KEY_ESC, key_alt('O')}) {
        RecordingKeys* rec = record_keys({key});
        about_box();
        EXPECT_EQ(rec->left(), 0u);
        EXPECT_FALSE(screen_contains(" About "));
        ASSERT_EQ(rec->asked(), 1u);
        EXPECT_NE(rec->row(0, 7).find(" About "), std::string::npos);
        // Rows count from 1 but substr from 0, so the box's left edge is index 20; 12 cells
        // centred in 40 start 14 further on.
        EXPECT_EQ(rec->row(0, 9).substr(20 + 14, 12), " Talox (TM) ");
        const std::string version = std::string("Version ") + TALOX_VERSION;
        EXPECT_EQ(rec->row(0, 11).substr(20 + (40 - version.size()) / 2, version.size()), version);
        EXPECT_NE(rec->row(0, 13).substr(21, 38), std::string(38, ' ')) << "the notice's first line";
        EXPECT_NE(rec->row(0, 14).substr(21, 38), std::string(38, ' ')) << "the notice's second line";
        EXPECT_NE(rec->row(0, 16).find("OK"), std::string::npos);
    }
}

}  // namespace
