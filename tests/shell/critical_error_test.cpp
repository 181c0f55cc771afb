/*
 * Checks how a failed disk access is put to the user. critical_error_handler takes an error code,
 * a path and whether a retry is possible; true means repeat the access, false means let it fail.
 * Without a reporter it shows the box made by error_window_create and waits for a key, while with
 * the stderr reporter it prints one line and asks nothing. The screen must be initialised before
 * that window is created.
 */
#include "shell/critical_error.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/keys/keys.h"
#include "shell/shell_fixture.h"
#include "ui/message_box.h"
#include "ui/window.h"

namespace {

class CriticalError : public TaloxTest {
protected:
    void SetUp() override {
        TaloxTest::SetUp();
        screen_init();
        ASSERT_TRUE(error_window_create());
    }
    void TearDown() override {
        error_window_destroy();
        // The reporter is global: without this a console test would leave the next one without its
        // box.
        reporter_set(nullptr);
        TaloxTest::TearDown();
    }
    // The box's text rows 2 and 3 on screen i (the box is centred: rows 9 to 16).
    std::string box_row(const RecordingKeys* keys, size_t i, int row) const {
        // Window and screen columns count from 1 and substr from 0, hence the - 1. The box is 40
        // wide, so index 39 of the result is its right frame.
        return keys->row(i, error_window->y + row).substr(static_cast<size_t>(error_window->x - 1), 40);
    }
};

TEST_F(CriticalError, BoxNamesThePathAndRetryRepeats) {
    RecordingKeys* keys = record_keys({KEY_ENTER});
    EXPECT_TRUE(critical_error_handler(0, "/media/usb/fw.hex", true));
    ASSERT_EQ(keys->asked(), 1u);
    EXPECT_NE(box_row(keys, 0, 0).find(" Error "), std::string::npos);
    EXPECT_EQ(box_row(keys, 0, 2).substr(3, 17), "/media/usb/fw.hex");
    EXPECT_EQ(box_row(keys, 0, 3).substr(3, 16), "Write protected.");
    EXPECT_NE(box_row(keys, 0, 5).find("Retry"), std::string::npos);
    EXPECT_NE(box_row(keys, 0, 5).find("Cancel"), std::string::npos);
    EXPECT_FALSE(screen_contains("Write protected.")) << "the box stays up after it was answered";
}

TEST_F(CriticalError, CancelAndEscapeFailTheCall) {
    // One script serves both calls: Alt+C answers the first box and Escape the second.
    record_keys({key_alt('C'), KEY_ESC});
    EXPECT_FALSE(critical_error_handler(2, "/media/usb/fw.hex", true));
    EXPECT_FALSE(critical_error_handler(2, "/media/usb/fw.hex", true));
}

TEST_F(CriticalError, WithoutRetryOnlyCancelAnswers) {
    // Alt+R is taken without closing the box, so a second key is asked for and Enter then answers
    // Cancel.
    RecordingKeys* keys = record_keys({key_alt('R'), KEY_ENTER});
    EXPECT_FALSE(critical_error_handler(11, "/mnt/disk/data.hex", false));
    EXPECT_EQ(keys->asked(), 2u) << "Alt+R must not choose a disabled Retry";
    EXPECT_EQ(box_row(keys, 0, 3).substr(3, 11), "Read fault.");
}

TEST_F(CriticalError, LongPathKeepsItsEndAndTheNextErrorClearsTheRows) {
    const std::string long_path = "/run/media/someone/VERY-LONG-VOLUME-NAME/firmware/build/output/fw.hex";
    RecordingKeys* keys = record_keys({KEY_ENTER, KEY_ENTER});
    critical_error_handler(4, long_path, true);
    // Code 20 is past the 16 texts and gives the fallback text. The short path shows whether the
    // long one was wiped: 2 characters and 34 spaces fill the 36 columns of text.
    critical_error_handler(20, "/a", true);
    const std::string first = box_row(keys, 0, 2);
    EXPECT_EQ(first.substr(3, 3), "...");
    EXPECT_NE(first.find("output/fw.hex"), std::string::npos) << first;
    EXPECT_EQ(static_cast<uint8_t>(first[39]), frame_chars[FRAME_DOUBLE][3]) << "the frame is intact";
    EXPECT_EQ(box_row(keys, 0, 3).substr(3, 17), "Data error (CRC).");
    EXPECT_EQ(box_row(keys, 1, 2).substr(3, 36), "/a" + std::string(34, ' '));
    EXPECT_EQ(box_row(keys, 1, 3).substr(3, 36), "Unknown error." + std::string(22, ' '));
}

TEST_F(CriticalError, ConsoleModeReportsAndFails) {
    RecordingKeys* keys = record_keys({});
    reporter_set(stderr_reporter());
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(critical_error_handler(2, "/media/usb/fw.hex", true));
    // The table's texts begin with a colon and a space, so they join onto the path here; the box
    // shows them without these two characters.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "talox: /media/usb/fw.hex: Not ready.\n");
    EXPECT_EQ(keys->asked(), 0u);
}

TEST_F(CriticalError, DeviceThatIsNotADiskFailsWithoutABox) {
    RecordingKeys* keys = record_keys({});
    // Both ways of reporting must stay silent, although the call allows a retry.
    for (int console = 0; console <= 1; ++console) {
        reporter_set(console ? stderr_reporter() : nullptr);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(critical_error_handler(1, "/dev/null", true));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
    EXPECT_EQ(keys->asked(), 0u);
    EXPECT_FALSE(screen_contains("Unknown unit.")) << screen_dump();
}

TEST(CriticalErrorTexts, AreTheSixteenTexts) {
    EXPECT_STREQ(critical_error_texts[0], ": Write protected.");
    EXPECT_STREQ(critical_error_texts[9], ": printer out of paper");
    EXPECT_STREQ(critical_error_texts[12], ": General failure.");
    EXPECT_STREQ(critical_error_texts[15], ": Invalid disk change.");
}

}  // namespace
