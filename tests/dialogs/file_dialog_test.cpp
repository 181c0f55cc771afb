/*
 * Drives the file dialog with scripted keys and mouse presses over a small directory tree, and
 * checks the returned path, name and current directory as well as what stood on the screen. A test
 * sets path_, scripts its input and its looks in the order they are to happen, and then calls
 * dialog, which runs the whole script. Looks copy the lists off the screen while the dialog is
 * open, because they cannot be read once it has closed. Parameterised tests cover typed texts, the
 * overwrite question and the cutting of titles.
 */
#include "dialogs/file_dialog.h"

#include <sys/stat.h>

#include <filesystem>

#include "dialog_fixture.h"
#include "platform/system/path.h"

namespace {

// Holds the tree under work_, the path_ and name_ the dialog reads and fills in, and the copies
// that look_lists takes.
class FileDialogTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        work_ = path("work");
        std::filesystem::create_directories(work_ + "/sub");
        std::filesystem::create_directories(work_ + "/.git");
        // The hidden file and the one in sub match "*.hex" too, so a listing of work that shows
        // either is wrong.
        for (const char* name : {"prog.hex", "other.hex", "data.bin", "Makefile", ".hidden.hex", "sub/inner.hex"})
            write_text(std::string("work/") + name, "x");
        // A FIFO with a matching extension: a directory entry that is no regular file and must
        // stay out of the grid.
        ASSERT_EQ(mkfifo((work_ + "/pipe.hex").c_str(), 0600), 0);
        // Starts away from work, so a test that finds the program there knows the dialog moved it.
        // Tests with a relative path_ change to work themselves.
        ASSERT_EQ(chdir("/"), 0);
    }
    void TearDown() override {
        // The hook outlives a dialog, so it is cleared here to keep one test's hook out of the
        // next.
        file_dialog_help_set(nullptr);
        DialogTest::TearDown();
    }

    // Call this after scripting: run takes the number of items scripted so far as the base from
    // which the looks are timed.
    FileChoice dialog(FileMode mode) {
        return run([&] { return file_dialog(path_, mode, name_); });
    }
    // The lists and lines of the dialog at the next pause.
    void look_lists() {
        // Adds a pause to the script at this point; the members are filled when the dialog reaches
        // it, not when this returns.
        look([this] {
            files_ = grid_names();
            directories_ = directory_names();
            name_text_ = name_field();
            line_ = directory_line();
        });
    }

    std::string work_;
    std::string path_;
    std::string name_;
    std::vector<std::string> files_;
    std::vector<std::string> directories_;
    std::string name_text_;
    std::string line_;
};

using Names = std::vector<std::string>;

TEST_F(FileDialogTest, StartsInTheDirectoryOfThePathWithItsExtension) {
    path_ = work_ + "/prog.hex";
    // Scripted before any key, so it sees the dialog as it opened.
    look_lists();
    // The grid's current entry is the given file: Enter on the grid takes it.
    keys({key_alt('F'), KEY_ENTER});
    EXPECT_EQ(dialog(FILE_LOAD), FILE_CHOSEN);
    EXPECT_EQ(dir_current(), work_);
    EXPECT_EQ(files_, (Names{"other.hex", "prog.hex"}));
    EXPECT_EQ(name_text_, "prog.hex");
    EXPECT_EQ(line_, work_);
    EXPECT_EQ(path_, work_ + "/prog.hex");
    EXPECT_EQ(name_, "prog.hex");
}

TEST_F(FileDialogTest, EveryFileForStarDotStarButNoHiddenOrSpecialOnes) {
    ASSERT_EQ(chdir(work_.c_str()), 0);
    path_ = "*.*";
    look_lists();
    keys({KEY_ESC});
    EXPECT_EQ(dialog(FILE_LOAD), FILE_CANCELLED);
    EXPECT_EQ(name_text_, "*.*");
    // "*.*" also takes Makefile, which has no dot. Capitals sort before small letters because the
    // order is by bytes.
    EXPECT_EQ(files_, (Names{"Makefile", "data.bin", "other.hex", "prog.hex"}));
    EXPECT_EQ(directories_, (Names{"..", "sub"}));
}

