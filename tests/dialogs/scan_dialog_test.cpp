/*
 * Opens the memory scan window over simulated memory layouts and checks its text and colours while
 * it is on screen. scan_dialog returns after the window has closed, so the checks run from a tick
 * handler during the call, ahead of a delayed Esc.
 */
#include "dialogs/scan_dialog.h"

#include <gtest/gtest.h>

#include <functional>

#include "hardware/scan_fixture.h"
#include "platform/terminal/keys.h"

namespace {

class ScanWindow : public Scan {
protected:
    // The window is 39 x 18, centred on 80 x 25: its cell (0, 0) is screen (21, 4).
    static constexpr int X = 21;
    static constexpr int Y = 4;
    // look runs once, on the first tick that finds the title. The pause and Esc are queued first
    // because scan_dialog blocks.
    void run_seeing(std::function<void()> look) {
        pause(200);
        keys({KEY_ESC});
        bool looked = false;
        tick_handler_set([&] {
            if (looked || !screen_contains(" Memory Scan ")) return;
            look();
            looked = true;
        });
        scan_dialog();
        // The handler refers to locals of this function, so it must be removed before they go out
        // of scope.
        tick_handler_set(nullptr);
        // Without this a window that never appeared would pass, its checks never having run.
        EXPECT_TRUE(looked);
        EXPECT_EQ(keys_left(), 0u);
        EXPECT_FALSE(screen_contains(" Memory Scan "));
    }
};

TEST_F(ScanWindow, ShowsTheMapAndTheTexts) {
    // Addresses in the first step repeat every 2048 bytes and the rest map to -1, which the window
    // must count as 2 Kbyte of RAM.
    layout([](uint32_t a) { return a < SCAN_STEP_BYTES ? static_cast<int>(a % 2048) : -1; }, 2048);
    run_seeing([&] {
        EXPECT_EQ(screen_text(X + 4, Y + 2, 32), "00112233445566778899AABBCCDDEEFF");
        EXPECT_EQ(screen_text(X + 4, Y + 3, 32), "08080808080808080808080808080808");
        EXPECT_EQ(screen_text(X + 3, Y + 11, 1), "7");
        EXPECT_EQ(screen_char(X + 4, Y + 4), 'm');
        EXPECT_EQ(screen_attr(X + 4, Y + 4), 0x4F);
        EXPECT_EQ(screen_char(X + 5, Y + 4), ' ');
        EXPECT_EQ(screen_attr(X + 5, Y + 4), 0x3F);
        EXPECT_EQ(screen_attr(X + 35, Y + 11), 0x3F);
        EXPECT_EQ(screen_text(X + 4, Y + 13, 12), "RAm: 2 Kbyte");
        EXPECT_EQ(screen_attr(X + 6, Y + 13), 0x4F);
        EXPECT_EQ(screen_text(X + 21, Y + 13, 12), "rOM: 0 Kbyte");
        EXPECT_EQ(screen_attr(X + 21, Y + 13), 0x1F);
        EXPECT_EQ(screen_text(X + 3, Y + 14, 14), "Addr: 00000000");
        EXPECT_EQ(screen_text(X + 3, Y + 15, 19), "Bank: 00h, Low: 00h");
        EXPECT_TRUE(screen_contains("OK"));
    });
}

TEST_F(ScanWindow, NothingWritableShowsNoAddress) {
    slot_config[0] = 0x48;
    bring_up();
    // 1 << 19 bytes are 524288, the 512 Kbyte shown as ROM.
    fill_card(0x300, 0, 1 << 19);
    run_seeing([&] {
        EXPECT_EQ(screen_char(X + 4, Y + 4), 'r');
        EXPECT_EQ(screen_attr(X + 4, Y + 4), 0x1F);
        EXPECT_EQ(screen_text(X + 4, Y + 13, 12), "RAm: 0 Kbyte");
        EXPECT_EQ(screen_text(X + 26, Y + 13, 9), "512 Kbyte");
        EXPECT_FALSE(screen_contains("Addr:"));
        EXPECT_FALSE(screen_contains("Bank:"));
    });
}

class ScanWindowMono : public ScanWindow {
protected:
    void SetUp() override {
        ScanWindow::SetUp();
        set_monochrome(true);
    }
};

// The marks that are 4Fh and 3Fh in colour share 70h here.
TEST_F(ScanWindowMono, AllMarksIn70h) {
    layout([](uint32_t a) { return a < SCAN_STEP_BYTES ? static_cast<int>(a % 2048) : -1; }, 2048);
    run_seeing([&] {
        EXPECT_EQ(screen_attr(X + 4, Y + 4), 0x70);
        EXPECT_EQ(screen_attr(X + 5, Y + 4), 0x70);
        EXPECT_EQ(screen_attr(X + 6, Y + 13), 0x70);
    });
}

}  // namespace
