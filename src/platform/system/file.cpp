#include "platform/system/file.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <sys/param.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system/file_access.h"
#include "platform/system/file_guard.h"
#include "platform/system/path.h"

using file_internal::error_store;
using file_internal::guarded;
using file_internal::retried;

namespace {

int last_error = 0;
const char* last_text = nullptr;  // a reason strerror has no words for
bool verify_on = false;
CriticalErrorHook critical_hook;

}  // namespace

void file_internal::error_store(int error) {
    last_error = error;
    last_text = nullptr;
}

namespace {

void error_store_text(int error, const char* text) {
    last_error = error;
    last_text = text;
}

}  // namespace

bool file_internal::critical_retry(int code, const std::string& path) {
    return critical_hook && critical_hook(code, path, true);
}

int critical_error_code(int error, FileDirection direction) {
    switch (error) {
    case EROFS: return 0;
    case ENXIO:
    case ENODEV: return 1;
    case ENOMEDIUM: return 2;
    case EIO: return direction == FileDirection::Write ? 10 : direction == FileDirection::Read ? 11 : 12;
    default: return -1;
    }
}

void critical_error_hook_set(CriticalErrorHook hook) { critical_hook = std::move(hook); }

int file_error() { return last_error; }
std::string file_error_text() { return last_text ? last_text : std::strerror(last_error); }

class FileFactory {
public:
    static std::unique_ptr<File> make(FileDescriptor fd, const std::string& path) {
        return std::unique_ptr<File>(new File(std::move(fd), path));
    }
};

namespace {

// What is read (sources, settings) must be a regular file: a FIFO would block
// the open and every read past any signal, a device never ends. O_NONBLOCK
// keeps a FIFO put in place after the first look from blocking the open, and
// fstat then refuses it.
bool readable_kind(mode_t mode) { return !S_ISFIFO(mode) && !S_ISCHR(mode) && !S_ISBLK(mode); }

std::unique_ptr<File> open_with(const std::string& path, int flags, FileDirection direction) {
    const bool reading = (flags & O_ACCMODE) == O_RDONLY;
    struct stat st {};
    if (reading && ::stat(path.c_str(), &st) == 0 && !readable_kind(st.st_mode)) {
        error_store(EINVAL);
        return nullptr;
    }
    if (reading) flags |= O_NONBLOCK;
    FileDescriptor fd(guarded(path, direction, [&] { return ::open(path.c_str(), flags | O_CLOEXEC, 0666); }));
    if (!fd) return nullptr;
    if (fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode) || (reading && !S_ISREG(st.st_mode))) {
        error_store(S_ISDIR(st.st_mode) ? EISDIR : reading ? EINVAL : errno);
        return nullptr;
    }
    return FileFactory::make(std::move(fd), path);
}

}  // namespace

std::unique_ptr<File> File::open(const std::string& path, Mode mode) {
    return open_with(path, mode == Mode::Read ? O_RDONLY : O_RDWR,
                     mode == Mode::Read ? FileDirection::Other : FileDirection::Write);
}

std::unique_ptr<File> File::create(const std::string& path) {
    return open_with(path, O_RDWR | O_CREAT | O_TRUNC, FileDirection::Write);
}

std::unique_ptr<File> File::create_new(const std::string& path) {
    return open_with(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, FileDirection::Write);
}

File::~File() = default;

long File::read(void* buffer, size_t count) {
    auto* p = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n =
            guarded(path_, FileDirection::Read, [&] { return ::read(fd_.get(), p + done, count - done); });
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
}

long File::read_at(uint64_t offset, void* buffer, size_t count) const {
    auto* p = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd_.get(), p + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
}

long File::write(const void* buffer, size_t count) {
    const auto* p = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n =
            guarded(path_, FileDirection::Write, [&] { return ::write(fd_.get(), p + done, count - done); });
        if (n < 0) return -1;
        done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
}

bool File::seek(uint64_t offset) {
    if (lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0) {
        error_store(errno);
        return false;
    }
    return true;
}

uint64_t File::tell() const {
    const off_t at = lseek(fd_.get(), 0, SEEK_CUR);
    return at < 0 ? 0 : static_cast<uint64_t>(at);
}