TEST_F(FileDialogTest, FreeSpaceInDecimalBytes) {
    path_ = work_ + "/*.*";
    std::string free, line;
    look([&] {
        // free_line trims its text, so the untrimmed row is read as well to check the alignment.
        free = free_line();
        line = screen_text(FILE_X + 1, FILE_Y + 19, 53);
    });
    keys({KEY_ESC});
    dialog(FILE_LOAD);
    const std::string tail = " bytes free";
    // Stops the test on too short a text, for which the unsigned subtraction below would wrap
    // round.
    ASSERT_GT(free.size(), tail.size());
    EXPECT_EQ(free.substr(free.size() - tail.size()), tail);
    const std::string digits = free.substr(0, free.size() - tail.size());
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << free;
    // Right-aligned, ending one column before the edge of its line.
    EXPECT_EQ(line.substr(51), "e ");
}

// For an accepted text, name_field is the name chosen and listed is not looked at; otherwise
// name_field is what the field shows after the text was applied as a pattern.
struct TypedCase {
    const char* typed;
    bool accepted;
    Names listed;  // the grid after the text was applied
    const char* name_field;
};

// GoogleTest finds this by its name and the argument type, and prints the case with it when a test
// fails.
void PrintTo(const TypedCase& c, std::ostream* os) {
    *os << "typed \"" << c.typed << "\"" << (c.accepted ? ", accepted" : "");
}

class FileDialogTypedTest : public FileDialogTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(FileDialogTypedTest, PatternsListAndNamesAccept) {
    const TypedCase c = GetParam();
    path_ = work_ + "/*.*";
    type(c.typed);
    keys({KEY_ENTER});
    // A pattern lists its files and leaves the dialog open, so it needs a look and Esc to end. A
    // file name closes the dialog at Enter.
    if (!c.accepted) {
        look_lists();
        keys({KEY_ESC});
    }
    EXPECT_EQ(dialog(FILE_LOAD), c.accepted ? FILE_CHOSEN : FILE_CANCELLED);
    if (c.accepted) {
        EXPECT_EQ(path_, work_ + "/" + c.name_field);
        EXPECT_EQ(name_, c.name_field);
    } else {
        EXPECT_EQ(files_, c.listed);
        EXPECT_EQ(name_text_, c.name_field);
    }
}

// A pattern without an extension gets ".*" added: "prog*" becomes "prog*.*" and "*e" becomes
// "*e.*", which still finds Makefile although that has no dot.
INSTANTIATE_TEST_SUITE_P(
    Texts, FileDialogTypedTest,
    ::testing::Values(TypedCase{"*.bin", false, {"data.bin"}, "*.bin"},
                      TypedCase{"prog*", false, {"prog.hex"}, "prog*.*"},
                      TypedCase{"?a*.*", false, {"Makefile", "data.bin"}, "?a*.*"},
                      TypedCase{"*e", false, {"Makefile"}, "*e.*"},
                      // Only '*' and '?' make a pattern: a name without an extension is a file's.
                      TypedCase{"prog", true, {}, "prog"},
                      TypedCase{"Makefile", true, {}, "Makefile"},
                      TypedCase{"prog.hex", true, {}, "prog.hex"},
                      // Names keep their case; a name that does not exist is still a choice when loading.
                      TypedCase{"PROG.HEX", true, {}, "PROG.HEX"}));

