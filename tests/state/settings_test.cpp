/*
 * Checks how the settings variables travel to and from their binary file: settings_read fills
 * them, settings_write stores them, and settings_default_path picks the file's place. default_file
 * and changed_file build reference images byte by byte; tests patch these at fixed offsets, read
 * them in, and compare either the variables or the file written back. The variables outlive a
 * single call, so the tests that loop over several files go back to settings_defaults for each.
 * Other tests turn to the file system: links, owner and mode, missing directories, and paths that
 * cannot be read or replaced.
 */
#include "state/settings.h"

#include <gtest/gtest.h>

#include <cctype>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support/harness.h"
#include "support/unprivileged.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Takes ints so that values such as 0xFF can be listed without a narrowing error; each is cut to
// one byte, and 16-bit fields are therefore spelled low byte first.
void append(Bytes& b, std::initializer_list<int> values) {
    for (int v : values) b.push_back(static_cast<uint8_t>(v));
}
void zeros(Bytes& b, size_t n) { b.insert(b.end(), n, 0); }

// The file a run that changed nothing writes, field by field.
Bytes default_file() {
    Bytes b;
    // Nine 16-bit words at bytes 0 to 17. The offsets in the tables further down count through
    // these lines, so a field added or resized here shifts every later offset.
    append(b, {0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1, 0});  // reserved_a .. reserved_b
    // data_width is a single byte at 18, so reserved_c and what follows it begin at odd offsets;
    // the file has no padding.
    append(b, {8, 0, 0});                                               // data_width, reserved_c
    append(b, {'*', '.', '*'});
    // Three characters and 77 zeros make the 80-byte file_path field, bytes 21 to 100.
    zeros(b, 77);
    // memory_kb is at 101, the four io_base words at 103 to 110 with only the first set (300h),
    // and show_all_chars at 111.
    append(b, {2, 0, 0x00, 0x03, 0, 0, 0, 0, 0, 0, 0, 0});  // memory_kb, io_base, show_all_chars
    append(b, {0x40, 0x6D, 1, 0, 1, 0, 0xFF});              // slot_config, slot_rom, blank_value
    // Three groups of four words, bytes 120 to 143.
    zeros(b, 24);                                           // out_gbit, out_reset, out_user
    // split_mode is at 144 and reset_hold_ms at 146; reset_mode is one byte at 148, which puts
    // unit_count at 149 and file_format at 155.
    append(b, {0, 0, 1, 0, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0});  // split_mode .. file_format
    // Three 80-byte texts at 157, 237 and 317, which end the file at 397 bytes.
    zeros(b, 240);
    return b;
}

// A complete file with every field away from its default and in range, the
// reserved words odd, and bytes after the texts' terminators.
Bytes changed_file() {
    Bytes b;
    // The last word, FB FF, is -5 in two's complement, so reserved_b also shows that the sign
    // survives.
    append(b, {0x34, 0x12, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0xFB, 0xFF});
    append(b, {16, 0xFF, 0x7F});
    const char* path = "/home/me/fw.hex";
    // The + 1 copies the terminator too: 15 characters and the NUL fill bytes 21 to 36, leaving 64
    // bytes up to 100 for the filler.
    b.insert(b.end(), path, path + std::strlen(path) + 1);
    while (b.size() < 101) b.push_back(0xAA);                           // after the terminator: carried, not read
    append(b, {0x00, 0x04, 0x10, 0x03, 0x20, 0x03, 0, 0, 0, 0, 1, 0});  // 1024 KB, two units
    append(b, {0x07, 0x47, 0, 0, 1, 0, 0x00});
    // Twelve words alternating 0 and 1 cover out_gbit, out_reset and out_user, four each, so an
    // odd index reads 1 and an even one 0.
    for (int i = 0; i < 12; ++i) append(b, {i % 2, 0});
    append(b, {1, 0, 5, 0, 0x00, 2, 0, 1, 0, 1, 0, 3, 0});
    const char* texts[3] = {"/usr/bin/conv", "/usr/bin/back", "-x"};
    for (const char* t : texts) {
        size_t start = b.size();
        b.insert(b.end(), t, t + std::strlen(t) + 1);
        // Pads each text to its 80-byte field: "/usr/bin/conv" takes 14 bytes with its NUL and
        // gets 66 zeros.
        zeros(b, 80 - (b.size() - start));
    }
    return b;
}