uint64_t File::size() const {
    struct stat st {};
    return fstat(fd_.get(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

bool File::sync() {
    return guarded(path_, FileDirection::Write, [&] { return fsync(fd_.get()); }) == 0;
}

namespace {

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
    return guarded(to, FileDirection::Write, [&] { return rename(from.c_str(), to.c_str()); }) == 0;
}

uint64_t file_size(const std::string& path) {
    struct stat st {};
    return stat_of(path, st) ? static_cast<uint64_t>(st.st_size) : 0;
}

std::unique_ptr<File> temp_file_create(const std::string& dir, const std::string& suffix, std::string& path) {
    static std::mt19937 random{std::random_device{}()};
    static constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uniform_int_distribution<int> pick(0, sizeof LETTERS - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "TEMP~~";
        for (int i = 0; i < 6; ++i) name += LETTERS[pick(random)];
        const std::string candidate = path_join(dir, name + suffix);
        // Not through the critical-error hook: a read-only directory is an
        // ordinary failure here (a load falls back to $TMPDIR), and the name
        // it would show never existed.
        FileDescriptor fd(retried(
            [&] { return ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); }));
        if (fd) {
            path = candidate;
            return FileFactory::make(std::move(fd), candidate);
        }
        if (errno != EEXIST) {
            error_store(errno);
            return nullptr;
        }
    }
    return nullptr;
}

constexpr char FOREIGN_LINK[] = "link owned by another user";
constexpr char NOT_REGULAR[] = "not a regular file";

bool link_may_be_followed(uid_t link_owner, uid_t dir_owner, uid_t named_owner) {
    return link_owner == dir_owner && link_owner == named_owner;
}

bool write_target_find(const std::string& path, WriteTarget& target) {
    const uid_t follower = geteuid();
    std::string current = path;
    long owner = -1;
    for (int hops = 0; hops <= MAXSYMLINKS; ++hops) {
        struct stat link {};
        if (lstat(current.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            target = WriteTarget{current, owner};
            return true;
        }
        std::vector<char> text(PATH_MAX);
        const ssize_t n = readlink(current.c_str(), text.data(), text.size() - 1);
        // A text that fills the buffer may have been cut: following it could
        // lead somewhere else.
        if (n >= static_cast<ssize_t>(text.size()) - 1) {
            error_store(ENAMETOOLONG);
            return false;
        }
        struct stat named {};
        std::string next = n > 0 ? std::string(text.data(), static_cast<size_t>(n)) : std::string();
        if (!next.empty() && next[0] != '/') next = path_join(path_dirname(current), next);
        // A link that names nothing is itself replaced, as a new file.
        if (next.empty() || lstat(next.c_str(), &named) != 0) {
            target = WriteTarget{current, owner};
            return true;
        }
        // Only root's following depends on who made the link.
        if (follower == 0 && link.st_uid != 0) {
            struct stat dir {};
            if (stat(path_dirname(current).c_str(), &dir) != 0 ||
                !link_may_be_followed(link.st_uid, dir.st_uid, named.st_uid)) {
                error_store_text(EPERM, FOREIGN_LINK);
                return false;
            }
            owner = link.st_uid;
        }
        current = next;
    }
    error_store(ELOOP);
    return false;
}

namespace {

struct ReplaceFiles {
    int temp = -1;  // the temporary file
    int dir = -1;   // the target's directory (O_PATH), held so the name checked is the name replaced
    std::string name;
};

// Copies temp's bytes into out from its start and cuts out to their length.
// Room past the old end is taken first, so a full device leaves out as it was;
// touched tells whether out's bytes were changed.
bool copy_into(int temp, int out, off_t old_size, bool& touched) {
    touched = false;
    struct stat from {};
    if (fstat(temp, &from) != 0) return false;
    if (from.st_size > old_size) {
        const int error = posix_fallocate(out, old_size, from.st_size - old_size);
        if (error != 0) {
            if (ftruncate(out, old_size) != 0) touched = true;
            errno = error;
            return false;
        }
    }
    touched = true;
    std::vector<char> buffer(64 * 1024);
    for (off_t at = 0; at < from.st_size;) {
        const ssize_t n = retried([&] { return pread(temp, buffer.data(), buffer.size(), at); });
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t put = retried([&] { return pwrite(out, buffer.data() + done, n - done, at + done); });
            if (put < 0) return false;
            done += put;
        }
        at += n;
    }
    return ftruncate(out, from.st_size) == 0;
}

// How a copy in place went: error 0 when done, else its errno value.
struct InPlace {
    int error = 0;
    bool possible = true;  // false: the target cannot be opened for writing
    bool touched = false;  // the target's bytes were changed
};

// Writes the new bytes into the target itself, keeping its inode: its other
// names, owner and mode.
InPlace replace_in_place(const ReplaceFiles& files, const struct stat& old, bool flush) {
    InPlace result;
    const FileDescriptor out(
        retried([&] { return openat(files.dir, files.name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC); }));
    if (!out) {
        result.error = errno;
        result.possible = false;
        return result;
    }
    struct stat now {};
    // Another file put under the name since it was looked at is left alone.
    if (fstat(out.get(), &now) != 0 || now.st_dev != old.st_dev || now.st_ino != old.st_ino) {
        result.error = EAGAIN;
        return result;
    }
    if (!copy_into(files.temp, out.get(), old.st_size, result.touched) || (flush && fsync(out.get()) != 0))
        result.error = errno;
    return result;
}

bool rename_over(const ReplaceFiles& files, const std::string& temp_path, const std::string& target, bool flush) {
    if (flush && fsync(files.temp) != 0) return false;
    if (retried([&] { return renameat(AT_FDCWD, temp_path.c_str(), files.dir, files.name.c_str()); }) != 0)
        return false;
    // The new name reaches the device too when the data did.
    if (flush) dir_sync(path_dirname(target));
    return true;
}

mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool file_replace(File* temp, const std::string& temp_path, const WriteTarget& target, bool flush) {
    FileDescriptor opened;
    if (!temp)
        opened = FileDescriptor(retried([&] { return ::open(temp_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); }));
    const FileDescriptor dir(
        retried([&] { return ::open(path_dirname(target.path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
    ReplaceFiles files{temp ? FileAccess::descriptor(*temp) : opened.get(), dir.get(), path_basename(target.path)};
    const auto failed = [] {
        error_store(errno);
        return false;
    };
    if (files.temp < 0 || files.dir < 0) return failed();
    struct stat old {};
    const bool exists = fstatat(files.dir, files.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    const bool regular = exists && S_ISREG(old.st_mode);
    // The file a user's link named must still be that user's: the name is
    // checked in the directory held open, where the rename or the copy goes.
    if (target.owner >= 0 && (!regular || static_cast<long>(old.st_uid) != target.owner)) {
        error_store_text(EPERM, FOREIGN_LINK);
        return false;
    }
    // A FIFO, socket or device under the name is not a file to be saved over;
    // only a new name or a link naming nothing takes a new file.
    if (exists && !regular && !S_ISLNK(old.st_mode)) {
        error_store_text(EINVAL, NOT_REGULAR);
        return false;
    }
    // The owner and mode are kept where the file system keeps them; a file
    // system that keeps none (FAT) leaves the new file as it was made.
    if (!regular) {
        fchmod(files.temp, new_file_mode());
        return rename_over(files, temp_path, target.path, flush) || failed();
    }
    struct stat own {};
    if (fstat(files.temp, &own) != 0) return failed();
    bool in_place = old.st_nlink > 1;
    if (!in_place && (own.st_uid != old.st_uid || own.st_gid != old.st_gid))
        in_place = fchown(files.temp, old.st_uid, old.st_gid) != 0;
    // After the owner: a change of owner clears the set-id bits.
    fchmod(files.temp, old.st_mode & 07777);
    if (in_place) {
        const InPlace copy = replace_in_place(files, old, flush);
        if (copy.error == 0) {
            file_delete(temp_path);
            return true;
        }
        if (copy.possible && !copy.touched) {
            error_store(copy.error);
            return false;
        }
        // Cannot be opened for writing: replaced by a new file as before. Cut
        // part way: the name at least holds the whole new file.
        if (!rename_over(files, temp_path, target.path, flush)) return failed();
        if (copy.possible) error_store(copy.error);
        return !copy.possible;
    }
    return rename_over(files, temp_path, target.path, flush) || failed();
}

bool verify_flag_get() { return verify_on; }
void verify_flag_set(bool on) { verify_on = on; }