TEST_F(FileDialogTest, TypedDirectoryIsEntered) {
    // Absolute and relative, with and without the final slash. A plain "sub" is entered because a
    // directory of that name exists, where "prog" in the typed cases counts as a file's name.
    for (const std::string& typed : {work_ + "/sub/", work_ + "/sub", std::string("sub/"), std::string("sub")}) {
        // The round before left the program in work/sub, where the relative texts would not lead
        // to it.
        ASSERT_EQ(chdir(work_.c_str()), 0);
        path_ = "*.hex";
        type(typed);
        keys({KEY_ENTER});
        look_lists();
        keys({KEY_ESC});
        EXPECT_EQ(dialog(FILE_LOAD), FILE_CANCELLED) << typed;
        EXPECT_EQ(dir_current(), work_ + "/sub") << typed;
        EXPECT_EQ(files_, (Names{"inner.hex"})) << typed;
        // Entering a typed directory drops the "*.hex" the dialog began with in favour of "*.*".
        EXPECT_EQ(name_text_, "*.*") << typed;
    }
}

TEST_F(FileDialogTest, MissingTypedDirectoryIsRefused) {
    path_ = work_ + "/*.*";
    type("nowhere/prog.hex");
    keys({KEY_ENTER});
    // Keeps the message up long enough for its rows to be recorded, which seen relies on; the
    // Enter after it answers the message.
    box();
    keys({KEY_ENTER});
    look_lists();
    keys({KEY_ESC});
    EXPECT_EQ(dialog(FILE_LOAD), FILE_CANCELLED);
    EXPECT_TRUE(seen("Invalid directory."));
    EXPECT_EQ(dir_current(), work_);
    // The refused text stays in the field, so it can be corrected.
    EXPECT_EQ(name_text_, "nowhere/prog.hex");
}

TEST_F(FileDialogTest, ParentFromTheDirectoryListKeepsTheNamePattern) {
    path_ = work_ + "/sub/inner.hex";
    // ".." is the first entry of the Directory list.
    keys({key_alt('R'), KEY_ENTER});
    look_lists();
    keys({KEY_ESC});
    EXPECT_EQ(dialog(FILE_LOAD), FILE_CANCELLED);
    EXPECT_EQ(dir_current(), work_);
    EXPECT_EQ(name_text_, "inner.hex");
    // The kept name still filters the grid, and work itself has no inner.hex. The directory list
    // is not filtered by it.
    EXPECT_EQ(files_, Names{});
    EXPECT_EQ(directories_, (Names{"..", "sub"}));
}

TEST_F(FileDialogTest, ADoubleClickEntersADirectoryAndChoosesAFile) {
    path_ = work_ + "/*.hex";
    double_click(FILE_X + 41, FILE_Y + 14);  // "sub", below ".." in the Directory list
    look_lists();
    click(FILE_X + 5, FILE_Y + 6);  // a single click on "inner.hex" only selects it
    // Lets the double-click time run out, so that the next press starts a new double click instead
    // of completing one with the single click.
    pause(DOUBLE_CLICK_MS + 1);
    double_click(FILE_X + 5, FILE_Y + 6);
    EXPECT_EQ(dialog(FILE_LOAD), 0);
    EXPECT_EQ(keys_left(), 1u) << "only the second press's release is left";
    EXPECT_EQ(files_, Names{"inner.hex"});
    EXPECT_EQ(dir_current(), work_ + "/sub");
    EXPECT_EQ(name_, "inner.hex");
    EXPECT_EQ(path_, work_ + "/sub/inner.hex");
}

TEST_F(FileDialogTest, CancelLeavesTheProgramInTheDirectoryChosen) {
    path_ = work_ + "/*.*";
    keys({key_alt('R'), KEY_DOWN, KEY_ENTER, KEY_ESC});
    EXPECT_EQ(dialog(FILE_LOAD), FILE_CANCELLED);
    EXPECT_EQ(dir_current(), work_ + "/sub");
    // Cancelling leaves the caller's path as it was, although the current directory has changed.
    EXPECT_EQ(path_, work_ + "/*.*");
}

TEST_F(FileDialogTest, DirectoryThatCannotBeEnteredIsNamed) {
    std::filesystem::create_directories(work_ + "/gone");
    path_ = work_ + "/*.*";
    // The listing still holds it when it goes; ".." comes first, then "gone".
    look([this] { std::filesystem::remove(work_ + "/gone"); });
    keys({key_alt('R'), KEY_DOWN, KEY_ENTER});
    box();
    keys({KEY_ENTER, KEY_ESC});
    EXPECT_EQ(dialog(FILE_LOAD), FILE_CANCELLED);
    EXPECT_TRUE(seen("Invalid directory:"));
    EXPECT_TRUE(seen(" gone "));
    EXPECT_EQ(dir_current(), work_);
}

