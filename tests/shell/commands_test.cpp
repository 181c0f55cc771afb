/*
 * Runs loads and saves of the File menu end to end: scripted keys pass through the main screen's
 * loop, the setup dialog and the file dialog down to real files in the test's directory. The
 * fixture brings up the hardware, installs the transfer commands and only then opens the main
 * screen. A test sets the global transfer settings and file_path, hands its keys to record_keys
 * and calls main_screen_run, which returns once the closing Alt+F4 is taken. The checks then read
 * the files, the title and the menu's enabled flags.
 */
#include "shell/commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hardware/hardware_fixture.h"
#include "hardware/memory.h"
#include "platform/terminal/keys.h"
#include "platform/system/file.h"
#include "shell/main_screen.h"
#include "shell/shell_fixture.h"
#include "state/settings.h"

namespace {

class TransferCommands : public HardwareTest {
protected:
    void SetUp() override {
        HardwareTest::SetUp();
        // command_dialogs is global and outlives the test, so the copy is taken before anything is
        // installed and put back in TearDown.
        saved_dialogs_ = command_dialogs;
        bring_up();
        scope_set(memory_kb);
        transfer_commands_install();
        ASSERT_TRUE(main_screen_open());
    }
    void TearDown() override {
        main_screen_close();
        command_dialogs = saved_dialogs_;
        HardwareTest::TearDown();
    }
    std::string write_image(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string p = path(name);
        // The stream is a temporary: the file is flushed and closed at the end of this statement,
        // before its path is handed out for loading.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return p;
    }
    std::string title() const { return screen_text(1); }

    // A binary save of 0 to Fh, with Save As offered.
    void ready_to_save_sixteen_bytes() {
        file_format = FORMAT_BINARY;
        save_from = 0;
        // The end address is inclusive, so 0 to Fh makes the 16 bytes the tests expect in the
        // file.
        save_to = 0xF;
        memory_modified = 1;
        // No load has run that would enable Save As, so it is enabled by hand.
        menu_enable_item(main_menu, MENU_FILE, ITEM_SAVE_AS);
    }
    // File -> Save As..., OK on the range, then name typed into the file dialog.
    static std::vector<KeyCode> save_as_keys(const std::string& name) {
        std::vector<KeyCode> script{key_alt('F'), key_char('A'), KEY_ENTER};
        for (char c : name) script.push_back(key_char(static_cast<uint8_t>(c)));
        script.push_back(KEY_ENTER);
        return script;
    }

    CommandDialogs saved_dialogs_;
};

TEST_F(TransferCommands, LoadThroughTheDialogsNamesTheFileInTheTitle) {
    const std::string name = "firmware_image_for_the_target_board.bin";
    const std::vector<uint8_t> data{1, 2, 3, 4, 5};
    ASSERT_TRUE(text_field_set(file_path, write_image(name, data)));
    file_format = FORMAT_BINARY;
    load_start = 0;
    memory_modified = 0;
    // File -> Load..., OK on the address, the Name field holds the file: Enter loads it.
    RecordingKeys* keys = record_keys({key_alt('F'), key_char('L'), KEY_ENTER, KEY_ENTER, key_alt_f(4)});
    main_screen_run();
    EXPECT_EQ(keys->left(), 0u);
    block_read(page_buffer, 0, 0);
    const std::vector<uint8_t> loaded(page_buffer, page_buffer + data.size());
    EXPECT_EQ(loaded, data);
    // The 39 characters of the name are cut to the first 26 and three dots.
    EXPECT_NE(title().find(" firmware_image_for_the_tar... "), std::string::npos) << title();
    EXPECT_EQ(main_menu->menus[MENU_FILE].items[ITEM_SAVE_AS].enabled, 1);
}

TEST_F(TransferCommands, SaveAsThroughTheDialogsEnablesSave) {
    // The field holds a pattern in the test's directory, so the bare name typed later lands there.
    ASSERT_TRUE(text_field_set(file_path, path("*.*")));
    ready_to_save_sixteen_bytes();
    std::vector<KeyCode> script = save_as_keys("out.bin");
    script.push_back(key_alt_f(4));
    RecordingKeys* keys = record_keys(script);
    main_screen_run();
    EXPECT_EQ(keys->left(), 0u);
    EXPECT_EQ(file_size(path("out.bin")), 16u);
    EXPECT_EQ(memory_modified, 0);
    EXPECT_EQ(main_menu->menus[MENU_FILE].items[ITEM_SAVE].enabled, 1);
    EXPECT_NE(title().find(" out.bin "), std::string::npos) << title();
}

TEST_F(TransferCommands, SaveGoesToTheLastSaveAsHoweverLongItsPath) {
    const std::string deep = path(std::string(40, 'd') + "/" + std::string(40, 'e'));
    std::filesystem::create_directories(deep);
    ASSERT_TRUE(text_field_set(file_path, path("old.bin")));
    ready_to_save_sixteen_bytes();
    std::vector<KeyCode> script = save_as_keys(deep + "/out.bin");
    // Index of the first key after the Save As script: when it is asked for, the first save has
    // finished.
    const size_t save_again = script.size();
    script.insert(script.end(), {key_alt('F'), key_char('S'), key_alt_f(4)});
    RecordingKeys* keys = record_keys(script);
    // Once the Save As is done its file goes, and File -> Save makes it again.
    keys->on_ask = [&](size_t i) {
        if (i != save_again) return;
        EXPECT_EQ(file_size(deep + "/out.bin"), 16u);
        std::filesystem::remove(deep + "/out.bin");
    };
    main_screen_run();
    EXPECT_EQ(keys->left(), 0u);
    EXPECT_EQ(file_size(deep + "/out.bin"), 16u);
    // The file_path field still names old.bin, so Save took its target from the last Save As and
    // not from this field.
    EXPECT_STREQ(file_path, path("old.bin").c_str());
}

}  // namespace
