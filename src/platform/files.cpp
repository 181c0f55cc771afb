/*
 * Wraps POSIX calls for files, directories, mounts and child programs. Calls that touch a device
 * mostly run through guarded, which repeats interrupted calls, lets the critical-error hook ask
 * for a retry, and otherwise stores errno in the shared last_error that file_error reports. File
 * objects are made only after a descriptor has been opened, through FileFactory, and close it when
 * destroyed. Path helpers work on text alone, while directory listing and drive discovery build on
 * stat and the mount table. Running a program first suspends the display, then forks, and undoes
 * both signal and display changes in reverse order.
 */
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/screen.h"

namespace {

// No successful call resets this, so it describes the latest recorded failure and not necessarily
// the latest call.
int last_error = 0;
bool verify_on = false;
// While this is empty, device failures go straight back to the caller like ordinary ones.
CriticalErrorHook critical_hook;

// Runs a system call; a device-level failure goes to the critical-error hook,
// which may have it repeated. Returns the call's result, leaving errno set.
template <typename Call>
auto guarded(const std::string& path, FileDirection direction, Call call) -> decltype(call()) {
    for (;;) {
        const auto result = call();
        if (result >= 0) return result;
        const int error = errno;
        // A signal arriving during the call is no failure, so it is repeated without asking the
        // hook.
        if (error == EINTR) continue;
        const int code = critical_error_code(error, direction);
        // Codes below 0 are ordinary failures such as a missing file and never reach the hook. A
        // retry calls the same lambda again, so its captured state must still be valid.
        if (code >= 0 && critical_hook && critical_hook(code, path, true)) continue;
        last_error = error;
        // The hook may have made calls that changed errno. Callers such as temp_file_create test
        // it afterwards, so the saved value is put back.
        errno = error;
        return result;
    }
}

// A file handle's fd closed on every path.
struct Fd {
    // A negative value means there is nothing to close; run_child sets it after closing an end
    // early.
    int fd;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

int critical_error_code(int error, FileDirection direction) {
    switch (error) {
    case EROFS:
        return 0;
    case ENXIO:
    case ENODEV:
        return 1;
    case ENOMEDIUM:
        return 2;
    case EIO:
        // Only EIO depends on the direction: the same errno gives 10 for a write, 11 for a read
        // and 12 for anything else.
        return direction == FileDirection::Write ? 10 : direction == FileDirection::Read ? 11 : 12;
    default:
        return -1;
    }
}

void critical_error_hook_set(CriticalErrorHook hook) { critical_hook = std::move(hook); }

int file_error() { return last_error; }
std::string file_error_text() { return std::strerror(last_error); }

// File's constructor is private and names this class as friend. It has to stay outside the unnamed
// namespace, or it would be a different class from the one befriended in the header.
class FileFactory {
public:
    static std::unique_ptr<File> make(int fd, const std::string& path) {
        return std::unique_ptr<File>(new File(fd, path));
    }
};

namespace {

std::unique_ptr<File> open_with(const std::string& path, int flags, FileDirection direction) {
    // O_CLOEXEC keeps open files from leaking into programs started by run_child. The 0666 matters
    // only when the flags create the file, and the umask is taken off it.
    const int fd = guarded(path, direction, [&] { return ::open(path.c_str(), flags | O_CLOEXEC, 0666); });
    if (fd < 0) return nullptr;
    struct stat st {};
    // Opening a directory read-only succeeds on POSIX, so directories have to be turned away after
    // the open.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        // When fstat fails, st is still zeroed and does not look like a directory, so errno is
        // taken. It is saved before close can change it.
        last_error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        close(fd);
        return nullptr;
    }
    return FileFactory::make(fd, path);
}

}  // namespace

std::unique_ptr<File> File::open(const std::string& path, Mode mode) {
    // A read-only open counts as Other, so an EIO here is reported as code 12, not as the read
    // fault 11, which is kept for File::read.
    return open_with(path, mode == Mode::Read ? O_RDONLY : O_RDWR,
                     mode == Mode::Read ? FileDirection::Other : FileDirection::Write);
}

std::unique_ptr<File> File::create(const std::string& path) {
    return open_with(path, O_RDWR | O_CREAT | O_TRUNC, FileDirection::Write);
}

std::unique_ptr<File> File::create_new(const std::string& path) {
    // O_EXCL makes the existence check and the creation one step, so another process cannot slip a
    // file in between.
    return open_with(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, FileDirection::Write);
}

File::~File() { close(fd_); }

// Loops until count bytes have arrived, because one read may deliver fewer. A result below count
// therefore means the end of the file was reached, and 0 means it was there already.
long File::read(void* buffer, size_t count) {
    auto* p = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        // The offset moves on with done, so a retry granted by the hook continues after the bytes
        // already received.
        const ssize_t n = guarded(path_, FileDirection::Read, [&] { return ::read(fd_, p + done, count - done); });
        // Bytes read before the failure are in the buffer, but their number is not reported and
        // the file position has moved past them.
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
}

// Continues after partial writes, so a result that is not -1 equals count. After -1 part of the
// data may already be in the file.
long File::write(const void* buffer, size_t count) {
    const auto* p = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = guarded(path_, FileDirection::Write, [&] { return ::write(fd_, p + done, count - done); });
        if (n < 0) return -1;
        done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
}

bool File::seek(uint64_t offset) {
    if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        last_error = errno;
        return false;
    }
    return true;
}

