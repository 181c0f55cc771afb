/*
 * Exercises the system layer: name patterns, directory listings, file creation and replacement,
 * symlink rules, device errors, mounts, program runs, base directories and text helpers. File
 * tests build their fixtures by name under the harness directory through path(). The replacement
 * tests follow one route: a temporary file is made beside the target, filled, and handed to
 * file_replace with a WriteTarget, and the caller deletes it if that fails. write_target_find is
 * tested as the step before, turning a name that may be a link into a path and an owner to check
 * again later. Several tests change process-wide state such as the umask, HOME or a resource
 * limit, and put it back before going on. Some expectations differ for root, who bypasses mode
 * bits and can give files away.
 */
#include "platform/system/directory.h"
#include "platform/system/file.h"
#include "platform/system/path.h"
#include "platform/system/program.h"
#include "platform/system/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/harness.h"

namespace {

class FilesTest : public TaloxTest {
protected:
    // The stream is a temporary, so it is closed and its bytes are flushed at the end of the
    // statement. An existing file is truncated and keeps its inode, so its other hard links see
    // the new text. The parent directory must already exist.
    void write(const std::string& name, const std::string& text = "x") { std::ofstream(path(name)) << text; }
};

TEST(Wildcard, MatchesDosStyleNameAndExtension) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // The results fit a split at the last dot: "PROG.X.HEX" is "PROG.X" and "HEX", so "PROG.*"
    // misses it, while "a.b.hex" is "a.b" and "hex", so "*.hex" takes it. A name without a dot has
    // an empty extension, which ".*" and "." both accept. A pattern without a dot faces the whole
    // name, and letter case counts.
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
    // Neither a file nor a directory, so the pipe must be missing from the expected names, as must
    // the dangling link below.
    mkfifo(path("pipe").c_str(), 0644);
    // The link text is relative and resolves from the link's own directory, so it reaches b.hex
    // and is listed as a plain file.
    symlink("b.hex", path("link").c_str());
    symlink("missing", path("dangling").c_str());
    std::vector<DirEntry> entries;
    ASSERT_TRUE(dir_list(dir(), entries));
    std::vector<std::string> names;
    for (const DirEntry& e : entries) names.push_back(e.name);
    // "sim" and "tmp" are not made here: they are already in the harness directory. The order is
    // part of the check, with ".." first and the rest sorted by byte value, which puts ".hidden"
    // before the letters.
    EXPECT_EQ(names, (std::vector<std::string>{"..", ".hidden", "b.hex", "link", "sim", "sub", "tmp"}));
    for (const DirEntry& e : entries) {
        const bool is_dir = e.name == ".." || e.name == "sim" || e.name == "sub" || e.name == "tmp";
        EXPECT_EQ(e.directory, is_dir) << e.name;
        // A leading dot marks a name as hidden, with ".." as the exception.
        EXPECT_EQ(e.hidden, e.name == ".hidden") << e.name;
    }
    // Index 2 is b.hex in the order checked above, and it was written with the five bytes "12345".
    EXPECT_EQ(entries[2].size, 5u);
    EXPECT_FALSE(dir_list(path("nowhere"), entries));
    EXPECT_GT(disk_free(dir()), 0u);
}

// The root is its own parent, so an entry leading up would lead nowhere.
TEST_F(FilesTest, RootHasNoDotDot) {
    std::vector<DirEntry> entries;
    ASSERT_TRUE(dir_list("/", entries));
    for (const DirEntry& e : entries) EXPECT_NE(e.name, "..");
}

TEST_F(FilesTest, TempFilesAreNewAndUnique) {
    std::set<std::string> paths;
    // Holds every file open until the end, so the twenty names are compared while all of the files
    // still exist.
    std::vector<std::unique_ptr<File>> files;
    for (int i = 0; i < 20; ++i) {
        std::string p;
        auto f = temp_file_create(dir(), ".QOR", p);
        ASSERT_TRUE(f) << file_error_text();
        // The file must be in the directory asked for: a later rename over a target works only
        // within one file system.
        EXPECT_EQ(path_dirname(p), dir());
        EXPECT_EQ(p.substr(p.size() - 4), ".QOR");
        EXPECT_EQ(file_size(p), 0u);
        paths.insert(p);
        files.push_back(std::move(f));
    }
    // A set drops duplicates, so one repeated name would leave fewer than 20.
    EXPECT_EQ(paths.size(), 20u);
    std::string p;
    EXPECT_FALSE(temp_file_create(path("nowhere"), ".QOR", p));
}

