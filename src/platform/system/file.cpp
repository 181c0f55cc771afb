#include "platform/system/file.h"

#include <cerrno>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system/file_guard.h"
#include "platform/system/path.h"

using file_internal::error_store;
using file_internal::guarded;
using file_internal::retried;

namespace {

int last_error = 0;
bool verify_on = false;
CriticalErrorHook critical_hook;

}  // namespace

void file_internal::error_store(int error) { last_error = error; }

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
std::string file_error_text() { return std::strerror(last_error); }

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

bool file_mode_copy(const std::string& path, const std::string& model) {
    struct stat st {};
    mode_t mode;
    if (stat(model.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    return chmod(path.c_str(), mode) == 0;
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

bool verify_flag_get() { return verify_on; }
void verify_flag_set(bool on) { verify_on = on; }