// A failed lseek, as on a pipe, gives 0 and cannot be told from the start of the file.
uint64_t File::tell() const {
    const off_t at = lseek(fd_, 0, SEEK_CUR);
    return at < 0 ? 0 : static_cast<uint64_t>(at);
}

uint64_t File::size() const {
    struct stat st {};
    return fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

bool File::sync() { return guarded(path_, FileDirection::Write, [&] { return fsync(fd_); }) == 0; }

namespace {

// Follows symbolic links, so a dangling link counts as missing in the checks below. Failures here
// do not touch last_error.
bool stat_of(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

}  // namespace

bool file_exists(const std::string& path) {
    struct stat st {};
    return stat_of(path, st);
}

bool file_is_regular(const std::string& path) {
    struct stat st {};
    return stat_of(path, st) && S_ISREG(st.st_mode);
}

bool file_is_directory(const std::string& path) {
    struct stat st {};
    return stat_of(path, st) && S_ISDIR(st.st_mode);
}

bool file_is_executable(const std::string& path) { return file_is_regular(path) && access(path.c_str(), X_OK) == 0; }

bool file_delete(const std::string& path) {
    return guarded(path, FileDirection::Write, [&] { return unlink(path.c_str()); }) == 0;
}

bool file_rename(const std::string& from, const std::string& to) {
    // The hook is given the destination path, though the failure may concern either name.
    return guarded(to, FileDirection::Write, [&] { return rename(from.c_str(), to.c_str()); }) == 0;
}

bool file_mode_copy(const std::string& path, const std::string& model) {
    struct stat st {};
    mode_t mode;
    if (stat(model.c_str(), &st) == 0) {
        // 07777 keeps the permission bits together with set-user-ID, set-group-ID and sticky, and
        // drops the file type.
        mode = st.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is cleared and put back at once. With a
        // mask of 022 the mode becomes 0666 & ~022 = 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    return chmod(path.c_str(), mode) == 0;
}

// Follows the last component link by link. Where /a/b links to c, the relative target is joined to
// the link's directory and gives /a/c, which is then examined in turn.
std::string path_resolve(const std::string& path) {
    std::string current = path;
    // A bounded walk, so a loop of links ends.
    for (int hops = 0; hops < 40; ++hops) {
        char target[4096];
        // One byte is held back because readlink does not terminate the text.
        const ssize_t n = readlink(current.c_str(), target, sizeof target - 1);
        // readlink fails on anything that is not a link, which is the normal way out of the walk.
        if (n < 0) return current;
        target[n] = '\0';
        std::string next = target;
        if (next.empty()) return current;
        if (next[0] != '/') next = path_join(path_dirname(current), next);
        struct stat st {};
        // A link to a missing target yields the link's own path. lstat is used so that a next link
        // counts as present even if it dangles itself.
        if (lstat(next.c_str(), &st) != 0) return current;
        current = next;
    }
    return current;
}

bool dir_create(const std::string& dir) {
    if (dir.empty()) return false;
    if (file_is_directory(dir)) return true;
    const std::string parent = path_dirname(dir);
    // Parents are made first, by recursion. It ends at an existing directory, or at "/" and ".",
    // whose dirname is themselves.
    if (parent != dir && !file_is_directory(parent) && !dir_create(parent)) return false;
    // EEXIST is let through because another process may have made the entry meanwhile; the final
    // check decides whether it really is a directory.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return file_is_directory(dir);
}

uint64_t file_size(const std::string& path) {
    struct stat st {};
    return stat_of(path, st) ? static_cast<uint64_t>(st.st_size) : 0;
}

std::unique_ptr<File> temp_file_create(const std::string& dir, const std::string& suffix, std::string& path) {
    static std::mt19937 random{std::random_device{}()};
    static constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // LETTERS has 36 characters and a terminating NUL, so sizeof is 37 and the highest index
    // picked is 35.
    std::uniform_int_distribution<int> pick(0, sizeof LETTERS - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "TEMP~~";
        for (int i = 0; i < 6; ++i) name += LETTERS[pick(random)];
        const std::string candidate = path_join(dir, name + suffix);
        // O_EXCL is what guarantees uniqueness; the random letters only make a clash rare. Mode
        // 0600 keeps the file private to its owner.
        const int fd = guarded(candidate, FileDirection::Write, [&] {
            return ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        });
        if (fd >= 0) {
            // The caller's path is written only on success.
            path = candidate;
            return FileFactory::make(fd, candidate);
        }
        // Only a name clash is worth another try; any other error would meet the next name too.
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

std::string temp_dir() {
    const std::string dir = env_get("TMPDIR");
    return dir.empty() ? "/tmp" : dir;
}

std::string dir_current() {
    std::vector<char> buffer(4096);
    // getcwd reports ERANGE when the path does not fit, so the buffer doubles from 4096 until it
    // does.
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            last_error = errno;
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

bool dir_change(const std::string& path) {
    return guarded(path, FileDirection::Other, [&] { return chdir(path.c_str()); }) == 0;
}

// Works on text only: "/a/b" gives "/a", "/a" gives "/", and "a" gives ".". The results are never
// empty, so they can be handed to path_join or stat directly.
std::string path_dirname(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string path_basename(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string path_join(const std::string& dir, const std::string& name) {
    // An absolute name replaces dir altogether, and an empty dir adds no slash, which would
    // otherwise turn a relative name into an absolute one.
    if (dir.empty() || (!name.empty() && name[0] == '/')) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

std::string home_dir() {
    const std::string home = env_get("HOME");
    if (!home.empty()) return home;
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "/";
}

bool dir_list(const std::string& dir, std::vector<DirEntry>& out) {
    out.clear();
    std::unique_ptr<DIR, int (*)(DIR*)> handle(opendir(dir.c_str()), closedir);
    if (!handle) {
        last_error = errno;
        return false;
    }
    struct stat self {};
    struct stat root {};
    // Comparing device and inode recognises the root however it is spelled, for instance as
    // "/usr/..".
    const bool at_root = stat_of(dir, self) && stat_of("/", root) && self.st_dev == root.st_dev &&
                         self.st_ino == root.st_ino;
    while (const dirent* entry = readdir(handle.get())) {
        const std::string name = entry->d_name;
        // The root's parent is the root itself, so ".." would lead nowhere there.
        if (name == "." || (name == ".." && at_root)) continue;
        struct stat st {};
        // Links count as what they point to; anything but files and directories is left out.
        if (fstatat(dirfd(handle.get()), entry->d_name, &st, 0) != 0) continue;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
        DirEntry item;
        item.name = name;
        item.directory = S_ISDIR(st.st_mode);
        item.hidden = name[0] == '.' && name != "..";
        item.size = static_cast<uint64_t>(st.st_size);
        item.mtime = static_cast<int64_t>(st.st_mtime);
        out.push_back(std::move(item));
    }
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) {
        // The parent entry is placed first explicitly, since names such as "!x" or "-x" sort
        // before it bytewise. The rest is in byte order, so capitals precede small letters.
        if ((a.name == "..") != (b.name == "..")) return a.name == "..";
        return a.name < b.name;
    });
    return true;
}

namespace {

// /proc/mounts writes blanks and a few other characters as \ooo.
std::string unescape_mount(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() &&
            std::all_of(text.begin() + static_cast<long>(i) + 1, text.begin() + static_cast<long>(i) + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            // The three octal digits make one byte: \040 is 0 * 64 + 4 * 8 + 0 = 32, a blank.
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            // Skips the digits; the loop's own step moves past the backslash.
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> removable_mounts(const std::string& mounts_text) {
    static const std::string PLACES[] = {"/media/", "/mnt/", "/run/media/"};
    std::vector<std::string> out;
    std::istringstream lines(mounts_text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, point;
        if (!(fields >> device >> point)) continue;
        // Decoded only after the line has been split, because a blank restored earlier would cut
        // the mount point in two.
        point = unescape_mount(point);
        const bool removable = std::any_of(std::begin(PLACES), std::end(PLACES), [&](const std::string& place) {
            // Something must follow the place, so /mnt/usb counts and /mnt itself does not.
            return point.size() > place.size() && point.compare(0, place.size(), place) == 0;
        });
        // A place mounted over more than once is listed once, at its first position.
        if (removable && std::find(out.begin(), out.end(), point) == out.end()) out.push_back(point);
    }
    return out;
}

std::vector<std::string> drive_list() {
    std::vector<std::string> out{"/"};
    const std::string home = home_dir();
    if (home != "/") out.push_back(home);
    std::ifstream mounts("/proc/mounts");
    std::stringstream text;
    text << mounts.rdbuf();
    for (const std::string& point : removable_mounts(text.str())) {
        // Home may itself be a removable mount and is then already in the list.
        if (std::find(out.begin(), out.end(), point) == out.end()) out.push_back(point);
    }
    return out;
}

uint64_t disk_free(const std::string& dir) {
    struct statvfs vfs {};
    if (statvfs(dir.c_str(), &vfs) != 0) {
        last_error = errno;
        return 0;
    }
    // f_bavail counts the blocks open to ordinary users, without those reserved for root. The cast
    // makes the product 64 bits wide before it can overflow.
    return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

namespace {

bool glob_match(const char* pattern, const char* text) {
    // Iterative '*' with one back-track point: linear enough for file names.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*text) {
        // A '*' in the pattern is kept out of the literal comparison, so a '*' in the name cannot
        // use it up as an ordinary character.
        if (*pattern == '?' || (*pattern && *pattern != '*' && *pattern == *text)) {
            ++pattern;
            ++text;
        } else if (*pattern == '*') {
            // The star first stands for nothing; resume remembers where its run would have to
            // grow.
            star = pattern++;
            resume = text;
        } else if (star) {
            // On a mismatch the latest star takes one more character and matching restarts behind
            // it. With "*ab" and "aab", the second 'a' fails against 'b', so the star takes the
            // first 'a' and "ab" then fits.
            pattern = star + 1;
            text = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

}  // namespace

// Splits both strings at their last dot and matches the halves apart, so "*.*" also fits "README",
// whose extension is empty. A pattern without a dot is matched against the whole name. Letter case
// counts.
bool wildcard_match(const std::string& pattern, const std::string& name) {
    const size_t pattern_dot = pattern.find_last_of('.');
    if (pattern_dot == std::string::npos) return glob_match(pattern.c_str(), name.c_str());
    const size_t name_dot = name.find_last_of('.');
    const std::string base = name_dot == std::string::npos ? name : name.substr(0, name_dot);
    const std::string ext = name_dot == std::string::npos ? std::string() : name.substr(name_dot + 1);
    return glob_match(pattern.substr(0, pattern_dot).c_str(), base.c_str()) &&
           glob_match(pattern.substr(pattern_dot + 1).c_str(), ext.c_str());
}

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

std::string env_get(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

namespace {

// Keeps the terminal's interrupt keys from ending Talox while a child has the terminal.
class ChildSignals {
public:
    ChildSignals() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        // The previous actions are saved here so that the destructor restores exactly what was set
        // before.
        sigaction(SIGINT, &ignore, &int_);
        sigaction(SIGQUIT, &ignore, &quit_);
    }
    ~ChildSignals() {
        sigaction(SIGINT, &int_, nullptr);
        sigaction(SIGQUIT, &quit_, nullptr);
    }

private:
    struct sigaction int_ {};
    struct sigaction quit_ {};
};

// Suspends the display for as long as the object lives. Without a display, both ends do nothing.
class TerminalHandOver {
public:
    TerminalHandOver() : display_(display_get()) {
        if (display_) display_->suspend();
    }
    ~TerminalHandOver() {
        if (display_) display_->resume();
    }

private:
    Display* display_;
};

// Starts exactly path with argv; returns its exit status, or -1 when it did not start.
int run_child(const std::string& path, const std::vector<std::string>& argv_text) {
    std::vector<char*> argv;
    // execv wants writable char pointers, so they point into these copies, which must stay
    // unchanged until the exec. All of it is built before the fork, leaving little for the child
    // to do.
    std::vector<std::string> copies = argv_text;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int report[2];
    // The pipe tells a failed exec from a program that ran. A successful exec closes the child's
    // write end and the parent reads nothing; a failed one sends its errno first.
    if (pipe2(report, O_CLOEXEC) != 0) {
        last_error = errno;
        return -1;
    }
    Fd read_end{report[0]};
    Fd write_end{report[1]};
    // Set up before the fork, so no interrupt key can hit the parent once the child exists.
    ChildSignals child_signals;
    const pid_t pid = fork();
    if (pid < 0) {
        last_error = errno;
        return -1;
    }
    if (pid == 0) {
        // Ignored signals stay ignored across exec, so without this reset the program could not be
        // interrupted from the keyboard.
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        execv(path.c_str(), argv.data());
        const int error = errno;
        (void)!::write(report[1], &error, sizeof error);
        // _exit skips exit handlers and stdio buffers copied from the parent, which must not run
        // or be flushed twice.
        _exit(127);
    }
    // The parent's own write end has to go, or the read below would never see the end of the pipe.
    // The -1 then stops Fd from closing the number again.
    close(write_end.fd);
    write_end.fd = -1;
    int exec_error = 0;
    ssize_t got;
    do {
        got = ::read(read_end.fd, &exec_error, sizeof exec_error);
    } while (got < 0 && errno == EINTR);
    int status = 0;
    // The child is waited for even when its exec failed, so it does not stay behind as a zombie.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            last_error = errno;
            return -1;
        }
    }
    if (got == static_cast<ssize_t>(sizeof exec_error)) {
        last_error = exec_error;
        return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Death by a signal is given the shell's way: SIGINT, number 2, gives 130.
    return 128 + WTERMSIG(status);
}

}  // namespace

int program_run(const std::string& path, const std::vector<std::string>& args) {
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    // Must outlive run_child, so that the display comes back only after the child has ended and
    // the signal actions are restored.
    TerminalHandOver hand_over;
    return run_child(path, argv);
}

int shell_run(const std::string& prompt) {
    std::string shell = env_get("SHELL");
    // execv does no PATH search, so a bare name in $SHELL could not be started by name; it gives
    // way to /bin/sh, like a path that is not executable.
    if (shell.empty() || shell[0] != '/' || !file_is_executable(shell)) shell = "/bin/sh";
    TerminalHandOver hand_over;
    // Written after the display is suspended, so the text lands on the screen the shell will use.
    const std::string text = "\n" + prompt + "\n";
    (void)!::write(STDOUT_FILENO, text.data(), text.size());
    return run_child(shell, {shell});
}

// Only a stored setting: File::write does not look at it, so code that saves has to test it and
// call sync itself.
bool verify_flag_get() { return verify_on; }
void verify_flag_set(bool on) { verify_on = on; }