// Several tests write the file without setting anything first, so they depend on the settings
// being at their defaults when a test starts.
class Settings : public TaloxTest {};

// Uses EXPECT because ASSERT macros can only return from a void function; if stat fails, the test
// is marked failed and the result is 0.
ino_t inode(const std::string& p) {
    struct stat info {};
    EXPECT_EQ(stat(p.c_str(), &info), 0) << p;
    return info.st_ino;
}

TEST_F(Settings, DefaultFileIsByteForByteTheListedOne) {
    // Compares the length first: a slip in the hand-written image then shows up here and not as a
    // mismatch of the two files.
    ASSERT_EQ(default_file().size(), static_cast<size_t>(CONFIG_FILE_BYTES));
    ASSERT_EQ(settings_write(config_file()), 1);
    EXPECT_EQ(read_bytes(config_file()), default_file());
}

TEST_F(Settings, MissingFileLeavesDefaults) {
    // Moves one setting off its default, so that the 2 found after the failed read proves
    // settings_defaults put it back.
    memory_kb = 64;
    settings_defaults();
    // 0 means that there is no file, 1 that it was read, and -1, in later tests, that something is
    // there but cannot be used.
    EXPECT_EQ(settings_read(path("nothing-here.inf")), 0);
    EXPECT_EQ(memory_kb, 2);
    ASSERT_EQ(settings_write(config_file()), 1);
    EXPECT_EQ(read_bytes(config_file()), default_file());
}

TEST_F(Settings, ChangedFileReadsIntoEverySetting) {
    write_bytes(config_file(), changed_file());
    ASSERT_EQ(settings_read(config_file()), 1);
    EXPECT_EQ(reserved_a, 0x1234);
    EXPECT_EQ(verify_load, 0);
    EXPECT_EQ(display_swap, 1);
    EXPECT_EQ(reserved_b, -5);
    EXPECT_EQ(data_width, 16);
    EXPECT_EQ(reserved_c, 0x7FFF);
    EXPECT_STREQ(file_path, "/home/me/fw.hex");
    EXPECT_EQ(memory_kb, 1024);
    EXPECT_EQ(io_base[0], 0x310);
    EXPECT_EQ(io_base[1], 0x320);
    EXPECT_EQ(show_all_chars, 1);
    EXPECT_EQ(slot_config[0], 0x07);
    EXPECT_EQ(slot_config[1], 0x47);
    EXPECT_EQ(slot_rom[0], 0);
    EXPECT_EQ(slot_rom[1], 1);
    EXPECT_EQ(blank_value, 0x00);
    // These three indexes fall on words 1, 7 and 10 of the alternating run, hence 1, 1 and 0.
    EXPECT_EQ(out_gbit[1], 1);
    EXPECT_EQ(out_reset[3], 1);
    EXPECT_EQ(out_user[2], 0);
    EXPECT_EQ(split_mode, 1);
    EXPECT_EQ(reset_hold_ms, 5);
    EXPECT_EQ(reset_mode, 0);
    EXPECT_EQ(unit_count, 2);
    EXPECT_EQ(swap_bytes, 1);
    EXPECT_EQ(reminder_off, 1);
    EXPECT_EQ(file_format, 3);
    EXPECT_STREQ(ext_load_program, "/usr/bin/conv");
    EXPECT_STREQ(ext_save_program, "/usr/bin/back");
    EXPECT_STREQ(ext_switch, "-x");
}

TEST_F(Settings, FileIsWrittenBackAsRead) {
    // Reserved words and the bytes after a text's terminator come back unchanged.
    write_bytes(config_file(), changed_file());
    ASSERT_EQ(settings_read(config_file()), 1);
    // Resetting in between makes the second read do the work again, so the bytes written cannot
    // simply be left over from the first.
    settings_defaults();
    ASSERT_EQ(settings_read(config_file()), 1);
    ASSERT_EQ(settings_write(config_file()), 1);
    EXPECT_EQ(read_bytes(config_file()), changed_file());
}

