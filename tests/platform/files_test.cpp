#include "platform/system/directory.h"
#include "platform/system/file.h"
#include "platform/system/path.h"
#include "platform/system/program.h"
#include "platform/system/text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/harness.h"

namespace {

class FilesTest : public TaloxTest {
protected:
    void write(const std::string& name, const std::string& text = "x") { std::ofstream(path(name)) << text; }
};

TEST(Wildcard, MatchesDosStyleNameAndExtension) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.*", "prog.hex", true},      {"*.*", "Makefile", true},      {"*.*", ".profile", true},
        {"PROG.*", "PROG", true},       {"PROG.*", "PROG.HEX", true},   {"PROG.*", "PROG.X.HEX", false},
        {"*.HEX", "fw.HEX", true},      {"*.HEX", "fw.hex", false},     {"*.HEX", "fw.HEX.bak", false},
        {"*.hex", "a.b.hex", true},     {"*.hex", "hex", false},        {"?.hex", "a.hex", true},
        {"?.hex", "ab.hex", false},     {"f?.*", "fw", true},           {"f*w.s?9", "firmw.s19", true},
        {"f*w.s?9", "firmw.s1", false}, {"*", "any.thing", true},       {"abc", "abc", true},
        {"abc", "abc.d", false},        {"*.", "noext", true},          {"*.", "has.ext", false},
        {"a*b*c.*", "axxbyyc.z", true}, {"a*b*c.*", "axxbyy.z", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " against " << c.name;
}

TEST_F(FilesTest, DirListHoldsFilesDirectoriesAndDotDotOnly) {
    write("b.hex", "12345");
    write(".hidden");
    mkdir(path("sub").c_str(), 0755);
    mkfifo(path("pipe").c_str(), 0644);
    symlink("b.hex", path("link").c_str());
    symlink("missing", path("dangling").c_str());
    std::vector<DirEntry> entries;
    ASSERT_TRUE(dir_list(dir(), entries));
    std::vector<std::string> names;
    for (const DirEntry& e : entries) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"..", ".hidden", "b.hex", "link", "sim", "sub", "tmp"}));
    for (const DirEntry& e : entries) {
        const bool is_dir = e.name == ".." || e.name == "sim" || e.name == "sub" || e.name == "tmp";
        EXPECT_EQ(e.directory, is_dir) << e.name;
        EXPECT_EQ(e.hidden, e.name == ".hidden") << e.name;
    }
    EXPECT_EQ(entries[2].size, 5u);
    EXPECT_FALSE(dir_list(path("nowhere"), entries));
    EXPECT_GT(disk_free(dir()), 0u);
}

TEST_F(FilesTest, RootHasNoDotDot) {
    std::vector<DirEntry> entries;
    ASSERT_TRUE(dir_list("/", entries));
    for (const DirEntry& e : entries) EXPECT_NE(e.name, "..");
}

TEST_F(FilesTest, TempFilesAreNewAndUnique) {
    std::set<std::string> paths;
    std::vector<std::unique_ptr<File>> files;
    for (int i = 0; i < 20; ++i) {
        std::string p;
        auto f = temp_file_create(dir(), ".QOR", p);
        ASSERT_TRUE(f) << file_error_text();
        EXPECT_EQ(path_dirname(p), dir());
        EXPECT_EQ(p.substr(p.size() - 4), ".QOR");
        EXPECT_EQ(file_size(p), 0u);
        paths.insert(p);
        files.push_back(std::move(f));
    }
    EXPECT_EQ(paths.size(), 20u);
    std::string p;
    EXPECT_FALSE(temp_file_create(path("nowhere"), ".QOR", p));
}

