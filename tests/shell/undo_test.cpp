// Undo and Redo of the Edit menu over whole runs of the main screen, memory
// checked on the simulated card.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "hardware/hardware_fixture.h"
#include "hardware/journal.h"
#include "hardware/memory.h"
#include "platform/terminal/keys.h"
#include "shell/commands.h"
#include "shell/main_screen.h"
#include "shell/main_screen_bench.h"
#include "shell/shell_fixture.h"
#include "state/settings.h"
#include "state/transfer_request.h"
#include "state/work_block.h"
#include "transfer/fill.h"
#include "transfer/load.h"

namespace {

std::string load_path;

CommandResult fill_dialog() {
    return fill_memory(fill_request_from_settings()) == FillResult::Filled ? CommandResult::Done
                                                                           : CommandResult::Aborted;
}
CommandResult load_dialog() {
    return load_file(load_request_from_settings(load_path)) == LoadResult::Loaded ? CommandResult::Done
                                                                                  : CommandResult::Aborted;
}

std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 5 + (i >> 10));
    return bytes;
}

class Undo : public MainScreenBench {
protected:
    void SetUp() override {
        MainScreenBench::SetUp();
        bench_up(pattern(KB * 1024, 3));
        command_dialogs.new_setup_dialog = fill_dialog;
        command_dialogs.load_setup_dialog = load_dialog;
    }
    void TearDown() override {
        unsetenv("TALOX_UNDO_MB");
        MainScreenBench::TearDown();
    }

    // Runs the keys from the open main screen (after `first`), then quits
    // without saving; memory is taken when each of the keys at `at` is asked for.
    std::vector<std::vector<uint8_t>> run(std::vector<KeyCode> script, std::vector<size_t> at,
                                          const std::function<void()>& first = nullptr) {
        EXPECT_TRUE(main_screen_open());
        memory_modified = 1;  // Quit always asks, and is told No
        if (first) first();
        script.insert(script.end(), {key_alt_f(4), key_alt('N')});
        std::vector<std::vector<uint8_t>> taken;
        keys_ = record_keys(script);
        keys_->on_ask = [&](size_t i) {
            for (size_t k : at)
                if (k == i) taken.push_back(memory());
        };
        main_screen_run();
        EXPECT_EQ(keys_->left(), 0u);
        return taken;
    }

    RecordingKeys* keys_ = nullptr;
};

TEST_F(Undo, EditsAcrossABlockBoundaryUndoneAndRedone) {
    std::vector<uint8_t> edited = original_;
    edited[0x3FFF] = 0xAA;
    edited[0x4000] = 0xBB;
    // The view pages as typing leaves them; Tab to the view and Enter writes them back.
    const auto taken = run({KEY_TAB, KEY_ENTER, key_f(7), key_f(8), key_f(8), KEY_ENTER}, {2, 3, 4, 6}, [] {
        view_pages[0x3FFF] = 0xAA;
        view_pages[0x4000] = 0xBB;
        dirty_low = dirty_high = 1;
    });
    ASSERT_EQ(taken.size(), 4u);
    EXPECT_TRUE(taken[0] == edited) << "written back";
    EXPECT_TRUE(taken[1] == original_) << "undone";
    EXPECT_TRUE(taken[2] == edited) << "redone";
    EXPECT_TRUE(keys_->contains(5, "Nothing to redo."));
    EXPECT_TRUE(taken[3] == edited);
    EXPECT_EQ(view_pages[0x3FFF], 0xAA) << "the view shows memory as it is";
}

TEST_F(Undo, NewAndLoadUndoneAndRedoneWholeAcrossBlocks) {
    // 40 KB at 3000h: from inside block 0 across blocks 1 and 2.
    const std::vector<uint8_t> file = pattern(40 * 1024, 0x77);
    load_path = path("image.bin");
    std::ofstream(load_path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    load_start = 0x3000;
    file_format = FORMAT_BINARY;
    blank_fill = 0;
    blank_value = 0x5A;
    std::vector<uint8_t> filled(KB * 1024, 0x5A);
    std::vector<uint8_t> loaded = filled;
    std::copy(file.begin(), file.end(), loaded.begin() + 0x3000);
    // New (the fill), Load, each told not to save first, then Undo twice and Redo twice.
    const std::vector<KeyCode> script = {key_alt('F'), key_char('N'), key_alt('N'), key_alt('F'), key_char('L'),
                                         key_alt('N'), key_f(7),      key_f(7),     key_f(8),     key_f(8)};
    const auto taken = run(script, {3, 6, 7, 8, 9, 10});
    ASSERT_EQ(taken.size(), 6u);
    EXPECT_TRUE(taken[0] == filled);
    EXPECT_TRUE(taken[1] == loaded);
    EXPECT_TRUE(taken[2] == filled) << "the load undone";
    EXPECT_TRUE(taken[3] == original_) << "the fill undone";
    EXPECT_TRUE(taken[4] == filled);
    EXPECT_TRUE(taken[5] == loaded);
}

TEST_F(Undo, AStepWhoseJournalWasDroppedSaysSoAndWritesNothing) {
    // A bound of one megabyte holds 32 blocks' two copies: a 2 MB fill cannot be kept.
    open_bench(bench_of({BASE}, SimCard::PXA));
    memory_kb = 2048;
    slot_config[0] = 0x0A;
    bring_up();
    scope_set(memory_kb);
    setenv("TALOX_UNDO_MB", "1", 1);
    blank_value = 0xC3;
    const auto taken = run({key_alt('F'), key_char('N'), key_alt('N'), key_f(7), KEY_ENTER}, {3, 5});
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_TRUE(keys_->contains(4, "Cannot undo New:"));
    EXPECT_TRUE(keys_->contains(4, "its journal was dropped"));
    EXPECT_TRUE(taken[0] == taken[1]) << "nothing was half undone";
    EXPECT_EQ(card(BASE, 0, 0x100000, 1), std::vector<uint8_t>{0xC3});
}

TEST_F(Undo, RamTheTargetMayHaveWrittenIsNamedAndAskedAbout) {
    slot_rom[0] = 0;  // RAM mode
    settings_to_bench();
    std::vector<uint8_t> edited = original_;
    edited[0x10] = 0xEE;
    const auto edit = [] {
        view_pages[0x10] = 0xEE;
        dirty_low = 1;
    };
    // Cancel keeps the edit; OK undoes it.
    const auto taken = run({KEY_TAB, KEY_ENTER, key_f(7), key_alt('C'), key_f(7), KEY_ENTER}, {3, 5, 6}, edit);
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_TRUE(keys_->contains(3, "Undo Edit writes over RAM at 00000000h-00003FFFh,"));
    EXPECT_TRUE(keys_->contains(3, "which the target may have written since. Go on?"));
    EXPECT_TRUE(taken[1] == edited) << "cancelled";
    EXPECT_TRUE(taken[2] == original_);
}

TEST_F(Undo, NothingToUndoAtFirst) {
    run({key_f(7), KEY_ENTER}, {});
    EXPECT_TRUE(keys_->contains(1, "Nothing to undo."));
}

}  // namespace
