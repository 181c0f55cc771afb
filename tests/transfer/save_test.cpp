/*
 * Runs save_range end to end and compares the bytes on disk, the SaveResult and the console text
 * with a known memory image. The fixture fills memory from image_, and the tests put the range,
 * format and swap choice into global settings, which save_request_from_settings turns into a
 * request. Expected files are then built from image_ alone, so they owe nothing to the code under
 * test. Tests of failing saves mostly put an earlier file at the target first and check that it is
 * still there afterwards, with leftovers() empty.
 */
#include "transfer/save.h"

#include <cstdio>
#include <sstream>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "engine_fixture.h"
#include "platform/system/file.h"
#include "platform/system/path.h"
#include "platform/system/signals.h"
#include "transfer/hex_write.h"
#include "transfer/load.h"

namespace {

class SaveTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The image is poked at address 0, so an index into image_ is also a memory address. A
        // test that changes the memory size must rebuild both, as FullDiskKeepsThePreviousFile
        // does.
        image_ = random_bytes(memory_kb * 1024u, 7);
        poke(0, image_);
        target_ = path("out.bin");
        set_target(target_);
    }
    // snprintf stops at the size of file_path, so a longer name would arrive cut short. The long
    // path test therefore hands its path to save_request_from_settings directly.
    void set_target(const std::string& p) { std::snprintf(file_path, sizeof file_path, "%s", p.c_str()); }
    // Both ends are inclusive: save(0, 0x3F) writes 40h bytes. The range travels through the
    // globals save_from and save_to, which keep their values after the call.
    SaveResult save(uint32_t from, uint32_t to) {
        save_from = from;
        save_to = to;
        return save_range(save_request_from_settings(file_path));
    }
    // The text is assigned to out, not appended, so one string can serve several calls in a row
    // and be compared whole each time.
    SaveResult save_console(uint32_t from, uint32_t to, std::string& out) {
        SaveResult result = SaveResult::NotSaved;
        out = console([&] { result = save(from, to); });
        return result;
    }
    // The +1 makes the end inclusive, as in save(): image(0x10, 0x1F) gives 16 bytes. The end must
    // lie inside image_, since nothing is checked here.
    std::vector<uint8_t> image(uint32_t from, uint32_t to) const {
        return std::vector<uint8_t>(image_.begin() + from, image_.begin() + to + 1);
    }
    // Data byte counts of the data records of a record file.
    static std::vector<int> record_lengths(const std::string& text, char data_type) {
        std::vector<int> lengths;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            // An Intel record is a colon, two digits of count, four of address and two of type, so
            // the type stands at index 7. getline leaves the carriage return at the end of the
            // line, where it does not disturb these fields.
            if (data_type == '0' && line.size() > 9 && line[0] == ':' && line.substr(7, 2) == "00")
                lengths.push_back(std::stoi(line.substr(1, 2), nullptr, 16));
            // A Motorola count also covers the address and the checksum. With the two address
            // bytes of an S1 record that makes three extra: a count of 23h is 35, less 3 gives 32
            // data bytes.
            if (data_type != '0' && line.size() > 4 && line[0] == 'S' && line[1] == data_type)
                lengths.push_back(std::stoi(line.substr(2, 2), nullptr, 16) - 3);
        }
        return lengths;
    }

    std::vector<uint8_t> image_;
    std::string target_;
};

TEST_F(SaveTest, PathLongerThanTheSettingsFieldIsSavedTo) {
    // The path grows by whole directories of 28 characters, so the path becomes long while each
    // single name stays short.
    std::string dir = path("deep");
    while (dir.size() < 200) dir += "/a-directory-with-a-long-name";
    ASSERT_TRUE(dir_create(dir));
    const std::string target = dir + "/out.bin";
    // The range is set by hand because save() would take the name from file_path, which still
    // holds the target from SetUp.
    save_from = 0x10;
    save_to = 0x1F;
    ASSERT_EQ(save_range(save_request_from_settings(target)), SaveResult::Saved);
    EXPECT_EQ(read_bytes(target), image(0x10, 0x1F));
    EXPECT_FALSE(file_exists(target_)) << "not into the file file_path names";
}