TEST_F(Settings, ShortFileOf21BytesChangesOnlyTheFirstEleven) {
    Bytes file = changed_file();
    // Nine words, the data_width byte and reserved_c make 18 + 1 + 2 = 21 bytes, so the cut falls
    // exactly between two fields.
    file.resize(21);
    write_bytes(config_file(), file);
    ASSERT_EQ(settings_read(config_file()), 1);
    EXPECT_EQ(reserved_a, 0x1234);
    EXPECT_EQ(data_width, 16);
    EXPECT_EQ(reserved_c, 0x7FFF);
    ASSERT_EQ(settings_write(config_file()), 1);
    Bytes expected = default_file();
    // Only the first 21 bytes differ from the defaults; the file written back has full length
    // again, with the missing fields filled in.
    std::copy(file.begin(), file.end(), expected.begin());
    EXPECT_EQ(read_bytes(config_file()), expected);
}

TEST_F(Settings, FieldCutByTheEndKeepsTheDefaultInItsLastBytes) {
    // 102 bytes: memory_kb gets its low byte only; the high byte stays that of 2.
    Bytes file = default_file();
    file.resize(102);
    // The default 2 is stored as 02 00. Replacing the low byte gives 0010h = 16, which is also a
    // size one unit can have, so the range check does not hide the result.
    file[101] = 0x10;
    write_bytes(config_file(), file);
    ASSERT_EQ(settings_read(config_file()), 1);
    EXPECT_EQ(memory_kb, 0x10);
    EXPECT_EQ(io_base[0], 0x300);
}

TEST_F(Settings, LongerFileIsReadAndItsTailDropped) {
    Bytes file = changed_file();
    Bytes longer = file;
    // The 50 extra bytes make 447; writing back gives the 397 known ones, so the tail is not
    // carried along as the bytes after a text's terminator are.
    longer.insert(longer.end(), 50, 0x5A);
    write_bytes(config_file(), longer);
    ASSERT_EQ(settings_read(config_file()), 1);
    EXPECT_STREQ(ext_switch, "-x");
    ASSERT_EQ(settings_write(config_file()), 1);
    EXPECT_EQ(read_bytes(config_file()), file);
}