TEST_F(FilesTest, CreateNewNeverGoesThroughAnExistingNameOrLink) {
    write("old", "keep");
    symlink(path("target").c_str(), path("trap").c_str());
    EXPECT_FALSE(File::create_new(path("old")));
    EXPECT_EQ(file_error(), EEXIST);
    EXPECT_FALSE(File::create_new(path("trap")));
    EXPECT_FALSE(file_exists(path("target")));
    auto f = File::create_new(path("fresh"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->write("abc", 3), 3);
    EXPECT_TRUE(f->sync());
    std::ifstream in(path("old"));
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
}

TEST_F(FilesTest, ReadWriteSeekAndSize) {
    auto f = File::create(path("data"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->write("0123456789", 10), 10);
    EXPECT_EQ(f->size(), 10u);
    ASSERT_TRUE(f->seek(4));
    char buffer[16] = {};
    EXPECT_EQ(f->read(buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_EQ(f->tell(), 10u);
    f.reset();
    EXPECT_FALSE(File::open(path("missing")));
    EXPECT_EQ(file_error(), ENOENT);
    EXPECT_FALSE(File::open(dir())) << "a directory opened as a file";
    EXPECT_TRUE(file_rename(path("data"), path("moved")));
    EXPECT_FALSE(file_exists(path("data")));
    EXPECT_TRUE(file_is_regular(path("moved")));
    EXPECT_TRUE(file_delete(path("moved")));
    EXPECT_FALSE(file_exists(path("moved")));
}

TEST(CriticalError, CodesFollowTheDeviceFailure) {
    EXPECT_EQ(critical_error_code(EROFS, FileDirection::Write), 0);
    EXPECT_EQ(critical_error_code(ENXIO, FileDirection::Other), 1);
    EXPECT_EQ(critical_error_code(ENODEV, FileDirection::Read), 1);
    EXPECT_EQ(critical_error_code(ENOMEDIUM, FileDirection::Read), 2);
    EXPECT_EQ(critical_error_code(EIO, FileDirection::Write), 10);
    EXPECT_EQ(critical_error_code(EIO, FileDirection::Read), 11);
    EXPECT_EQ(critical_error_code(EIO, FileDirection::Other), 12);
    for (int ordinary : {ENOENT, EACCES, ENOSPC, EEXIST, EISDIR})
        EXPECT_EQ(critical_error_code(ordinary, FileDirection::Write), -1) << ordinary;
}

TEST_F(FilesTest, RetryRepeatsTheCallAndCancelFailsIt) {
    // Opening a socket fails with ENXIO, an "unknown unit".
    const std::string socket_path = path("sock");
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    std::vector<int> codes;
    std::string seen;
    critical_error_hook_set([&](int code, const std::string& p, bool retry_allowed) {
        codes.push_back(code);
        seen = p;
        EXPECT_TRUE(retry_allowed);
        return codes.size() < 3;  // Retry twice, then Cancel
    });
    EXPECT_FALSE(File::open(socket_path));
    EXPECT_EQ(codes, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(seen, socket_path);
    EXPECT_EQ(file_error(), ENXIO);

    codes.clear();
    EXPECT_FALSE(File::open(path("missing")));
    EXPECT_TRUE(codes.empty()) << "a missing file is an ordinary failure";
    close(s);
}

TEST(Mounts, RemovablePlacesComeFromMediaMntAndRunMedia) {
    const std::string mounts =
        "/dev/sda1 / ext4 rw 0 0\n"
        "proc /proc proc rw 0 0\n"
        "/dev/sdb1 /media/me/USB\\040STICK vfat rw 0 0\n"
        "/dev/sdc1 /mnt/card ext4 rw 0 0\n"
        "/dev/sdd1 /run/media/me/DISK ext4 rw 0 0\n"
        "/dev/sdc1 /mnt/card ext4 rw 0 0\n"
        "tmpfs /mnt tmpfs rw 0 0\n"
        "tmpfs /mediafake tmpfs rw 0 0\n";
    EXPECT_EQ(removable_mounts(mounts),
              (std::vector<std::string>{"/media/me/USB STICK", "/mnt/card", "/run/media/me/DISK"}));
    const auto drives = drive_list();
    ASSERT_GE(drives.size(), 1u);
    EXPECT_EQ(drives[0], "/");
}

TEST_F(FilesTest, ProgramsRunByExactPath) {
    const std::string script = path("conv.sh");
    write("conv.sh", "#!/bin/sh\necho \"$1|$2\" > \"$3\"\nexit 7\n");
    chmod(script.c_str(), 0755);
    EXPECT_TRUE(file_is_executable(script));
    EXPECT_EQ(program_run(script, {"/I", "in file", path("out")}), 7);
    std::ifstream in(path("out"));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "/I|in file");
    EXPECT_EQ(display().suspends(), 1);
    EXPECT_FALSE(display().suspended());
    EXPECT_EQ(program_run(path("absent"), {}), -1);
    EXPECT_EQ(program_run("sh", {"-c", "exit 0"}), -1) << "no search path";
}

TEST(Paths, SplitAndJoin) {
    EXPECT_EQ(path_dirname("/a/b/c.hex"), "/a/b");
    EXPECT_EQ(path_dirname("/c.hex"), "/");
    EXPECT_EQ(path_dirname("c.hex"), ".");
    EXPECT_EQ(path_basename("/a/b/c.hex"), "c.hex");
    EXPECT_EQ(path_join("/a", "b"), "/a/b");
    EXPECT_EQ(path_join("/a/", "b"), "/a/b");
    EXPECT_EQ(path_join("/a", "/b"), "/b");
}

}  // namespace

namespace {

TEST_F(FilesTest, DirCreateMakesMissingParents) {
    const std::string deep = path("a/b/c");
    ASSERT_TRUE(dir_create(deep));
    EXPECT_TRUE(file_is_directory(deep));
    EXPECT_TRUE(dir_create(deep));
    write("plain");
    EXPECT_FALSE(dir_create(path("plain/sub")));
}

TEST_F(FilesTest, ModeCopyTakesTheModelsBitsOrTheUmasksDefault) {
    write("old");
    write("new");
    ASSERT_EQ(chmod(path("old").c_str(), 0640), 0);
    ASSERT_TRUE(file_mode_copy(path("new"), path("old")));
    struct stat st {};
    ASSERT_EQ(stat(path("new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const mode_t mask = umask(022);
    ASSERT_TRUE(file_mode_copy(path("new"), path("missing")));
    umask(mask);
    ASSERT_EQ(stat(path("new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(FilesTest, ResolveFollowsLinksToTheirFile) {
    write("target");
    ASSERT_EQ(symlink("target", path("rel").c_str()), 0);
    ASSERT_EQ(symlink(path("rel").c_str(), path("abs").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", path("dangling").c_str()), 0);
    ASSERT_EQ(symlink("loop", path("loop").c_str()), 0);
    EXPECT_EQ(path_resolve(path("abs")), path("target"));
    EXPECT_EQ(path_resolve(path("target")), path("target"));
    EXPECT_EQ(path_resolve(path("dangling")), path("dangling"));
    EXPECT_EQ(path_resolve(path("loop")), path("loop"));
}

}  // namespace

namespace {

TEST_F(FilesTest, ReadingOpensRegularFilesOnlyAndNeverBlocks) {
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(path("dir").c_str(), 0700), 0);
    for (const std::string& name : {path("fifo"), std::string("/dev/zero"), path("dir")}) {
        EXPECT_EQ(File::open(name), nullptr) << name;
        EXPECT_NE(file_error(), 0) << name;
    }
    write("plain");
    EXPECT_NE(File::open(path("plain")), nullptr);
}

TEST(Paths, BaseDirectoryIsAnAbsoluteVariableElseUnderHome) {
    struct Case {
        const char* value;  // null: unset
        const char* expected;
    };
    const char* saved_home = getenv("HOME");
    const std::string home = saved_home ? saved_home : "";
    setenv("HOME", "/home/me", 1);
    for (const Case& c : {Case{"/cfg", "/cfg"}, Case{nullptr, "/home/me/.config"}, Case{"", "/home/me/.config"},
                          Case{"rel/dir", "/home/me/.config"}}) {
        c.value ? setenv("TALOX_TEST_BASE", c.value, 1) : unsetenv("TALOX_TEST_BASE");
        EXPECT_EQ(xdg_base_dir("TALOX_TEST_BASE", ".config"), c.expected) << (c.value ? c.value : "unset");
    }
    unsetenv("TALOX_TEST_BASE");
    saved_home ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
}

TEST(Text, HexAndPrintable) {
    EXPECT_EQ(hex_text(0), "0");
    EXPECT_EQ(hex_text(0x330), "330");
    EXPECT_EQ(hex_text(0xDC000), "DC000");
    EXPECT_EQ(hex_text(0xFFFFFFFF), "FFFFFFFF");
    EXPECT_EQ(printable_text("a\x1b[1m\x07z\x7f\xc3\xa9"), "a?[1m?z?\xc3\xa9");
}

}  // namespace