TEST_F(FilesTest, CreateNewNeverGoesThroughAnExistingNameOrLink) {
    write("old", "keep");
    // The link names a file that does not exist. A create that followed links would succeed and
    // make "target"; the check that "target" is still absent catches that.
    symlink(path("target").c_str(), path("trap").c_str());
    EXPECT_FALSE(File::create_new(path("old")));
    EXPECT_EQ(file_error(), EEXIST);
    EXPECT_FALSE(File::create_new(path("trap")));
    EXPECT_FALSE(file_exists(path("target")));
    auto f = File::create_new(path("fresh"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->write("abc", 3), 3);
    EXPECT_TRUE(f->sync());
    // Reads "old" back, since a create that truncated before failing would report the right error
    // and still lose the bytes.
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
    // From offset 4 of 10 bytes, six are left, so the 16-byte read comes back short with 6 and the
    // position ends at 10. A short count at the end of the file is not an error.
    ASSERT_TRUE(f->seek(4));
    char buffer[16] = {};
    EXPECT_EQ(f->read(buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_EQ(f->tell(), 10u);
    // Closes the file before its name is moved and deleted below.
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

// Only EIO depends on the direction: 10 for writing, 11 for reading and 12 for anything else. An
// errno that is no device failure gives -1, and for such a failure the hook stays silent, as the
// missing file in the next test shows.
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
    // Zeroing the address supplies the terminating NUL, because std::string::copy below adds none.
    // The strict less-than check keeps a byte free for it.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    // Binding is what creates the socket file that File::open then fails on.
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    std::vector<int> codes;
    std::string seen;
    // Returning true repeats the call. The size is taken after the push, so it is 1, 2 and then 3:
    // two retries, then a refusal, making three failed opens and three codes of 1.
    critical_error_hook_set([&](int code, const std::string& p, bool retry_allowed) {
        codes.push_back(code);
        seen = p;
        EXPECT_TRUE(retry_allowed);
        return codes.size() < 3;  // Retry twice, then Cancel
    });
    EXPECT_FALSE(File::open(socket_path));
    EXPECT_EQ(codes, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(seen, socket_path);
    // The caller still sees the errno of the device failure after the hook has given up.
    EXPECT_EQ(file_error(), ENXIO);

    codes.clear();
    EXPECT_FALSE(File::open(path("missing")));
    EXPECT_TRUE(codes.empty()) << "a missing file is an ordinary failure";
    close(s);
}

TEST(Mounts, RemovablePlacesComeFromMediaMntAndRunMedia) {
    // Covers the edge cases of a mount table: \040 is an octal escape for a space, /mnt/card
    // appears twice but is returned once, /mnt itself is not a place below /mnt, and /mediafake
    // only shares its first letters with /media. The result keeps the order of the table.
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
    // This reads the machine the test runs on, so only the leading "/" can be relied on.
    const auto drives = drive_list();
    ASSERT_GE(drives.size(), 1u);
    EXPECT_EQ(drives[0], "/");
}

TEST_F(FilesTest, ProgramsRunByExactPath) {
    const std::string script = path("conv.sh");
    // The script records its first two arguments around a bar in the file named by the third, then
    // exits with 7, so both the arguments and the exit status can be checked.
    write("conv.sh", "#!/bin/sh\necho \"$1|$2\" > \"$3\"\nexit 7\n");
    chmod(script.c_str(), 0755);
    EXPECT_TRUE(file_is_executable(script));
    // "in file" holds a space and must arrive as one argument: a command line split by a shell
    // would shift the output path out of "$3".
    EXPECT_EQ(program_run(script, {"/I", "in file", path("out")}), 7);
    std::ifstream in(path("out"));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "/I|in file");
    // The display was suspended once for the run and is active again afterwards. The count is
    // taken before the failed starts below, so it covers the successful run alone.
    EXPECT_EQ(display().suspends(), 1);
    EXPECT_FALSE(display().suspended());
    EXPECT_EQ(program_run(path("absent"), {}), -1);
    // A bare "sh" would be found through PATH, so -1 shows that the name is taken as a path as it
    // stands.
    EXPECT_EQ(program_run("sh", {"-c", "exit 0"}), -1) << "no search path";
}

TEST(Paths, SplitAndJoin) {
    EXPECT_EQ(path_dirname("/a/b/c.hex"), "/a/b");
    EXPECT_EQ(path_dirname("/c.hex"), "/");
    EXPECT_EQ(path_dirname("c.hex"), ".");
    EXPECT_EQ(path_basename("/a/b/c.hex"), "c.hex");
    EXPECT_EQ(path_join("/a", "b"), "/a/b");
    EXPECT_EQ(path_join("/a/", "b"), "/a/b");
    // An absolute second part replaces the first instead of being put below it.
    EXPECT_EQ(path_join("/a", "/b"), "/b");
}

}  // namespace

namespace {

TEST_F(FilesTest, DirCreateMakesMissingParents) {
    const std::string deep = path("a/b/c");
    ASSERT_TRUE(dir_create(deep));
    EXPECT_TRUE(file_is_directory(deep));
    // A directory that already exists counts as success, so callers need not look first.
    EXPECT_TRUE(dir_create(deep));
    write("plain");
    // A regular file stands where a parent directory is needed, so creation must fail.
    EXPECT_FALSE(dir_create(path("plain/sub")));
}

std::string read_text(const std::string& p) {
    // Takes the bytes as they are, so spaces, newlines and a leftover tail of old data show up in
    // comparisons.
    const std::vector<uint8_t> bytes = read_bytes(p);
    return std::string(bytes.begin(), bytes.end());
}

// Temporary files left in dir.
int temps_in(const std::string& dir) {
    // rfind starting at position 0 can match only there, which makes it a prefix test: a name
    // counts if it begins with "TEMP~~", whatever its extension.
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        n += entry.path().filename().string().rfind("TEMP~~", 0) == 0;
    return n;
}

// A temporary file beside target holding text, put in target's place.
bool replace_with(const std::string& target, const std::string& text, bool flush = false) {
    std::string temp;
    auto file = temp_file_create(path_dirname(target), ".tmp", temp);
    if (!file || file->write(text.data(), text.size()) != static_cast<long>(text.size())) return false;
    // The owner -1 means no link was followed, so there is no link owner to hold the target to.
    // The temporary file is still open here and is passed both as an object and by name.
    const bool done = file_replace(file.get(), temp, WriteTarget{target, -1}, flush);
    // A refused replacement leaves the temporary file in place. Tests read file_error() after this
    // returns, so the error from file_replace has to outlast a successful delete.
    if (!done) file_delete(temp);
    return done;
}

// Follows links, unlike the lstat calls used where the name itself is under test. A failure is
// recorded but does not stop the test.
struct stat stat_of(const std::string& p) {
    struct stat st {};
    EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
    return st;
}

TEST_F(FilesTest, ReplaceKeepsTheOldFilesModeAndANewFileGetsTheUmasksDefault) {
    write("old", "previous");
    ASSERT_EQ(chmod(path("old").c_str(), 0640), 0);
    ASSERT_TRUE(replace_with(path("old"), "new bytes"));
    // The mask 07777 keeps the permission, set-id and sticky bits and drops the file type.
    EXPECT_EQ(stat_of(path("old")).st_mode & 07777, 0640u);
    EXPECT_EQ(read_text(path("old")), "new bytes");

    // A fixed umask makes the result predictable: 0666 without 022 is 0644. The old mask is
    // restored before the ASSERT, which could otherwise leave the function with the changed one in
    // force.
    const mode_t mask = umask(022);
    const bool made = replace_with(path("new"), "fresh");
    umask(mask);
    ASSERT_TRUE(made);
    EXPECT_EQ(stat_of(path("new")).st_mode & 07777, 0644u);
    EXPECT_EQ(read_text(path("new")), "fresh");
    EXPECT_EQ(temps_in(dir()), 0);
}

// Root can make a file another user's; anyone can make one of another of
// their groups, or their own.
TEST_F(FilesTest, ReplaceKeepsTheOldFilesOwnerAndGroup) {
    write("theirs", "previous");
    uid_t owner = geteuid();
    gid_t group = getegid();
    if (geteuid() == 0) {
        owner = 65534;  // nobody
        group = 65534;
    } else {
        gid_t groups[64];
        // If getgroups fails, n is -1 and the loop does not run, leaving the process's own group.
        // Otherwise the last group that differs from it is used.
        const int n = getgroups(64, groups);
        for (int i = 0; i < n; ++i)
            if (groups[i] != getegid()) group = groups[i];
    }
    ASSERT_EQ(chown(path("theirs").c_str(), owner, group), 0);
    ASSERT_EQ(chmod(path("theirs").c_str(), 0600), 0);
    ASSERT_TRUE(replace_with(path("theirs"), "new bytes"));
    const struct stat st = stat_of(path("theirs"));
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // One link means that the temporary name is gone and did not stay behind as a second name for
    // the file.
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(read_text(path("theirs")), "new bytes");
}

TEST_F(FilesTest, ReplaceWritesThroughToAFileWithOtherHardLinks) {
    for (bool flush : {false, true}) {
        SCOPED_TRACE(flush);
        write("linked", std::string(5000, 'o'));
        // On the second pass "other" is still there from the first, and link() refuses an existing
        // name. Removing a missing file on the first pass is no error.
        std::filesystem::remove(path("other"));
        ASSERT_EQ(link(path("linked").c_str(), path("other").c_str()), 0);
        const ino_t inode = stat_of(path("linked")).st_ino;
        // The text first shrinks from 5000 bytes to 7, where a missing truncation would leave old
        // bytes at the end, and then grows to 9000.
        for (const std::string& text : {std::string("shorter"), std::string(9000, 'n')}) {
            ASSERT_TRUE(replace_with(path("linked"), text, flush));
            EXPECT_EQ(read_text(path("linked")), text);
            EXPECT_EQ(read_text(path("other")), text);
            // The same inode proves that the bytes were written into the existing file: a rename
            // would put a new inode under this name and cut it off from "other".
            EXPECT_EQ(stat_of(path("linked")).st_ino, inode);
            EXPECT_EQ(stat_of(path("linked")).st_nlink, 2u);
        }
        EXPECT_EQ(temps_in(dir()), 0);
    }
}

// A linked file its writer cannot open for writing (only root can) is
// replaced by a new file as before, its other names keeping the old bytes.
TEST_F(FilesTest, ReplaceOfALinkedFileThatCannotBeWrittenInPlaceRenames) {
    // Mode 0444 does not stop root, so root writes in place and both names change, keeping two
    // links. Anyone else gets a renamed file with one link, and "other" keeps "previous".
    const bool root = geteuid() == 0;
    write("linked", "previous");
    ASSERT_EQ(link(path("linked").c_str(), path("other").c_str()), 0);
    ASSERT_EQ(chmod(path("linked").c_str(), 0444), 0);
    ASSERT_TRUE(replace_with(path("linked"), "new bytes"));
    EXPECT_EQ(read_text(path("linked")), "new bytes");
    EXPECT_EQ(read_text(path("other")), root ? "new bytes" : "previous");
    EXPECT_EQ(stat_of(path("linked")).st_nlink, root ? 2u : 1u);
    EXPECT_EQ(stat_of(path("linked")).st_mode & 07777, 0444u);
    EXPECT_EQ(temps_in(dir()), 0);
}

// The room for the longer file is taken before its bytes go in, so a full
// device leaves the linked file as it was.
TEST_F(FilesTest, ReplaceInPlaceThatDoesNotFitKeepsTheOldBytes) {
    write("linked", "previous");
    ASSERT_EQ(link(path("linked").c_str(), path("other").c_str()), 0);
    std::string temp;
    auto file = temp_file_create(dir(), ".tmp", temp);
    ASSERT_TRUE(file);
    const std::string text(3000, 'n');
    ASSERT_EQ(file->write(text.data(), text.size()), 3000);
    bool done = true;
    {
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        // By default SIGXFSZ ends the process. Ignored, it lets the call that crosses the limit
        // fail with EFBIG instead.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit of 1000 lies between the 8 old bytes and the 3000 new ones, which were written
        // before it was lowered. Only the soft limit drops; keeping the hard one allows the old
        // value to be set again.
        const rlimit small{1000, saved.rlim_max};
        setrlimit(RLIMIT_FSIZE, &small);
        done = file_replace(file.get(), temp, WriteTarget{path("linked"), -1}, false);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, SIG_DFL);
    }
    EXPECT_FALSE(done);
    EXPECT_EQ(file_error(), EFBIG);
    // "other" shares the inode, so reading it shows whether the file was touched in place.
    EXPECT_EQ(read_text(path("other")), "previous");
    EXPECT_EQ(stat_of(path("linked")).st_nlink, 2u);
    EXPECT_TRUE(file_exists(temp)) << "left to the caller";
}

// Only a file, a new name or a link naming nothing is replaced: a FIFO, a
// socket or a directory under the name is left as it is.
TEST_F(FilesTest, ReplaceRefusesWhatIsNotARegularFile) {
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = path("socket");
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Closing the descriptor does not remove the name, so the socket file remains for the loop
    // below.
    close(sock);
    ASSERT_EQ(mkdir(path("dir").c_str(), 0755), 0);
    for (const char* name : {"fifo", "socket", "dir"}) {
        SCOPED_TRACE(name);
        struct stat before {};
        ASSERT_EQ(lstat(path(name).c_str(), &before), 0);
        EXPECT_FALSE(replace_with(path(name), "bytes"));
        EXPECT_EQ(file_error(), EINVAL);
        EXPECT_EQ(file_error_text(), "not a regular file");
        struct stat after {};
        ASSERT_EQ(lstat(path(name).c_str(), &after), 0);
        // The same inode and mode, which includes the file type, show that the name still stands
        // for the same object and was not replaced by a regular file.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
    ASSERT_EQ(symlink("nowhere", path("dangling").c_str()), 0);
    EXPECT_TRUE(replace_with(path("dangling"), "bytes"));
    EXPECT_EQ(read_text(path("dangling")), "bytes");
    EXPECT_TRUE(replace_with(path("fresh"), "bytes"));
    EXPECT_EQ(temps_in(dir()), 0);
}

TEST_F(FilesTest, WriteTargetFollowsLinksToTheirFileAndRefusesALoop) {
    write("target");
    ASSERT_EQ(symlink("target", path("rel").c_str()), 0);
    // "abs" leads to "rel" and then to "target", so the search must take more than one step and
    // handle both absolute and relative link texts.
    ASSERT_EQ(symlink(path("rel").c_str(), path("abs").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", path("dangling").c_str()), 0);
    ASSERT_EQ(symlink("loop", path("loop").c_str()), 0);
    ASSERT_EQ(symlink("loop-b", path("loop-a").c_str()), 0);
    ASSERT_EQ(symlink("loop-a", path("loop-b").c_str()), 0);
    struct Case {
        const char* name;
        const char* lands;  // null: refused
    };
    // A name with nothing behind it lands on itself, whether it is missing or a dangling link. A
    // link to itself and a pair of links to each other both end in ELOOP.
    const Case cases[] = {{"abs", "target"},      {"rel", "target"}, {"target", "target"}, {"dangling", "dangling"},
                          {"missing", "missing"}, {"loop", nullptr}, {"loop-a", nullptr}};
    for (const Case& c : cases) {
        WriteTarget target;
        const bool found = write_target_find(path(c.name), target);
        EXPECT_EQ(found, c.lands != nullptr) << c.name;
        if (c.lands) {
            EXPECT_EQ(target.path, path(c.lands)) << c.name;
            EXPECT_EQ(target.owner, -1) << c.name;
        } else {
            EXPECT_EQ(file_error(), ELOOP) << c.name;
        }
    }
}

// A link's text as long as a path may be has no room left to tell it was
// not cut: it is refused rather than followed somewhere else.
TEST_F(FilesTest, WriteTargetRefusesALinkTextThatMayHaveBeenCut) {
    struct Case {
        const char* name;
        size_t length;
        bool found;
    };
    // readlink neither terminates its result nor reports a cut, so a text filling all the usable
    // room is ambiguous. One byte less is known to be complete. A single name of that many letters
    // is longer than a file name can be, so it leads to no file.
    const Case cases[] = {{"longest", PATH_MAX - 1, false}, {"shorter", PATH_MAX - 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(symlink(std::string(c.length, 'x').c_str(), path(c.name).c_str()), 0);
        WriteTarget target;
        EXPECT_EQ(write_target_find(path(c.name), target), c.found);
        if (c.found)
            EXPECT_EQ(target.path, path(c.name)) << "names nothing: replaced itself";
        else
            EXPECT_EQ(file_error(), ENAMETOOLONG);
    }
}

TEST(Links, RootFollowsOnlyLinksWhoseOwnerOwnsTheirDirectoryAndTheirFile) {
    struct Case {
        uid_t link, dir, named;
        bool followed;
    };
    // A link is followed here only when all three owners are the same; one that differs is enough
    // to refuse it.
    const Case cases[] = {
        {1000, 1000, 1000, true},   // a user's link in their directory to their file
        {1000, 1000, 0, false},     // ... to root's file
        {1000, 1000, 2000, false},  // ... to a third user's file
        {1000, 0, 1000, false},     // a user's link in root's directory (/tmp)
        {1000, 2000, 1000, false},  // ... in another user's directory
        {1000, 0, 0, false},        // ... in root's directory to root's file
    };
    for (const Case& c : cases)
        EXPECT_EQ(link_may_be_followed(c.link, c.dir, c.named), c.followed) << c.link << " " << c.dir << " " << c.named;
}

// The files of another user (nobody) can be made only as root; as anyone
// else the same links are one's own and are followed.
TEST_F(FilesTest, AsRootALinkOfAnotherUsersIsFollowedOnlyToThatUsersFile) {
    const bool root = geteuid() == 0;
    const uid_t user = root ? 65534 : geteuid();
    ASSERT_EQ(mkdir(path("home").c_str(), 0755), 0);
    ASSERT_EQ(chown(path("home").c_str(), user, user), 0);
    write("shadow", "secret");
    write("home/own", "mine");
    ASSERT_EQ(chown(path("home/own").c_str(), user, user), 0);
    struct Case {
        const char* link;
        std::string to;
        const char* lands;  // when followed
        bool refused_as_root;
    };
    const Case cases[] = {
        {"home/to-shadow", path("shadow"), "shadow", true},
        {"home/to-own", "own", "home/own", false},
        {"planted", "home/own", "home/own", true},  // the user's link in a directory not theirs
        {"home/via", "to-shadow", "shadow", true},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(symlink(c.to.c_str(), path(c.link).c_str()), 0);
        // lchown changes the link itself. chown would follow it and give "shadow" to the user,
        // which would make the forbidden case an allowed one.
        ASSERT_EQ(lchown(path(c.link).c_str(), user, user), 0);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        WriteTarget target;
        const bool found = write_target_find(path(c.link), target);
        if (root && c.refused_as_root) {
            EXPECT_FALSE(found);
            EXPECT_EQ(file_error(), EPERM);
            EXPECT_EQ(file_error_text(), "link owned by another user");
        } else {
            ASSERT_TRUE(found);
            EXPECT_EQ(target.path, path(c.lands));
            // For root the link owner's uid goes along with the path, so file_replace can check
            // the file's owner again at the time of replacing. Otherwise it is -1 and there is
            // nothing to check.
            EXPECT_EQ(target.owner, root ? static_cast<long>(user) : -1);
        }
    }
}

// Between the look at the links and the replacing, the file a user's link
// led to was swapped for root's: it is left alone.
TEST_F(FilesTest, ReplaceRefusesAFileNoLongerTheLinkOwners) {
    write("swapped", "root's");
    std::string temp;
    auto file = temp_file_create(dir(), ".tmp", temp);
    ASSERT_TRUE(file);
    // The test has just created the file as its own user, so the next uid up cannot be its owner.
    const long other = static_cast<long>(geteuid()) + 1;
    EXPECT_FALSE(file_replace(file.get(), temp, WriteTarget{path("swapped"), other}, false));
    EXPECT_EQ(file_error_text(), "link owned by another user");
    EXPECT_EQ(read_text(path("swapped")), "root's");
}

}  // namespace

namespace {

TEST_F(FilesTest, ReadingOpensRegularFilesOnlyAndNeverBlocks) {
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(path("dir").c_str(), 0700), 0);
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a
    // blocking open would hang the test. /dev/zero would open at once but never reach an end.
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
    // Copied because setenv may invalidate the pointer that getenv returned. After this saved_home
    // serves only to tell whether HOME was set at all.
    const std::string home = saved_home ? saved_home : "";
    setenv("HOME", "/home/me", 1);
    // An empty or relative value is treated like an unset one, and all three fall back to the
    // directory under HOME.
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
    // ESC, BEL and DEL each become one question mark, while the two bytes of a UTF-8 letter pass
    // through unchanged.
    EXPECT_EQ(printable_text("a\x1b[1m\x07z\x7f\xc3\xa9"), "a?[1m?z?\xc3\xa9");
}

TEST_F(FilesTest, FileTextReadsAWholeFileInLines) {
    std::string text;
    // Makes 18890 bytes, enough to show a reader that stops after one small block.
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\n";
    write("long.txt", text);
    EXPECT_EQ(file_text(path("long.txt").c_str()), text);
    EXPECT_EQ(file_text(path("missing").c_str()), "");
    // A /proc file tells no size, yet is read to its end.
    EXPECT_EQ(file_text("/proc/self/status").rfind("Name:", 0), 0u);

    std::vector<std::string> lines;
    const auto take = [&](std::string_view line) { lines.emplace_back(line); };
    // An empty line in the middle is kept, and a last line without a newline is still delivered. A
    // final newline starts no further line, so "c\n" gives one line and an empty text gives none.
    for_each_line("a\n\nb", take);
    for_each_line("c\n", take);
    for_each_line("", take);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "", "b", "c"}));
}

}  // namespace