// One damaged field: the bytes are laid over default_file at the offset, and the label names both
// the case and the failure.
struct Damage {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Damage;
// without it a failing case would be printed as raw bytes.
void PrintTo(const Damage& c, std::ostream* os) { *os << c.what << " (at byte " << c.offset << ")"; }

class DamagedSettings : public TaloxTest, public ::testing::WithParamInterface<Damage> {};

// Comparing the whole file written back, and not one variable, shows that the bad bytes are gone
// as well as the bad value, and that no neighbouring field was disturbed.
TEST_P(DamagedSettings, FallBackToTheirDefaults) {
    const Damage& d = GetParam();
    Bytes file = default_file();
    std::copy(d.bytes.begin(), d.bytes.end(), file.begin() + static_cast<long>(d.offset));
    write_bytes(config_file(), file);
    ASSERT_EQ(settings_read(config_file()), 1);
    ASSERT_EQ(settings_write(config_file()), 1);
    EXPECT_EQ(read_bytes(config_file()), default_file()) << d.what;
}

// Fills all 80 bytes of a text field, leaving no room for a terminator, so that reading it as a
// string would run into the next field.
Damage text_without_nul(const char* what, size_t offset) { return {what, offset, std::vector<uint8_t>(80, 'A')}; }

// The image has unit_count 1, which is why sizes and split_mode are judged here for one unit.
// Words are low byte first: 8193 is 2001h, stored 01 20, and 10000 is 2710h, stored 10 27. Both
// lie one past the largest value that the PossibleSettings cases keep.
INSTANTIATE_TEST_SUITE_P(
    Fields, DamagedSettings,
    ::testing::Values(Damage{"unit_count 0", 149, {0, 0}}, Damage{"unit_count 5", 149, {5, 0}},
                      Damage{"data_width 7", 18, {7}}, Damage{"data_width 0", 18, {0}},
                      Damage{"data_width 32", 18, {32}}, Damage{"memory_kb 0", 101, {0, 0}},
                      Damage{"memory_kb 8193 on one unit", 101, {0x01, 0x20}}, Damage{"file_format 4", 155, {4, 0}},
                      Damage{"file_format -1", 155, {0xFF, 0xFF}}, Damage{"split_mode 2", 144, {2, 0}},
                      Damage{"reset_mode 2", 148, {2}}, Damage{"memory_kb 20 on one unit", 101, {20, 0}},
                      Damage{"memory_kb 3000 on one unit", 101, {0xB8, 0x0B}},
                      Damage{"reset_hold_ms -1", 146, {0xFF, 0xFF}}, Damage{"reset_hold_ms 10000", 146, {0x10, 0x27}},
                      Damage{"verify_load 2", 2, {2, 0}}, Damage{"rom_range_only -1", 8, {0xFF, 0xFF}},
                      Damage{"show_all_chars 7", 111, {7, 0}}, Damage{"io_base 305h", 105, {0x05, 0x03}},
                      Damage{"slot_config 80h", 113, {0x80}}, Damage{"slot_config code 25", 114, {0x19}},
                      Damage{"slot_rom 2", 117, {2, 0}}, Damage{"out_reset 3", 130, {3, 0}},
                      Damage{"split_mode 1 on one unit", 144, {1, 0}}, text_without_nul("file_path", 21),
                      text_without_nul("ext_load_program", 157), text_without_nul("ext_save_program", 237),
                      text_without_nul("ext_switch", 317)),
    [](const ::testing::TestParamInfo<Damage>& info) {
        // Test names may hold only letters, digits and underscores, and must be unique:
        // "file_format -1" becomes file_format__1. Two labels that differ only in punctuation
        // would collide.
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST_F(Settings, MemoryUpToWhatTheUnitsHoldIsKept) {
    Bytes file = default_file();
    file[149] = 4;  // four units of 8192 KB
    file[101] = 0x00;
    // 8000h is 32768, or 4 * 8192. The top bit is set, so the value must not be taken for a
    // negative number.
    file[102] = 0x80;
    write_bytes(config_file(), file);
    ASSERT_EQ(settings_read(config_file()), 1);
    EXPECT_EQ(unit_count, 4);
    EXPECT_EQ(memory_kb, 32768);
}

// The counterpart of Damage: same layout, but the patched file must come back exactly as it was
// written.
struct Kept {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
};

void PrintTo(const Kept& c, std::ostream* os) { *os << c.what << " (at byte " << c.offset << ")"; }

class PossibleSettings : public TaloxTest, public ::testing::WithParamInterface<Kept> {};

// Values the dialogs can store survive the read.
TEST_P(PossibleSettings, AreKept) {
    const Kept& k = GetParam();
    Bytes file = default_file();
    std::copy(k.bytes.begin(), k.bytes.end(), file.begin() + static_cast<long>(k.offset));
    write_bytes(config_file(), file);
    ASSERT_EQ(settings_read(config_file()), 1);
    ASSERT_EQ(settings_write(config_file()), 1);
    // Compares with the patched file and not with default_file, so a value quietly replaced by its
    // default fails here.
    EXPECT_EQ(read_bytes(config_file()), file) << k.what;
}

// These values sit at the edges of what is accepted: 9999 is 270Fh, one below the refused 10000,
// and 58h holds code 24, one below the refused 25, together with the 40h bit. The io_base case
// shows that bases of 0 may stand between used ones and may repeat.
INSTANTIATE_TEST_SUITE_P(Fields, PossibleSettings,
                         ::testing::Values(Kept{"memory_kb 16", 101, {16, 0}},
                                           Kept{"memory_kb 8192", 101, {0x00, 0x20}},
                                           Kept{"memory_kb 2050 from Advanced Setup", 101, {0x02, 0x08}},
                                           Kept{"memory_kb 6144 from Advanced Setup", 101, {0x00, 0x18}},
                                           Kept{"reset_hold_ms 0", 146, {0, 0}},
                                           Kept{"reset_hold_ms 9999", 146, {0x0F, 0x27}},
                                           Kept{"slot_config off and combined code 24 protected", 113, {0x6D, 0x58}},
                                           Kept{"io_base 330h 0 0 310h", 103, {0x30, 0x03, 0, 0, 0, 0, 0x10, 0x03}}),
                         [](const ::testing::TestParamInfo<Kept>& info) {
                             std::string name = info.param.what;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST_F(Settings, MemoryOfSeveralUnitsIsAMultipleOfSixteenKilobytesEach) {
    struct Case {
        uint16_t units;
        uint16_t kb;
        uint16_t expected;
    };
    // The share of each unit decides: 32 KB on two is 16 each and stays, 16 KB on two is 8 each
    // and falls back to 2. 24577 does not divide by three, and 96 KB on four is 24 each, no
    // multiple of 16.
    const Case cases[] = {{2, 32, 32}, {2, 16, 2}, {3, 24576, 24576}, {3, 24577, 2}, {4, 64, 64}, {4, 96, 2}};
    for (const Case& c : cases) {
        Bytes file = default_file();
        file[149] = static_cast<uint8_t>(c.units);
        file[101] = static_cast<uint8_t>(c.kb & 0xFF);
        file[102] = static_cast<uint8_t>(c.kb >> 8);
        write_bytes(config_file(), file);
        // Clears the size left by the case before, which could otherwise pass for this one's
        // result.
        settings_defaults();
        ASSERT_EQ(settings_read(config_file()), 1);
        EXPECT_EQ(memory_kb, c.expected) << c.units << " units, " << c.kb << " KB";
    }
}

// Two units at one base would be one board taken for two.
TEST_F(Settings, TwoUnitsAtOneBaseFallBackToTheDefaultUnitTable) {
    Bytes file = default_file();
    file[149] = 2;
    file[101] = 32;
    // Four words, low byte first: 310h twice, then two unused entries.
    const uint8_t bases[8] = {0x10, 0x03, 0x10, 0x03, 0, 0, 0, 0};
    std::copy(std::begin(bases), std::end(bases), file.begin() + 103);
    write_bytes(config_file(), file);
    ASSERT_EQ(settings_read(config_file()), 1);
    // The count and the bases fall back together, since a count of 2 would not fit the default
    // table with its single base.
    EXPECT_EQ(unit_count, 1);
    EXPECT_EQ(io_base[0], 0x300);
    EXPECT_EQ(io_base[1], 0);
    EXPECT_EQ(memory_kb, 32) << "32 KB is a size one unit can have";
}

TEST_F(Settings, AutoSplitIsKeptForTwoUnits) {
    Bytes file = default_file();
    file[149] = 2;
    // Two units need at least 32 KB by the rule above; the default 2 KB would add a second bad
    // field to the test.
    file[101] = 32;
    file[144] = 1;
    write_bytes(config_file(), file);
    ASSERT_EQ(settings_read(config_file()), 1);
    EXPECT_EQ(split_mode, 1);
}

TEST_F(Settings, WriteKeepsTheFilesHardLinks) {
    // The new bytes reach every name of the file, and nothing else is left
    // in the directory.
    write_bytes(config_file(), Bytes(10, 0x11));
    // A second name for the same inode. Renaming a new file over the first name would leave the
    // old bytes under this one, so a file with several names has to keep its inode.
    fs::create_hard_link(config_file(), path("other-name"));
    std::string reason;
    ASSERT_EQ(settings_write(config_file(), &reason), 1) << reason;
    EXPECT_EQ(read_bytes(config_file()), default_file());
    EXPECT_EQ(read_bytes(path("other-name")), default_file());
    EXPECT_EQ(fs::hard_link_count(config_file()), 2u);
    for (const auto& entry : fs::directory_iterator(dir())) {
        const std::string name = entry.path().filename().string();
        // A temporary file left behind by the write would show up here; directories are let
        // through.
        EXPECT_TRUE(name == "other-name" || name == "talox.inf" || entry.is_directory()) << name;
    }
}

// Root writing a user's settings (sudo -E) leaves them the user's.
TEST_F(Settings, WriteKeepsTheFilesOwnerGroupAndMode) {
    const bool root = geteuid() == 0;
    // Only root can give a file away, so as root the file goes to another id; otherwise chown to
    // the caller's own ids changes nothing and the test still checks the mode.
    const uid_t user = root ? 65534 : geteuid();
    const gid_t group = root ? 65534 : getegid();
    write_bytes(config_file(), Bytes(10, 0x11));
    ASSERT_EQ(chown(config_file().c_str(), user, group), 0);
    ASSERT_EQ(chmod(config_file().c_str(), 0600), 0);
    ASSERT_EQ(settings_write(config_file()), 1);
    struct stat info {};
    ASSERT_EQ(stat(config_file().c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, user);
    EXPECT_EQ(info.st_gid, group);
    // The mask drops the file type bits that st_mode also holds, leaving the permissions.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(read_bytes(config_file()), default_file());
}

// A user's link in the user's own directory, aimed at root's file: as root it
// is not followed and nothing is written; as the user it is the user's own
// link, followed to the user's file. A link loop is refused either way.
TEST_F(Settings, WriteRefusesALinkLoopAndAsRootALinkOfAnotherUsers) {
    const bool root = geteuid() == 0;
    const uid_t user = root ? 65534 : geteuid();
    fs::create_directory(path("home"));
    ASSERT_EQ(chown(path("home").c_str(), user, user), 0);
    const std::string shadow = path("shadow");
    write_bytes(shadow, Bytes(10, 0x11));
    ASSERT_EQ(chmod(shadow.c_str(), 0600), 0);
    const std::string link = path("home/talox.inf");
    fs::create_symlink(shadow, link);
    // lchown changes the owner of the link itself, where chown would follow it and change the file
    // it points to.
    ASSERT_EQ(lchown(link.c_str(), user, user), 0);
    std::string reason;
    EXPECT_EQ(settings_write(link, &reason), root ? 0 : 1);
    EXPECT_TRUE(fs::is_symlink(link));
    // The ten old bytes differ from the defaults, so unchanged contents mean that the write really
    // was refused.
    EXPECT_EQ(read_bytes(shadow), root ? Bytes(10, 0x11) : default_file());
    EXPECT_EQ(reason, root ? "link owned by another user" : "");

    // The link's target is its own name, so resolving it never ends and the system reports ELOOP.
    fs::create_symlink("loop", path("loop"));
    reason.clear();
    EXPECT_EQ(settings_write(path("loop"), &reason), 0);
    EXPECT_TRUE(fs::is_symlink(path("loop")));
    EXPECT_EQ(reason, std::strerror(ELOOP));
}

TEST_F(Settings, WriteCreatesTheMissingConfigDirectory) {
    // Two levels are missing here, config and talox inside it, and the write has to make both.
    const std::string target = path("config/talox/talox.inf");
    ASSERT_EQ(settings_write(target), 1);
    EXPECT_EQ(read_bytes(target), default_file());
}

TEST_F(Settings, WriteThatCannotCreateReportsAndLeavesNothing) {
    fs::create_directory(path("blocked"));
    const std::string target = path("blocked/not-a-dir/talox.inf");
    // A regular file stands where a directory is needed, so creating the path fails even for root,
    // which a directory without write permission would not ensure.
    write_bytes(path("blocked/not-a-dir"), Bytes(3, 1));
    EXPECT_EQ(settings_write(target), 0);
    EXPECT_EQ(read_bytes(path("blocked/not-a-dir")), Bytes(3, 1));
}

TEST_F(Settings, TextFieldRefusesWhatDoesNotFit) {
    char field[TEXT_FIELD];
    ASSERT_TRUE(text_field_set(field, "old"));
    // 80 characters leave no room for the NUL in the field; a refused text must leave the old one
    // whole, not cut short.
    EXPECT_FALSE(text_field_set(field, std::string(80, 'x')));
    EXPECT_STREQ(field, "old");
    ASSERT_TRUE(text_field_set(field, std::string(79, 'y')));
    EXPECT_EQ(std::string(field), std::string(79, 'y'));
    // 79 characters are the most that fit, with the terminator in the last byte, index 79.
    EXPECT_EQ(field[79], 0);
}

TEST_F(Settings, WriteGoesThroughALinkAndKeepsTheFilesMode) {
    // A dotfile manager keeps talox.inf as a link to its own copy.
    fs::create_directory(path("dotfiles"));
    const std::string kept = path("dotfiles/talox.inf");
    write_bytes(kept, Bytes(10, 0x11));
    ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
    // The link belongs to whoever runs the test, so it is followed even as root, unlike another
    // user's link in the test above.
    fs::create_symlink(kept, config_file());
    ASSERT_EQ(settings_write(config_file()), 1);
    EXPECT_TRUE(fs::is_symlink(config_file()));
    EXPECT_EQ(read_bytes(kept), default_file());
    struct stat info {};
    ASSERT_EQ(stat(kept.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(Settings, WhatIsNotARegularFileIsNeitherReadNorReplaced) {
    // Opening a FIFO for plain reading waits until someone writes to it, so a read that did not
    // look at the file type first could block here.
    ASSERT_EQ(mkfifo(config_file().c_str(), 0600), 0);
    EXPECT_EQ(settings_read(config_file()), -1);
    EXPECT_EQ(settings_write(config_file()), 0);
    EXPECT_TRUE(fs::is_fifo(config_file()));
    fs::remove(config_file());
    fs::create_directory(config_file());
    EXPECT_EQ(settings_read(config_file()), -1);
    // A refused read leaves the defaults in place.
    EXPECT_EQ(memory_kb, 2);
}

TEST_F(Settings, UnreadableFileIsNotTakenForAMissingOne) {
    write_bytes(config_file(), changed_file());
    ASSERT_EQ(chmod(config_file().c_str(), 0), 0);
    // Root is not held back by mode bits and could read the file anyway, so the check runs without
    // those rights.
    run_unprivileged(dir(), [&] {
        EXPECT_EQ(settings_read(config_file()), -1);
        EXPECT_EQ(memory_kb, 2);
    });
}

// Only path strings are worked out here and no file is touched, so the names need not exist. The
// environment belongs to the whole process, so it is saved before each test and put back
// afterwards.
class SettingsLocation : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : NAMES) {
            const char* v = std::getenv(name);
            // Keeps a copy, since later setenv calls may invalidate the pointer from getenv;
            // nullopt marks a variable that was not set, as opposed to one set to an empty text.
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    void TearDown() override {
        for (size_t i = 0; i < saved_.size(); ++i) {
            // Entry i belongs to NAMES[i]; a variable that was unset is removed again, not set to
            // an empty text.
            if (saved_[i])
                setenv(NAMES[i], saved_[i]->c_str(), 1);
            else
                unsetenv(NAMES[i]);
        }
    }
    static constexpr const char* NAMES[] = {"TALOX_INF", "XDG_CONFIG_HOME", "HOME"};
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(SettingsLocation, TaloxInfNamesTheFile) {
    setenv("TALOX_INF", "/elsewhere/my.inf", 1);
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(settings_default_path(), "/elsewhere/my.inf");
}

TEST_F(SettingsLocation, XdgConfigHomeElseHomeConfig) {
    unsetenv("TALOX_INF");
    setenv("HOME", "/home/me", 1);
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(settings_default_path(), "/cfg/talox/talox.inf");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(settings_default_path(), "/home/me/.config/talox/talox.inf");
    // A relative XDG_CONFIG_HOME is passed over as if it were unset, so the place does not depend
    // on the current directory.
    setenv("XDG_CONFIG_HOME", "relative/dir", 1);
    EXPECT_EQ(settings_default_path(), "/home/me/.config/talox/talox.inf");
}

}  // namespace

// A file already holding the settings' bytes is left as it is (no rewrite, no
// flush); any other content, even one byte off or one byte longer, is replaced.
TEST_F(Settings, WriteReplacesTheFileOnlyWhenItsBytesDiffer) {
    struct Case {
        const char* name;
        std::function<Bytes()> on_disk;
        bool replaced;
    };
    const Case cases[] = {
        {"the same bytes", [] { return default_file(); }, false},
        {"one byte different",
         [] {
             Bytes b = default_file();
             // Flips one bit in the very last byte, so a comparison that stops early would miss
             // the difference.
             b[b.size() - 1] ^= 1;
             return b;
         },
         true},
        {"one byte longer",
         [] {
             Bytes b = default_file();
             b.push_back(0);
             return b;
         },
         true},
        {"one byte shorter",
         [] {
             Bytes b = default_file();
             b.pop_back();
             return b;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings_defaults();
        write_bytes(config_file(), c.on_disk());
        // A replacement is a new file, made while the old one still stood.
        const ino_t before = inode(config_file());
        // Leaving an identical file alone also counts as success, so the result is 1 in all four
        // cases and only the inode tells them apart.
        ASSERT_EQ(settings_write(config_file()), 1);
        EXPECT_EQ(read_bytes(config_file()), default_file());
        EXPECT_EQ(inode(config_file()) != before, c.replaced);
    }
}