TEST_F(FileDialogTest, PlaceFromTheDriveList) {
    // Opening the dialog on this path moves the program from "/" to work, so ending in "/" shows
    // that the Drive list took it back.
    path_ = work_ + "/*.*";
    // "/" is the first place.
    keys({key_alt('D'), KEY_HOME, KEY_ENTER, KEY_ESC});
    EXPECT_EQ(dialog(FILE_LOAD), FILE_CANCELLED);
    EXPECT_EQ(dir_current(), "/");
}

TEST_F(FileDialogTest, UnusablePathLeavesTheListsEmpty) {
    path_ = work_ + "/gone/x.hex";
    look_lists();
    // The focus is on the Drive list: Enter there on "/" moves.
    keys({KEY_HOME, KEY_ENTER, KEY_ESC});
    EXPECT_EQ(dialog(FILE_LOAD), FILE_CANCELLED);
    EXPECT_EQ(files_, Names{});
    // directory_names leaves out the "- None -" entry, so a list showing just that counts as
    // empty.
    EXPECT_EQ(directories_, Names{});
    EXPECT_EQ(name_text_, "x.hex");
    EXPECT_EQ(dir_current(), "/");
}

TEST_F(FileDialogTest, LongNameIsShownCutAndChosenWhole) {
    const std::string long_name = "firmware_image_for_the_target_board_v1.2.3.hex";
    write_text("work/" + long_name, "x");
    path_ = work_ + "/*.hex";
    look_lists();
    keys({key_alt('F'), KEY_ENTER});
    EXPECT_EQ(dialog(FILE_LOAD), FILE_CHOSEN);
    // A grid cell is 15 wide: 14 characters of the name and the cut mark, which screen_text gives
    // as its code page 437 byte.
    EXPECT_EQ(files_, (Names{long_name.substr(0, 14) + "\xAF", "other.hex", "prog.hex"}));
    EXPECT_EQ(name_, long_name);
    EXPECT_EQ(path_, work_ + "/" + long_name);
}

// Names are shown as the user's locale (UTF-8) has them: by the cells they
// take, cut at a character, with a placeholder for bytes that are no UTF-8.
TEST_F(FileDialogTest, Utf8NamesAreShownAsTheyAreAndChosenWhole) {
    // Twelve characters in 16 bytes, so a width counted in bytes would cut it at 15 cells although
    // it fits with three to spare.
    const std::string accented = "pr\xC3\xB8ve_\xC3\xBC\xE2\x82\xAC.hex";
    const std::string wide = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE5\x90\x8D\xE5\x89\x8D\xE3\x81\xA7\xE3\x81\x99.hex";
    // The byte FF occurs nowhere in valid UTF-8, so this name needs the placeholder.
    const std::string invalid = "raw\xFF.hex";
    const std::string sub = "\xE7\x9B\xAE\xE5\xBD\x95";
    for (const std::string& name : {accented, wide, invalid}) write_text("work/" + name, "x");
    std::filesystem::create_directories(work_ + "/" + sub);
    path_ = work_ + "/*.hex";
    std::vector<std::string> cells;
    std::string directories;  // "..", "sub", then this one
    look([&] {
        for (int row = 0; row < 5; ++row) cells.push_back(screen_utf8(FILE_X + 4, FILE_Y + 6 + row, 15));
        // The third row of the Directory list, which starts at FILE_Y + 13.
        directories = screen_utf8(FILE_X + 40, FILE_Y + 15, 11);
    });
    // The grid is sorted by bytes: "other", "prog", "pr\xC3...", "raw", then the wide one.
    keys({key_alt('F'), KEY_DOWN, KEY_DOWN, KEY_ENTER});
    EXPECT_EQ(dialog(FILE_LOAD), 0);
    ASSERT_EQ(cells.size(), 5u);
    EXPECT_EQ(cells[2], "pr\u00F8ve_\u00FC\u20AC.hex   ");
    EXPECT_EQ(cells[3], "raw\uFFFD.hex       ");
    // Seven wide characters fill 14 cells; the mark takes the 15th.
    EXPECT_EQ(cells[4], "\u65E5\u672C\u8A9E\u306E\u540D\u524D\u3067\u00BB");
    EXPECT_EQ(directories, "\u76EE\u5F55       ");
    EXPECT_EQ(name_, accented);
    EXPECT_EQ(path_, work_ + "/" + accented);
}

