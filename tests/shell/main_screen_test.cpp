#include "shell/main_screen.h"

#include <gtest/gtest.h>

#include "platform/system/file.h"
#include "platform/keys/keys.h"
#include "state/settings.h"
#include "shell/shell_fixture.h"

namespace {

class MainScreen : public TaloxTest {
protected:
    void SetUp() override {
        TaloxTest::SetUp();
        screen_init();
        ASSERT_TRUE(main_screen_open());
    }
    void TearDown() override {
        main_screen_close();
        TaloxTest::TearDown();
    }
};

TEST_F(MainScreen, OpensWithTheMenuBarFocusedOnFile) {
    EXPECT_NE(screen_text(1).find(" Talox "), std::string::npos) << screen_dump();
    EXPECT_EQ(main_window->focus_index, main_window->control_count() - 1);
    EXPECT_EQ(main_menu->current_menu, MENU_FILE);
    EXPECT_EQ(main_menu->focused, 1);
}

TEST_F(MainScreen, EnterOpensFileAndQuitEndsTheLoop) {
    RecordingKeys* keys = record_keys({KEY_ENTER, KEY_END, KEY_ENTER});
    main_screen_run();
    EXPECT_EQ(keys->left(), 0u);
    EXPECT_TRUE(keys->contains(1, "Quit     Alt+F4"));
}

TEST_F(MainScreen, VerifyItemsToggleAndSpaceKeepsTheListOpen) {
    ASSERT_EQ(verify_load, 1);
    RecordingKeys* keys =
        record_keys({key_alt('O'), KEY_ENTER, KEY_DOWN, KEY_SPACE, KEY_DOWN, KEY_ENTER, key_alt_f(4)});
    main_screen_run();
    EXPECT_EQ(keys->left(), 0u);
    EXPECT_EQ(verify_load, 0);
    EXPECT_EQ(verify_save, 0);
    EXPECT_FALSE(verify_flag_get());
    EXPECT_TRUE(keys->contains(4, "Verify Load    off")) << "the list stays open after Space";
    EXPECT_TRUE(keys->contains(4, "Verify Save     on"));
    EXPECT_FALSE(keys->contains(6, "Verify Save")) << "Enter closes the list";
}

}  // namespace
