/*
 * These tests drive the load, save, new and external setup dialogs with scripted input and then
 * check what was left behind. A test seeds the global settings, queues its steps with keys(),
 * type(), box() and look(), and only then calls run(), which plays the queue against the dialog.
 * Because look() callbacks run during run(), the locals they fill are compared afterwards. The
 * queue has to match the windows that open, so a refusal needs a box() and a key to close it, and
 * an accepted setup needs a key for the file dialog that follows. Settings live in globals, so one
 * test may run a dialog twice to see what the first run left.
 */
#include <cstring>
#include <filesystem>

#include "dialog_fixture.h"
#include "dialogs/external_setup.h"
#include "dialogs/file_dialog.h"
#include "dialogs/load_setup.h"
#include "dialogs/new_setup.h"
#include "dialogs/save_setup.h"
#include "platform/system/file.h"
#include "state/hex.h"

namespace {

// A text that does not fit the field is a broken test set-up, so it is reported here and not later
// as a puzzling dialog result.
void set_path(char* field, const std::string& text) { ASSERT_TRUE(text_field_set(field, text)); }

// Clears the focused field (its text stands selected) before typing into it.
std::vector<KeyCode> clear() { return std::vector<KeyCode>(8, KEY_BACKSPACE); }

// The load dialog opens with the focus on Start Load, which is why clear_field() can be the first
// step of a script.
class LoadSetupTest : public DialogTest {
protected:
    // Only queues eight Backspaces, enough for the eight digits of an address; nothing is erased
    // until run() plays them. Called after other keys, it would clear whichever field has the
    // focus by then.
    void clear_field() {
        for (KeyCode k : clear()) keys({k});
    }
};

struct StartCase {
    const char* typed;
    bool accepted;
};

class LoadStartTest : public LoadSetupTest, public ::testing::WithParamInterface<StartCase> {};

// The seed 0x123 differs from each typed value, so a refused address shows up as the seed left in
// place and an accepted one as a changed load_start. An accepted address is stored even though the
// file dialog is then cancelled, hence the result Nothing in both branches.
TEST_P(LoadStartTest, AddressIsCheckedAgainstTheMemory) {
    const StartCase c = GetParam();
    load_start = 0x123;
    clear_field();
    type(c.typed);
    keys({KEY_ENTER});
    if (c.accepted) {
        look([] {});
        keys({KEY_ESC});  // the file dialog
    } else {
        // Enter closes the message box and Escape then leaves the setup dialog, which is still
        // open after the refusal.
        box();
        keys({KEY_ENTER, KEY_ESC});
    }
    EXPECT_EQ(run(load_setup_dialog), CommandResult::Nothing);
    EXPECT_EQ(seen(" Load File "), c.accepted);
    EXPECT_EQ(seen("\"Start Load:\" out of range."), !c.accepted);
    EXPECT_EQ(seen(" Valid range: 0h - FFFFh."), !c.accepted);
    EXPECT_EQ(load_start, c.accepted ? hex_to_u32(c.typed) : 0x123u);
}

// FFFF is the last address of the memory and 10000 the first one past it. FFFFFFFF takes up the
// full eight digits, and the empty field is accepted like a number.
INSTANTIATE_TEST_SUITE_P(Addresses, LoadStartTest,
                         ::testing::Values(StartCase{"FFFF", true}, StartCase{"0", true}, StartCase{"", true},
                                           StartCase{"10000", false}, StartCase{"FFFFFFFF", false}));

// OK is pressed by its hot key here, so the focus has to be moved back to the address. Were it
// left elsewhere, the five Backspaces for the digits of 20000 and the new 8000 would miss the
// field and the second Enter could not store 0x8000.
TEST_F(LoadSetupTest, RefusedAddressFromOkPutsTheFocusOnTheField) {
    clear_field();
    type("20000");
    keys({key_alt('O')});
    box();
    keys({KEY_ENTER});
    // Typing reaches the address field again: the wrong digit goes, a good one comes.
    keys({KEY_BACKSPACE, KEY_BACKSPACE, KEY_BACKSPACE, KEY_BACKSPACE, KEY_BACKSPACE});
    type("8000");
    keys({KEY_ENTER});
    look([] {});
    keys({KEY_ESC});
    EXPECT_EQ(run(load_setup_dialog), CommandResult::Nothing);
    EXPECT_EQ(load_start, 0x8000u);
}

// Pairs the text of the Blank Fill value field with the byte expected from it: an empty field
// counts as 0 and a single digit 7 as 0x07.
struct FillCase {
    const char* typed;
    uint8_t stored;
};

class LoadFillValueTest : public LoadSetupTest, public ::testing::WithParamInterface<FillCase> {};

// Changes each setting of the dialog away from its seed in one pass, then cancels the file dialog.
// The settings have to survive that cancel because OK stores them before a file is asked for.
TEST_P(LoadFillValueTest, SettingsAreStoredWhenTheFileDialogIsCancelled) {
    // 0x5A is none of the expected bytes, so even the empty field has to cause a visible change to
    // 0x00.
    blank_value = 0x5A;
    blank_fill = 0;
    swap_bytes = 0;
    file_format = FORMAT_BINARY;
    // Two units are needed for the Split list to hold a second entry; with one or three, the Down
    // key below would find only None.
    unit_count = 2;
    split_mode = 0;
    settings_to_bench();
    // Tab goes from the address to the Blank Fill box, Space ticks it, and the next Tab reaches
    // its value, where two Backspaces remove the digits of 5A.
    keys({KEY_TAB, KEY_SPACE, KEY_TAB, KEY_BACKSPACE, KEY_BACKSPACE});
    type(GetParam().typed);
    // Tab and Space tick the byte swap, Alt+M picks Motorola, and Alt+S with Down moves the Split
    // list from None to Auto-Split before Alt+O confirms.
    keys({KEY_TAB, KEY_SPACE, key_alt('M'), key_alt('S'), KEY_DOWN, key_alt('O')});
    look([] {});
    keys({KEY_ESC});
    EXPECT_EQ(run(load_setup_dialog), CommandResult::Nothing);
    EXPECT_EQ(blank_value, GetParam().stored);
    EXPECT_EQ(blank_fill, 1);
    EXPECT_EQ(swap_bytes, 1);
    EXPECT_EQ(file_format, FORMAT_MOTOROLA);
    EXPECT_EQ(split_mode, 1);
    EXPECT_EQ(bench_setup().split_mode, 1) << "the load is split as set";
}

INSTANTIATE_TEST_SUITE_P(Values, LoadFillValueTest,
                         ::testing::Values(FillCase{"", 0x00}, FillCase{"7", 0x07}, FillCase{"FF", 0xFF}));

struct SplitCase {
    uint16_t units;
    bool offered;
};

class LoadSplitTest : public LoadSetupTest, public ::testing::WithParamInterface<SplitCase> {};

// Split mode starts as 1 in each case. With one or three units the dialog falls back to None, and
// that correction stays in split_mode and on the bench although the test leaves with Escape.
TEST_P(LoadSplitTest, AutoSplitOnlyForTwoOrFourUnits) {
    const SplitCase c = GetParam();
    unit_count = c.units;
    split_mode = 1;
    settings_to_bench();
    // The Split list of the window at column 24, row 5 shows its records from column 44, row 14.
    std::string first, second;
    // The second row is read as well because a list with None alone must leave it blank, which
    // trimmed() turns into an empty string.
    look([&] {
        first = trimmed(screen_text(44, 14, 10));
        second = trimmed(screen_text(44, 15, 10));
    });
    keys({KEY_ESC});
    EXPECT_EQ(run(load_setup_dialog), CommandResult::Nothing);
    EXPECT_EQ(first, "None");
    EXPECT_EQ(second, c.offered ? "Auto-Split" : "");
    EXPECT_EQ(split_mode, c.offered ? 1 : 0);
    EXPECT_EQ(bench_setup().split_mode, split_mode);
}

INSTANTIATE_TEST_SUITE_P(Units, LoadSplitTest,
                         ::testing::Values(SplitCase{1, false}, SplitCase{2, true}, SplitCase{3, false},
                                           SplitCase{4, true}));

// A stored External format is only kept while a converter is ready. With ext_load_ready at 0,
// merely opening the dialog and pressing Escape turns file_format into Binary; with 1 it stays
// External.
TEST_F(LoadSetupTest, ExternalNeedsAReadyConverter) {
    for (int16_t ready : {0, 1}) {
        ext_load_ready = ready;
        file_format = FORMAT_EXTERNAL;
        keys({KEY_ESC});
        EXPECT_EQ(run(load_setup_dialog), CommandResult::Nothing);
        EXPECT_EQ(file_format, ready ? FORMAT_EXTERNAL : FORMAT_BINARY) << ready;
    }
    // Its hot key does not choose it either.
    ext_load_ready = 0;
    // Starting from Intel tells an ignored hot key apart from the fallback: had Alt+X chosen
    // anything, OK would have stored something other than Intel.
    file_format = FORMAT_INTEL;
    keys({key_alt('X'), key_alt('O')});
    look([] {});
    keys({KEY_ESC});
    EXPECT_EQ(run(load_setup_dialog), CommandResult::Nothing);
    EXPECT_EQ(file_format, FORMAT_INTEL);
}

// ELF has no entry of its own to show here, so the Binary button is marked instead. Escape must
// leave FORMAT_ELF alone, while OK stores what is marked, even when the file dialog is cancelled
// afterwards.
TEST_F(LoadSetupTest, ARunsElfFormatShowsAsBinaryUntilOkChooses) {
    file_format = FORMAT_ELF;
    bool binary_chosen = false;
    look([&] { binary_chosen = screen_contains("(\x07) Binary"); });
    keys({KEY_ESC});
    EXPECT_EQ(run(load_setup_dialog), CommandResult::Nothing);
    EXPECT_TRUE(binary_chosen);
    EXPECT_EQ(file_format, FORMAT_ELF);
    keys({KEY_ENTER});
    look([] {});
    keys({KEY_ESC});  // the file dialog
    EXPECT_EQ(run(load_setup_dialog), CommandResult::Nothing);
    EXPECT_EQ(file_format, FORMAT_BINARY);
}

// The message box comes in place of the dialog, so a single Enter is the whole script and the Load
// Setup title must not appear at any step.
TEST_F(LoadSetupTest, NoCardMeansNoDialog) {
    SimBench bench = sim_->bench();
    // The card is taken out of the first slot of the first unit, and save_bench() has to follow
    // for the changed copy to take effect.
    bench.units[0].cards[0] = SimCard::None;
    save_bench(bench);
    box();
    keys({KEY_ENTER});
    EXPECT_EQ(run(load_setup_dialog), CommandResult::Nothing);
    EXPECT_TRUE(seen("Memory card not found."));
    EXPECT_FALSE(seen(" Load Setup "));
}

TEST_F(LoadSetupTest, ChosenFileIsLoadedAtTheAddress) {
    poke_all(0x00);
    const auto data = pattern(0x100);
    write_file("image.bin", data);
    // The preset path is what fills the file dialog's Name field, so a bare Enter there is enough
    // to choose the file.
    set_path(file_path, path("image.bin"));
    // Motorola is only a wrong starting point: the raw pattern loads as intended only if Alt+N
    // really switches the format to Binary.
    file_format = FORMAT_MOTOROLA;
    clear_field();
    type("1000");
    // Binary chosen, then the file dialog's Name field holds image.bin.
    keys({key_alt('N'), key_alt('O'), KEY_ENTER});
    EXPECT_EQ(run(load_setup_dialog), CommandResult::Done);
    EXPECT_EQ(memory(0x1000, 0x100), data);
    // The byte just below the start address still holds the 0 from poke_all(), so the load did not
    // begin too early.
    EXPECT_EQ(memory(0xFFF, 1), std::vector<uint8_t>{0});
    EXPECT_EQ(file_format, FORMAT_BINARY);
    EXPECT_EQ(display_name, "image.bin");
    EXPECT_STREQ(file_path, path("image.bin").c_str());
}

// Merge Into Memory sits in the free row above the buttons; every other
// control keeps its place.
TEST_F(LoadSetupTest, MergeSitsAboveTheButtonsAndTheOtherControlsKeepTheirPlaces) {
    merge_load = 1;
    // The rows are measured from the title row, so the check depends on the layout inside the
    // window and not on where the window stands.
    look([this] {
        int top = 0;
        // The loop ends at the first row with the title, because a found row makes top nonzero.
        // The assertion after it returns from the callback alone, and the test goes on.
        for (int row = 1; row <= 25 && top == 0; ++row)
            if (screen_text(row).find(" Load Setup ") != std::string::npos) top = row;
        ASSERT_NE(top, 0);
        // find() counts from 0 while screen columns count from 1. With the bracket at column 30,
        // find() gives 29 and left becomes 27; a cell with x = 2 is then read from column 28, and
        // its two leading blanks put the bracket back at column 30.
        const int left = static_cast<int>(screen_text(top + 6).find("[ ] Swap Adjacent Bytes")) - 2;
        // Positions are relative to left and to the title row. The trailing blanks in a text are
        // compared too, so they also check that nothing else is drawn there.
        const struct {
            int x, y;
            const char* text;
        } cells[] = {
            {2, 2, "  Start Load: 00000000  Hex"},
            {2, 4, "  [ ] Blank Fill: "},
            {2, 6, "  [ ] Swap Adjacent Bytes"},
            {2, 8, "  File Format:    Split"},
            {2, 9, "   (\x07) Binary      None"},
            {2, 12, "   ( ) External"},
            {2, 13, "  [X] Merge Into Memory         "},
            {2, 14, "             OK"},
        };
        for (const auto& c : cells) {
            const std::string text = c.text;
            EXPECT_EQ(screen_text(left + c.x - 1, top + c.y, static_cast<int>(text.size())), text) << c.y;
        }
    });
    keys({KEY_ESC});
    EXPECT_EQ(run(load_setup_dialog), CommandResult::Nothing);
    EXPECT_EQ(merge_load, 1) << "Escape changes nothing";
}

// With Merge chosen, the records' bytes go in and the gaps keep their bytes.
TEST_F(LoadSetupTest, MergeChoiceLoadsOnlyTheRecordsBytes) {
    poke_all(0x77);
    // The first Intel HEX record puts the four bytes 01 02 03 04 at address 0010. Its checksum E2
    // brings the sum to 0 modulo 256: 04 + 10 + 01 + 02 + 03 + 04 is 1E, and 1E + E2 is 100. The
    // second record ends the file.
    write_text("app.hex", ":0400100001020304E2\n:00000001FF\n");
    set_path(file_path, path("app.hex"));
    file_format = FORMAT_INTEL;
    // Blank fill is switched on to show that merging wins over it: the memory around the records
    // must still be 0x77 and not the blank value.
    blank_fill = 1;
    keys({key_alt('G'), key_alt('O'), KEY_ENTER});
    EXPECT_EQ(run(load_setup_dialog), CommandResult::Done);
    EXPECT_EQ(merge_load, 1);
    // The whole memory is compared, so a stray byte far from the records would be noticed too.
    // Only 0x10 to 0x13 differ from the fill.
    auto want = std::vector<uint8_t>(memory_kb * 1024u, 0x77);
    for (uint8_t i = 0; i < 4; ++i) want[0x10 + i] = static_cast<uint8_t>(i + 1);
    EXPECT_EQ(memory(0, memory_kb * 1024u), want);

    // Chosen off again, the load is as before: the blank value in the gap and behind the records.
    keys({key_alt('G'), key_alt('O'), KEY_ENTER});
    EXPECT_EQ(run(load_setup_dialog), CommandResult::Done);
    EXPECT_EQ(merge_load, 0);
    EXPECT_EQ(memory(0, 0x10), std::vector<uint8_t>(0x10, blank_value));
    EXPECT_EQ(memory(0x14, 4), std::vector<uint8_t>(4, blank_value));
}

// Deep enough that the whole path does not fit the 80-byte setting.
std::string deep_directory(const std::string& base) {
    const std::string deep = base + "/" + std::string(40, 'd') + "/" + std::string(40, 'e');
    std::filesystem::create_directories(deep);
    return deep;
}

TEST_F(LoadSetupTest, PathLongerThanTheSettingLoadsAndKeepsTheSetting) {
    const std::string deep = deep_directory(dir());
    const auto data = pattern(16);
    // write_file() takes a name below the test directory, so the base and the slash after it are
    // cut off the full path.
    write_file(deep.substr(dir().size() + 1) + "/image.bin", data);
    set_path(file_path, path("*.*"));
    keys({KEY_ENTER});
    type(deep + "/image.bin");
    keys({KEY_ENTER});
    EXPECT_EQ(run(load_setup_dialog), CommandResult::Done);
    EXPECT_EQ(memory(0, 16), data);
    // The long path is not cut to fit: file_path keeps the old pattern, and last_path() alone
    // remembers the file that was loaded.
    EXPECT_STREQ(file_path, path("*.*").c_str());
    // The next dialog starts there all the same.
    EXPECT_EQ(last_path(), deep + "/image.bin");
}

// Gives each save test a memory of known, varied content and keeps a copy in image_, against which
// the written files are compared.
class SaveSetupTest : public DialogTest {
protected:
    // The base set-up has to come first, since the memory is written through the bench it
    // prepares.
    void SetUp() override {
        DialogTest::SetUp();
        image_ = random_bytes(memory_kb * 1024u, 3);
        poke(0, image_);
    }
    // Expects the focus on From, as it is when the dialog opens, and leaves it on To. Like the
    // other helpers it only queues keys, so it has to come before run().
    void fields(const std::string& from, const std::string& to) {
        for (KeyCode k : clear()) keys({k});
        type(from);
        keys({KEY_TAB});
        for (KeyCode k : clear()) keys({k});
        type(to);
    }
    std::vector<uint8_t> image_;
};

// A range of 0 to 0 is taken as not yet set, and the dialog then offers the memory from its first
// to its last address, here 0000FFFF.
TEST_F(SaveSetupTest, FirstUseProposesTheWholeMemory) {
    save_from = save_to = 0;
    std::string from, to;
    // The window stands at column 25, row 6; its From and To fields at column 34.
    look([&] {
        from = screen_text(34, 8, 8);
        to = screen_text(34, 10, 8);
    });
    keys({KEY_ESC});
    EXPECT_EQ(run(save_setup_dialog), CommandResult::Nothing);
    EXPECT_EQ(from, "00000000");
    EXPECT_EQ(to, "0000FFFF");
}

// Both ends of the range, the byte swap and the format are stored by OK, before the file dialog is
// answered. Cancelling it therefore gives Nothing but does not bring the old settings back.
TEST_F(SaveSetupTest, SettingsAreStoredWhenTheFileDialogIsCancelled) {
    swap_bytes = 0;
    file_format = FORMAT_BINARY;
    fields("10", "1F");
    keys({key_alt('W'), key_alt('I'), key_alt('O')});
    look([] {});
    keys({KEY_ESC});
    EXPECT_EQ(run(save_setup_dialog), CommandResult::Nothing);
    EXPECT_EQ(save_from, 0x10u);
    EXPECT_EQ(save_to, 0x1Fu);
    EXPECT_EQ(swap_bytes, 1);
    EXPECT_EQ(file_format, FORMAT_INTEL);
    EXPECT_TRUE(seen(" Save File "));
}

// Alt+F in the From field that has the focus selects its text again: typing
// replaces the full field instead of being refused while the old range is kept.
TEST_F(SaveSetupTest, TheFocusedFieldsHotKeySelectsItsText) {
    save_from = 0;
    save_to = 0xFFFF;
    // End drops the selection the field opened with, so the hot key alone has to bring it back. No
    // Backspaces are queued, because they would hide a missing selection.
    keys({KEY_END, key_alt('F')});
    type("10");
    keys({KEY_TAB, KEY_END, key_alt('T')});
    type("1F");
    keys({key_alt('O')});
    look([] {});
    keys({KEY_ESC});
    // The count is taken before run(), since the queued keys do not reach the dialog until then.
    const int before = display().beeps();
    EXPECT_EQ(run(save_setup_dialog), CommandResult::Nothing);
    EXPECT_EQ(save_from, 0x10u);
    EXPECT_EQ(save_to, 0x1Fu);
    EXPECT_EQ(display().beeps(), before) << "no digit was refused";
}

// The To address belongs to the range, so 1234 to 1234 is one byte and not an empty or refused
// range.
TEST_F(SaveSetupTest, EqualAddressesSaveOneByte) {
    fields("1234", "1234");
    keys({key_alt('O')});
    type("one.bin");
    keys({KEY_ENTER});
    EXPECT_EQ(run(save_setup_dialog), CommandResult::Done);
    EXPECT_EQ(read_bytes(path("one.bin")), std::vector<uint8_t>{image_[0x1234]});
    EXPECT_STREQ(file_path, path("one.bin").c_str());
    EXPECT_EQ(display_name, "one.bin");
}

struct RangeCase {
    const char* from;
    const char* to;
    const char* message;
    bool fix_from;  // the focus comes back to From, else to To
};

class SaveRangeTest : public SaveSetupTest, public ::testing::WithParamInterface<RangeCase> {};

// The seeds 0x10 and 0x20 match none of the expected ends. After the box is closed, the test types
// into whatever has the focus, so a wrong focus would mend the wrong field and the stored range
// would differ.
TEST_P(SaveRangeTest, RefusedRangeKeepsTheDialogAndFocusesTheField) {
    const RangeCase c = GetParam();
    save_from = 0x10;
    save_to = 0x20;
    fields(c.from, c.to);
    keys({key_alt('O')});
    box();
    keys({KEY_ENTER});
    // The focused field is emptied and takes a value that makes the range good.
    for (KeyCode k : clear()) keys({k});
    // For From, 0 makes the range 0 to 100; for To, FFFF makes it 100 to FFFF. Enter in the field
    // then acts as OK.
    type(c.fix_from ? "0" : "FFFF");
    keys({KEY_ENTER});
    look([] {});
    keys({KEY_ESC});
    EXPECT_EQ(run(save_setup_dialog), CommandResult::Nothing);
    EXPECT_TRUE(seen(c.message));
    EXPECT_EQ(save_from, c.fix_from ? 0u : hex_to_u32(c.from));
    EXPECT_EQ(save_to, c.fix_from ? hex_to_u32(c.to) : 0xFFFFu);
}

// In the second case 10000 is both out of range and above 100, and the range message is the one
// expected, so the limits count before the order of the two ends.
INSTANTIATE_TEST_SUITE_P(Ranges, SaveRangeTest,
                         ::testing::Values(RangeCase{"8000", "100", "\"From:\" must be less than \"To:\".", true},
                                           RangeCase{"10000", "100", "Valid range: 0h - FFFFh.", true},
                                           RangeCase{"100", "10000", "Valid range: 0h - FFFFh.", false}));

// The long path is written to and remembered by last_path(), while file_path keeps old.bin. The
// remembered path holds only until file_path is changed, after which last_path() follows the
// setting again.
TEST_F(SaveSetupTest, PathLongerThanTheSettingIsSavedToAndKeptForTheNextSave) {
    const std::string deep = deep_directory(dir());
    set_path(file_path, path("old.bin"));
    fields("0", "F");
    keys({key_alt('O')});
    type(deep + "/out.bin");
    keys({KEY_ENTER});
    EXPECT_EQ(run(save_setup_dialog), CommandResult::Done);
    EXPECT_EQ(read_bytes(deep + "/out.bin"), std::vector<uint8_t>(image_.begin(), image_.begin() + 16));
    EXPECT_STREQ(file_path, path("old.bin").c_str());
    EXPECT_EQ(last_path(), deep + "/out.bin");
    // A setting changed since is where the next dialog starts.
    set_path(file_path, path("new.bin"));
    EXPECT_EQ(last_path(), path("new.bin"));
}

// The script reports success but writes nothing. The exit code alone must not count: a message is
// shown, the result is Nothing, and no temporary files stay behind.
TEST_F(SaveSetupTest, ConverterLeavingNothingIsNoSuccess) {
    ext_save_ready = 1;
    set_path(ext_save_program, write_script("conv", "exit 0\n"));
    file_format = FORMAT_EXTERNAL;
    keys({key_alt('O')});
    type("out.x");
    keys({KEY_ENTER});
    box();
    keys({KEY_ENTER});
    EXPECT_EQ(run(save_setup_dialog), CommandResult::Nothing);
    EXPECT_TRUE(seen("Converter produced no file."));
    EXPECT_FALSE(file_exists(path("out.x")));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(SaveSetupTest, ExternalSaveRunsTheConverter) {
    ext_save_ready = 1;
    // The script reads its first argument and writes its second, raising each byte by one and
    // turning FF into 00. The doubled backslashes leave single ones for tr to read as octal codes.
    set_path(ext_save_program, write_script("conv", "tr '\\000-\\377' '\\001-\\377\\000' < \"$1\" > \"$2\"\n"));
    file_format = FORMAT_EXTERNAL;
    fields("0", "FF");
    keys({key_alt('O')});
    type("out.x");
    keys({KEY_ENTER});
    EXPECT_EQ(run(save_setup_dialog), CommandResult::Done);
    std::vector<uint8_t> want(image_.begin(), image_.begin() + 0x100);
    // The cast wraps FF to 00, as the script does. Without a change to the bytes, a plain save
    // that skipped the converter could pass.
    for (auto& b : want) b = static_cast<uint8_t>(b + 1);
    EXPECT_EQ(read_bytes(path("out.x")), want);
    EXPECT_TRUE(leftovers().empty());
}

class NewSetupTest : public DialogTest {};

// fill ticks the box that asks for the memory to be filled; enter_in_field confirms with Enter in
// the value field instead of Alt+O.
struct NewCase {
    bool fill;
    bool enter_in_field;
};

class NewConfirmTest : public NewSetupTest, public ::testing::WithParamInterface<NewCase> {};

// The blank value is stored either way, but the memory changes from 0x11 to 0xA5 only with the box
// ticked. The result is Done in both cases.
TEST_P(NewConfirmTest, ValueIsStoredAndMemoryFilledOnlyWhenAsked) {
    const NewCase c = GetParam();
    poke_all(0x11);
    blank_fill = 0;
    blank_value = 0;
    keys({KEY_TAB, KEY_TAB});  // OK, Cancel, then the check box
    if (c.fill) keys({KEY_SPACE});
    keys({KEY_TAB, KEY_BACKSPACE});
    type("A5");
    keys({c.enter_in_field ? KEY_ENTER : key_alt('O')});
    EXPECT_EQ(run(new_setup_dialog), CommandResult::Done);
    EXPECT_EQ(blank_value, 0xA5);
    EXPECT_EQ(blank_fill, c.fill ? 1 : 0);
    EXPECT_EQ(memory(0, memory_kb * 1024u), std::vector<uint8_t>(memory_kb * 1024u, c.fill ? 0xA5 : 0x11));
}

INSTANTIATE_TEST_SUITE_P(Choices, NewConfirmTest,
                         ::testing::Values(NewCase{false, false}, NewCase{true, false}, NewCase{true, true}));

// Space would untick the box and the 7 would replace 0x22, so a cancel that stored either would be
// noticed. The second round starts from the same settings only because the first left them alone.
TEST_F(NewSetupTest, CancelChangesNothing) {
    poke_all(0x11);
    blank_fill = 1;
    blank_value = 0x22;
    for (KeyCode end : {KEY_ESC, key_alt('C')}) {
        keys({KEY_TAB, KEY_TAB, KEY_SPACE, KEY_TAB, KEY_BACKSPACE});
        type("7");
        keys({end});
        EXPECT_EQ(run(new_setup_dialog), CommandResult::Nothing);
        EXPECT_EQ(blank_fill, 1);
        EXPECT_EQ(blank_value, 0x22);
    }
    EXPECT_EQ(memory(0, 16), std::vector<uint8_t>(16, 0x11));
}

class ExternalSetupTest : public DialogTest {
protected:
    // The three settings get recognisable old texts, so a test can tell a field that was stored
    // from one that was kept.
    void SetUp() override {
        DialogTest::SetUp();
        set_path(ext_load_program, "/old/load");
        set_path(ext_save_program, "/old/save");
        set_path(ext_switch, "/O");
    }
    // Fills the three fields in Tab order, beginning at the first one. TEXT_FIELD Backspaces clear
    // an old text whatever its length, and the last Tab leaves the focus on the OK button.
    void enter_texts(const std::string& load, const std::string& save, const std::string& sw) {
        for (const std::string* text : {&load, &save, &sw}) {
            for (int i = 0; i < TEXT_FIELD; ++i) keys({KEY_BACKSPACE});
            type(*text);
            keys({KEY_TAB});
        }
    }
};

TEST_F(ExternalSetupTest, OkStoresTheTextsAndWhetherEachProgramIsReady) {
    const std::string ready = write_script("conv", "exit 0\n");
    const std::string plain = write_text("notes", "text\n");
    struct Case {
        std::string load, save;
        int16_t load_ready, save_ready;
    };
    // A file that merely exists is not ready: the plain text file gives 0, as do a missing path
    // and an empty one. The order also makes each flag go back from 1 to 0 in a later round.
    for (const Case& c : {Case{ready, plain, 1, 0}, Case{path("missing"), ready, 0, 1}, Case{"", "", 0, 0}}) {
        enter_texts(c.load, c.save, "-x");
        keys({KEY_ENTER});  // on the OK button after the last Tab
        run(external_setup_dialog);
        EXPECT_STREQ(ext_load_program, c.load.c_str());
        EXPECT_STREQ(ext_save_program, c.save.c_str());
        EXPECT_STREQ(ext_switch, "-x");
        EXPECT_EQ(ext_load_ready, c.load_ready) << c.load;
        EXPECT_EQ(ext_save_ready, c.save_ready) << c.save;
    }
}

// Only the first field is edited and no Tab is sent, so Enter has to store the dialog from inside
// a field, with the save program as it was.
TEST_F(ExternalSetupTest, EnterInAFieldIsOk) {
    for (int i = 0; i < TEXT_FIELD; ++i) keys({KEY_BACKSPACE});
    type("/new/load");
    keys({KEY_ENTER});
    run(external_setup_dialog);
    EXPECT_STREQ(ext_load_program, "/new/load");
    EXPECT_STREQ(ext_save_program, "/old/save");
}

// The ready flag is kept along with the texts: cancelling neither stores the typed names nor works
// the flag out again.
TEST_F(ExternalSetupTest, CancelKeepsEverySetting) {
    ext_load_ready = 1;
    for (KeyCode end : {KEY_ESC, key_alt('C')}) {
        enter_texts("a", "b", "c");
        keys({end});
        run(external_setup_dialog);
        EXPECT_STREQ(ext_load_program, "/old/load");
        EXPECT_STREQ(ext_save_program, "/old/save");
        EXPECT_STREQ(ext_switch, "/O");
        EXPECT_EQ(ext_load_ready, 1);
    }
}

}  // namespace