TEST_F(FileDialogTest, NameFieldTakesLongNames) {
    // 204 characters, far more than the 33 cells of the field that name_field reads, so the text
    // has to scroll in it.
    const std::string long_name = std::string(200, 'n') + ".bin";
    path_ = work_ + "/*.*";
    type(long_name);
    keys({KEY_ENTER});
    EXPECT_EQ(dialog(FILE_SAVE), FILE_CHOSEN);
    EXPECT_EQ(name_, long_name);
}

// Loading asks nothing, so its cases carry 0 as the answer and it is not sent.
struct OverwriteCase {
    FileMode mode;
    bool from_grid;
    KeyCode answer;  // to the question, when it is asked
    bool chosen;
};

void PrintTo(const OverwriteCase& c, std::ostream* os) {
    *os << "mode " << c.mode << (c.from_grid ? ", from the grid" : ", typed") << ", answer key " << std::hex << c.answer
        << "h" << std::dec << (c.chosen ? ", chosen" : "");
}

class FileDialogOverwriteTest : public FileDialogTest, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(FileDialogOverwriteTest, SaveAsksBeforeAnExistingFile) {
    const OverwriteCase c = GetParam();
    const bool asks = c.mode == FILE_SAVE;
    path_ = work_ + "/prog.hex";
    // From the grid or from the name field, the same file must lead to the same question.
    if (c.from_grid) {
        keys({key_alt('F'), KEY_ENTER});
    } else {
        keys({KEY_ENTER});
    }
    if (asks) {
        box();
        keys({c.answer});
    }
    // Refusing to overwrite goes back to the open dialog with the name still in its field; it
    // takes another Esc to leave.
    if (!c.chosen) {
        look_lists();
        keys({KEY_ESC});
    }
    EXPECT_EQ(dialog(c.mode), c.chosen ? FILE_CHOSEN : FILE_CANCELLED);
    EXPECT_EQ(seen("Overwrite existing file:"), asks);
    if (c.chosen) {
        EXPECT_EQ(path_, work_ + "/prog.hex");
    } else {
        EXPECT_EQ(name_text_, "prog.hex");
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, FileDialogOverwriteTest,
                         ::testing::Values(OverwriteCase{FILE_LOAD, true, 0, true},
                                           OverwriteCase{FILE_LOAD, false, 0, true},
                                           OverwriteCase{FILE_SAVE, true, KEY_ENTER, true},  // OK
                                           OverwriteCase{FILE_SAVE, false, KEY_ENTER, true},
                                           OverwriteCase{FILE_SAVE, true, KEY_ESC, false},
                                           OverwriteCase{FILE_SAVE, false, key_alt('C'), false}));

TEST_F(FileDialogTest, NewNameIsSavedWithoutAQuestion) {
    path_ = work_ + "/prog.hex";
    type("fresh.hex");
    keys({KEY_ENTER});
    EXPECT_EQ(dialog(FILE_SAVE), FILE_CHOSEN);
    EXPECT_FALSE(seen("Overwrite existing file:"));
    EXPECT_EQ(path_, work_ + "/fresh.hex");
}

TEST_F(FileDialogTest, NameWithoutExtensionIsSaved) {
    path_ = work_ + "/prog.hex";
    type("firmware");
    keys({KEY_ENTER});
    EXPECT_EQ(dialog(FILE_SAVE), 0);
    EXPECT_FALSE(seen("Overwrite existing file:"));
    // The name is taken as typed: neither the ".hex" of the starting path nor any other extension
    // is added.
    EXPECT_EQ(path_, work_ + "/firmware");
    EXPECT_EQ(name_, "firmware");
}

TEST_F(FileDialogTest, ExistingNameWithoutExtensionAsksBeforeSaving) {
    path_ = work_ + "/prog.hex";
    type("Makefile");
    keys({KEY_ENTER});
    box();
    keys({KEY_ENTER});
    EXPECT_EQ(dialog(FILE_SAVE), 0);
    EXPECT_TRUE(seen("Overwrite existing file:"));
    EXPECT_EQ(path_, work_ + "/Makefile");
}

TEST_F(FileDialogTest, NameWithoutExtensionStaysANameAfterAMove) {
    write_text("work/sub/firmware", "x");
    // Tells a name from a pattern: if the move turned "firmware" into "firmware.*", the grid would
    // list this file too.
    write_text("work/sub/firmware.bin", "x");
    path_ = work_ + "/prog.hex";
    type("firmware");
    // "sub" is the second entry of the Directory list.
    keys({key_alt('R'), KEY_DOWN, KEY_ENTER});
    look_lists();
    // Back to the name field to accept the text typed before the move. It now means the file in
    // sub, which exists, so the question comes up.
    keys({key_alt('N'), KEY_ENTER});
    box();
    keys({KEY_ENTER});
    EXPECT_EQ(dialog(FILE_SAVE), 0);
    EXPECT_EQ(name_text_, "firmware");
    EXPECT_EQ(files_, Names{"firmware"});
    EXPECT_EQ(path_, work_ + "/sub/firmware");
}

// Outside the test because KeyHook is a plain function pointer, and a lambda that captures cannot
// become one.
int help_keys = 0;

TEST_F(FileDialogTest, F1ReachesTheHelpHook) {
    help_keys = 0;
    file_dialog_help_set([](Window*, int16_t ascii, int16_t scan) {
        // F1 gives no character, so ascii is 0 and the scan code 3B hex identifies it.
        if (ascii == 0 && scan == 0x3B) ++help_keys;
    });
    path_ = work_ + "/*.*";
    keys({key_f(1), KEY_ESC});
    EXPECT_EQ(dialog(FILE_LOAD), FILE_CANCELLED);
    EXPECT_EQ(help_keys, 1);
}

// width counts screen cells and includes the blank on either side of the name.
struct TitleCase {
    const char* name;
    size_t width;
    const char* title;
};

void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name << " in " << c.width << " columns"; }

class FileTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(FileTitleTest, NameBetweenBlanksCutToFit) {
    EXPECT_EQ(file_title(GetParam().name, GetParam().width), GetParam().title);
}

// In 12 cells the blanks leave 10: "abcdefghij" just fits, while "abcdefghijk" keeps 7 letters and
// the dots. In the last case 8 cells less the dots leave 5, room for two wide characters but not a
// third, so the title ends up 9 cells wide instead of 10.
INSTANTIATE_TEST_SUITE_P(
    Names, FileTitleTest,
    ::testing::Values(TitleCase{"prog.hex", 31, " prog.hex "}, TitleCase{"abcdefghij", 12, " abcdefghij "},
                      TitleCase{"abcdefghijk", 12, " abcdefg... "},
                      TitleCase{"firmware_image_for_the_target_board.hex", 31, " firmware_image_for_the_tar... "},
                      // Cells, not bytes, and never half a character.
                      TitleCase{"pr\xC3\xB8ve_\xC3\xBC\xE2\x82\xAC.hex", 14, " pr\xC3\xB8ve_\xC3\xBC\xE2\x82\xAC.hex "},
                      TitleCase{"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.bin", 12, " \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.bin "},
                      TitleCase{"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.bin", 11, " \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E... "},
                      TitleCase{"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.bin", 10, " \xE6\x97\xA5\xE6\x9C\xAC... "}));

}  // namespace