TEST_F(SaveTest, BinaryRangesAcrossPages) {
    // The ranges are 8000h bytes starting 16 bytes into a page, the whole memory, a single byte,
    // and two bytes on either side of the 4000h boundary.
    for (auto [from, to] :
         {std::pair<uint32_t, uint32_t>{0x10, 0x800F}, {0, 0xFFFF}, {0x1234, 0x1234}, {0x3FFF, 0x4000}}) {
        ASSERT_EQ(save(from, to), SaveResult::Saved) << from;
        EXPECT_EQ(read_bytes(target_), image(from, to)) << from;
    }
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(SaveTest, IntelBlocksFollowThePages) {
    file_format = FORMAT_INTEL;
    ASSERT_EQ(save(0x10, 0x800F), SaveResult::Saved);
    const std::string text = read_text(target_);
    // Records hold 32 bytes but do not run across a 4000h boundary. From 10h to 3FFFh there are
    // 16368 bytes, 511 records of 32 and one of 16; the next page gives 512 full records; 8000h to
    // 800Fh gives a last one of 16.
    std::vector<int> want(511, 32);
    want.push_back(16);
    want.insert(want.end(), 512, 32);
    want.push_back(16);
    EXPECT_EQ(record_lengths(text, '0'), want);
    // Read as count 20h, address 0010h and type 00: the first record carries the address of the
    // range's start, not 0.
    EXPECT_EQ(text.substr(0, 9), ":20001000");
    EXPECT_EQ(text.substr(text.size() - 13), ":00000001FF\r\n");
}

TEST_F(SaveTest, MotorolaHasHeaderRecordsAndEnd) {
    file_format = FORMAT_MOTOROLA;
    ASSERT_EQ(save(0x10, 0x800F), SaveResult::Saved);
    const std::string text = read_text(target_);
    // rfind with position 0 can match only at the start, so this is a "begins with" test. The
    // checksum is the complement of the sum of count and address bytes: 03h + 00h + 00h gives FCh.
    EXPECT_EQ(text.rfind("S0030000FC\r\n", 0), 0u);
    // The same split at the page boundaries as in the Intel test, counted here over the S1
    // records.
    std::vector<int> want(511, 32);
    want.push_back(16);
    want.insert(want.end(), 512, 32);
    want.push_back(16);
    EXPECT_EQ(record_lengths(text, '1'), want);
    EXPECT_EQ(text.substr(text.size() - 12), "S9030000FC\r\n");
}

TEST_F(SaveTest, SwapPairsFromTheRangesFirstByteAcrossBlocks) {
    swap_bytes = 1;
    // The range starts at an odd address and has 7FFFh bytes, an odd number. Pairing by even
    // addresses, or anew in each page, would give other bytes than those wanted here.
    ASSERT_EQ(save(1, 0x7FFF), SaveResult::Saved);
    std::vector<uint8_t> want = image(1, 0x7FFF);
    // The bound i + 1 < size leaves a lone last byte where it is.
    for (size_t i = 0; i + 1 < want.size(); i += 2) std::swap(want[i], want[i + 1]);
    const auto got = read_bytes(target_);
    EXPECT_EQ(got, want);
    // Index 3FFEh of the file belongs to address 3FFFh, as the range starts at 1. Its partner is
    // the first byte of the next page, so the swap has to reach across the two blocks.
    EXPECT_EQ(got[0x3FFE], image_[0x4000]) << "3FFFh pairs with 4000h";
    EXPECT_EQ(got[0x7FFE], image_[0x7FFF]) << "the last byte has no partner";
}

// What a swapped save wrote comes back as it was when loaded with swap at its address.
TEST_F(SaveTest, SwappedSaveLoadsBackWithSwapToTheSameMemory) {
    swap_bytes = 1;
    file_format = FORMAT_BINARY;
    // The three ranges start at odd addresses and cross 4000h in the middle of a pair. The first
    // has an odd number of bytes, the other two an even number.
    for (auto [from, to] : {std::pair<uint32_t, uint32_t>{1, 0x7FFF}, {0x3FFF, 0xC000}, {0x2001, 0x6002}}) {
        SCOPED_TRACE(from);
        // The round before left EEh everywhere outside its own range, so the image has to be put
        // back before the next save.
        poke(0, image_);
        ASSERT_EQ(save(from, to), SaveResult::Saved);
        // Wiping the memory makes sure that the bytes compared below come from the load and are
        // not still there from before the save.
        poke_all(0xEE);
        LoadRequest request = load_request_from_settings(target_);
        // A binary file carries no addresses, so the load must be told where the range began.
        request.start = from;
        ASSERT_EQ(load_file(request), LoadResult::Loaded);
        EXPECT_EQ(memory(from, to - from + 1), image(from, to));
    }
}

TEST_F(SaveTest, EscapeLeavesThePreviousFileAndNoOutput) {
    write_text("out.bin", "previous");
    // Escape is queued before the save starts, so it is already waiting when the save looks for
    // keys.
    keys({KEY_ESC});
    EXPECT_EQ(save(0, 0xFFFF), SaveResult::NotSaved);
    EXPECT_EQ(read_text(target_), "previous");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(SaveTest, EscapeWithoutAPreviousFileLeavesNone) {
    keys({KEY_ESC});
    EXPECT_EQ(save(0, 0xFFFF), SaveResult::NotSaved);
    // Without an earlier file, a cancelled save must not leave even an empty or partial one under
    // the target's name.
    EXPECT_FALSE(std::filesystem::exists(target_));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(SaveTest, VerifyErrorReportsThePageAndKeepsThePreviousFile) {
    write_text("out.bin", "previous");
    // Memory that does not answer reads differently each time.
    slot_config[0] = SLOT_OFF;
    settings_to_bench();
    units_configure(SLOTS_AS_DETECTED);
    std::string out;
    // The range begins in memory that does not answer, so the error is expected at its very first
    // address, 8000h.
    EXPECT_EQ(save_console(0x8000, 0xFFFF, out), SaveResult::NotSaved);
    // Equal positions mean that the first error reported is the one at 8000h. Both searches also
    // agree when neither finds anything, so the next line is needed to show that the message is
    // there.
    EXPECT_EQ(out.find(" Save error at 8000h."), out.find(" Save error")) << out;
    EXPECT_NE(out.find(" Save error at 8000h."), std::string::npos) << out;
    EXPECT_EQ(read_text(target_), "previous");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(SaveTest, SuccessReplacesThePreviousFile) {
    // The setting made by verify_flag_set must not change the result. The old file is written
    // again in each round, so both rounds replace something.
    for (bool flush : {false, true}) {
        verify_flag_set(flush);
        write_text("out.bin", "previous");
        ASSERT_EQ(save(0, 0x3F), SaveResult::Saved);
        EXPECT_EQ(read_bytes(target_), image(0, 0x3F));
    }
    EXPECT_TRUE(leftovers().empty());
}

// The output goes out in large pieces and the rest at the end: a disk that
// fills at the first piece, at a later one or only with the last bytes fails
// the save and keeps the previous file.
TEST_F(SaveTest, FullDiskKeepsThePreviousFile) {
    // With 1024 KB the binary output is 1048576 bytes, enough to go out in several pieces. The
    // image must be rebuilt for the new size before it is poked.
    use_memory(1024);
    image_ = random_bytes(memory_kb * 1024u, 8);
    poke(0, image_);
    for (uint16_t format : {FORMAT_BINARY, FORMAT_INTEL, FORMAT_MOTOROLA}) {
        SCOPED_TRACE(format);
        file_format = format;
        // A save without a limit comes first: it gives the full size for this format, from which
        // the limits below are taken.
        ASSERT_EQ(save(0, 0xFFFFF), SaveResult::Saved);
        const uint64_t whole = file_size(target_);
        ASSERT_GE(whole, 4 * OutputStream::PIECE_BYTES);
        // For the binary format these are 100000, 748576 and 1048575 bytes. The last is a single
        // byte short, so only the final write can fail.
        for (uint64_t limit : {uint64_t{100000}, whole - 300000, whole - 1}) {
            SCOPED_TRACE(limit);
            write_text("out.bin", "previous");
            SaveResult result;
            std::string out;
            {
                // The limit object lives in a block of its own, so that it is gone before the
                // results are checked and the next round writes its files. result and out are
                // declared outside to outlive it.
                const FileSizeLimit full(limit);
                result = save_console(0, 0xFFFFF, out);
            }
            EXPECT_EQ(result, SaveResult::NotSaved);
            // The message is searched for and not compared whole, because progress text may come
            // before it.
            EXPECT_NE(out.find("talox: Unable to write:\ntalox: " + target_ + ": File too large\n"), std::string::npos) << out;
            EXPECT_EQ(read_text(target_), "previous");
            EXPECT_TRUE(leftovers().empty());
        }
    }
}

TEST_F(SaveTest, ReplacedFileKeepsItsPermissionsAndANewOneGetsTheUsual) {
    write_text("out.bin", "previous");
    // 0640 differs from the 0644 that a new file gets below, so the check can tell kept
    // permissions from default ones.
    ASSERT_EQ(chmod(target_.c_str(), 0640), 0);
    ASSERT_EQ(save(0, 0x3F), SaveResult::Saved);
    struct stat st {};
    ASSERT_EQ(stat(target_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // The umask belongs to the whole process, so it is fixed for one save and put back at once.
    // With 022 the usual 0666 becomes 0644.
    const mode_t mask = umask(022);
    set_target(path("new.bin"));
    ASSERT_EQ(save(0, 0x3F), SaveResult::Saved);
    umask(mask);
    ASSERT_EQ(stat(path("new.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(SaveTest, SavingThroughALinkReplacesTheFileItNames) {
    write_text("real.bin", "previous");
    // The link's text is relative and is resolved from the directory of the link, not from the
    // current directory of the test.
    ASSERT_EQ(symlink("real.bin", target_.c_str()), 0);
    ASSERT_EQ(save(0, 0x3F), SaveResult::Saved);
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and report a regular file even if the
    // link were intact.
    ASSERT_EQ(lstat(target_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_bytes(path("real.bin")), image(0, 0x3F));
}

// As root, a user's file (here nobody's) stays the user's; its other names
// get the new bytes too, with the converter as without.
TEST_F(SaveTest, ReplacedFileKeepsItsOwnerAndHardLinks) {
    // Only root can give files away, so as root the file goes to id 65534. Otherwise the chown
    // below names the present owner and changes nothing.
    const bool root = geteuid() == 0;
    const uid_t user = root ? 65534 : geteuid();
    const gid_t group = root ? 65534 : getegid();
    // With a switch set, the converter gets the switch, the input and the output in this order.
    // The script is a plain copy, so both formats must end in the same bytes.
    const std::string conv = write_script("conv", "cat \"$2\" > \"$3\"\n");
    std::snprintf(ext_save_program, sizeof ext_save_program, "%s", conv.c_str());
    std::snprintf(ext_switch, sizeof ext_switch, "%s", "/O");
    for (uint16_t format : {FORMAT_BINARY, FORMAT_EXTERNAL}) {
        for (bool linked : {false, true}) {
            SCOPED_TRACE(std::to_string(format) + (linked ? " linked" : ""));
            file_format = format;
            write_text("out.bin", "previous");
            // The second name left by an earlier round would make link() fail and raise the link
            // count in the unlinked case.
            std::filesystem::remove(path("other.bin"));
            if (linked) {
                ASSERT_EQ(link(target_.c_str(), path("other.bin").c_str()), 0);
            }
            ASSERT_EQ(chown(target_.c_str(), user, group), 0);
            ASSERT_EQ(chmod(target_.c_str(), 0600), 0);
            ASSERT_EQ(save(0, 0x3F), SaveResult::Saved);
            struct stat st {};
            ASSERT_EQ(stat(target_.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, user);
            EXPECT_EQ(st.st_gid, group);
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            // Two names and the new bytes under both mean that the existing file was written to.
            // Renaming a fresh file over the target would leave other.bin with the old content.
            EXPECT_EQ(st.st_nlink, linked ? 2u : 1u);
            EXPECT_EQ(read_bytes(target_), image(0, 0x3F));
            if (linked) {
                EXPECT_EQ(read_bytes(path("other.bin")), image(0, 0x3F));
            }
            EXPECT_TRUE(leftovers().empty());
        }
    }
}

// A link loop is never replaced by a file. A user's link in the user's
// directory, aimed at root's file, is not followed as root (as the user it is
// the user's own link to the user's own file, and followed).
TEST_F(SaveTest, LinkLoopAndAsRootALinkOfAnotherUsersAreRefused) {
    const bool root = geteuid() == 0;
    const uid_t user = root ? 65534 : geteuid();
    std::filesystem::create_directory(path("home"));
    ASSERT_EQ(chown(path("home").c_str(), user, user), 0);
    write_text("system.bin", "previous");
    ASSERT_EQ(symlink(path("system.bin").c_str(), path("home/out.bin").c_str()), 0);
    // lchown changes the owner of the link itself; chown would follow it and give away system.bin
    // instead.
    ASSERT_EQ(lchown(path("home/out.bin").c_str(), user, user), 0);
    ASSERT_EQ(symlink("loop.bin", path("loop.bin").c_str()), 0);
    struct Case {
        std::string target;
        bool refused;
        std::string reason;
    };
    const Case cases[] = {
        {path("home/out.bin"), root, "link owned by another user"},
        {path("loop.bin"), true, std::strerror(ELOOP)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        set_target(c.target);
        std::string out;
        EXPECT_EQ(save_console(0, 0x3F, out), c.refused ? SaveResult::NotSaved : SaveResult::Saved);
        EXPECT_TRUE(std::filesystem::is_symlink(c.target));
        if (c.refused) {
            // The text is compared whole, so a refused target must be reported before any progress
            // is shown.
            EXPECT_EQ(out, "talox: Unable to write:\ntalox: " + c.target + ": " + c.reason + "\n");
        }
        EXPECT_TRUE(leftovers().empty());
    }
    // As root the old text must survive. As a user both names lead to the same file, so this line
    // holds by itself and the size below does the checking: 40h bytes saved against the 8 of
    // "previous".
    EXPECT_EQ(read_text(path("system.bin")), root ? "previous" : read_text(path("home/out.bin")));
    EXPECT_EQ(file_size(path("system.bin")), root ? 8u : 0x40u);
}

TEST_F(SaveTest, QuitSignalDuringTheSaveLeavesThePreviousFileAndNoOutput) {
    write_text("out.bin", "previous");
    // The quit handler ends the program from the first key poll, in mid-save.
    EXPECT_EXIT(
        {
            signals_install();
            quit_handler_set([] { std::exit(7); });
            std::raise(SIGTERM);
            save(0, 0xFFFF);
        },
        ::testing::ExitedWithCode(7), "");
    // EXPECT_EXIT runs its block in a child process; the parent checks here what the child left on
    // disk.
    EXPECT_EQ(read_text(target_), "previous");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(SaveTest, UncreatableTargetsAreReported) {
    std::filesystem::create_directory(path("adir"));
    // One target lies in a directory that does not exist, the other is itself a directory. Both
    // give the same message, with no progress before it.
    for (const std::string& p : {path("missing/out.bin"), path("adir")}) {
        set_target(p);
        std::string out;
        EXPECT_EQ(save_console(0, 0xFF, out), SaveResult::NotSaved);
        EXPECT_EQ(out, "talox: Unable to create:\ntalox: " + p + "\n");
    }
    EXPECT_TRUE(std::filesystem::is_directory(path("adir")));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(SaveTest, RangeOutsideMemoryIsRefused) {
    std::string out;
    // The memory ends at FFFFh, so 10000h is the first address outside it.
    EXPECT_EQ(save_console(0, 0x10000, out), SaveResult::NotSaved);
    EXPECT_EQ(out, "talox: Valid range: 0h - FFFFh.\n");
    // This range is both outside memory and reversed; the message shows that the limits are
    // checked before the order.
    EXPECT_EQ(save_console(0x10000, 0x10, out), SaveResult::NotSaved);
    EXPECT_EQ(out, "talox: Valid range: 0h - FFFFh.\n");
    EXPECT_EQ(save_console(0x20, 0x10, out), SaveResult::NotSaved);
    EXPECT_EQ(out, "talox: \"From:\" must be less than \"To:\".\n");
    EXPECT_FALSE(std::filesystem::exists(target_));
}

TEST_F(SaveTest, ViewPagesAreReloadedAfterTheSave) {
    pages_load(2);
    // The view is zeroed first, so the bytes found after the save must have been loaded again.
    std::fill(view_pages, view_pages + 2 * BLOCK_BYTES, 0);
    ASSERT_EQ(save(0, 0x7FFF), SaveResult::Saved);
    EXPECT_EQ(view_block, 2);
    // Block 2 begins at 8000h, outside the range saved, so the view has to return to its own block
    // and not stay at the last one saved.
    EXPECT_TRUE(std::equal(view_pages, view_pages + 2 * BLOCK_BYTES, image_.begin() + 0x8000));
}

TEST_F(SaveTest, ExternalConverterOrderAndOutputInPlace) {
    file_format = FORMAT_EXTERNAL;
    // The script writes its arguments to a file, one on each line, and puts an X before the data.
    // The X shows that the target holds the converter's output and not the raw input.
    const std::string conv = write_script(
        "conv", "printf '%s\\n' \"$@\" > \"" + path("args") + "\"\n{ printf 'X'; cat \"$2\"; } > \"$3\"\n");
    std::snprintf(ext_save_program, sizeof ext_save_program, "%s", conv.c_str());
    std::snprintf(ext_switch, sizeof ext_switch, "%s", "/O");
    write_text("out.bin", "previous");
    verify_flag_set(true);
    ASSERT_EQ(save(0, 0xFF), SaveResult::Saved);
    auto want = image(0, 0xFF);
    want.insert(want.begin(), 'X');
    EXPECT_EQ(read_bytes(target_), want);
    std::istringstream args(read_text(path("args")));
    std::string sw, input, output;
    std::getline(args, sw);
    std::getline(args, input);
    std::getline(args, output);
    EXPECT_EQ(sw, "/O");
    // The converter is given two different temporary names and never the target, which is why a
    // failing one cannot harm the earlier file.
    for (const std::string& p : {input, output}) {
        EXPECT_EQ(p.rfind(dir() + "/TEMP~~", 0), 0u) << p;
        EXPECT_EQ(p.substr(p.size() - 4), ".QOR") << p;
    }
    EXPECT_NE(input, output);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(SaveTest, ExternalConverterWithoutOutputKeepsThePreviousFile) {
    file_format = FORMAT_EXTERNAL;
    // The script reports success but writes nothing, so the exit status alone must not count as a
    // finished conversion.
    const std::string conv = write_script("conv", "exit 0\n");
    std::snprintf(ext_save_program, sizeof ext_save_program, "%s", conv.c_str());
    write_text("out.bin", "previous");
    std::string out;
    EXPECT_EQ(save_console(0, 0xFF, out), SaveResult::NotSaved);
    EXPECT_EQ(out, "talox: Saving 0%\ntalox: Converter produced no file.\ntalox: " + target_ + "\n");
    EXPECT_EQ(read_text(target_), "previous");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(SaveTest, ExternalConverterThatFailsKeepsThePreviousFileAndIsNamedWithItsStatus) {
    file_format = FORMAT_EXTERNAL;
    // With an empty switch no argument is passed for it, so the input moves up to $1 and the
    // output to $2. The script writes a complete file before it fails: the status decides, not the
    // presence of output.
    const std::string conv = write_script("conv", "cat \"$1\" > \"$2\"\nexit 7\n");
    std::snprintf(ext_save_program, sizeof ext_save_program, "%s", conv.c_str());
    ext_switch[0] = 0;
    write_text("out.bin", "previous");
    std::string out;
    EXPECT_EQ(save_console(0, 0xFF, out), SaveResult::NotSaved);
    EXPECT_EQ(out, "talox: Saving 0%\ntalox: Converter failed.\ntalox: " + conv + " exited with status 7.\n");
    EXPECT_EQ(read_text(target_), "previous");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(SaveTest, ExternalConverterThatRemovesItsOutputKeepsThePreviousFile) {
    file_format = FORMAT_EXTERNAL;
    const std::string conv = write_script("conv", "rm -f \"$2\"\n");
    std::snprintf(ext_save_program, sizeof ext_save_program, "%s", conv.c_str());
    std::string out;
    EXPECT_EQ(save_console(0, 0xFF, out), SaveResult::NotSaved);
    EXPECT_EQ(out, "talox: Saving 0%\ntalox: Converter produced no file.\ntalox: " + target_ + "\n");
    // No earlier file was written in this test, so nothing at all may appear under the target's
    // name.
    EXPECT_FALSE(std::filesystem::exists(target_));
    EXPECT_TRUE(leftovers().empty());
}

}  // namespace
