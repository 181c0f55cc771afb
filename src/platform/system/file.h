#pragma once
// Files. Device-level failures go through the critical-error hook (Retry
// repeats the call, Cancel fails it).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <sys/types.h>

#include "platform/system/fd.h"

class File {
public:
    enum class Mode { Read, ReadWrite };
    // Null on failure; file_error() tells why.
    // Only regular files open; anything else fails without blocking.
    static std::unique_ptr<File> open(const std::string& path, Mode mode = Mode::Read);
    // Creates or truncates (a regular file only).
    static std::unique_ptr<File> create(const std::string& path);
    // Creates a new file that must not exist (never through a link).
    static std::unique_ptr<File> create_new(const std::string& path);
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Bytes moved, or -1 on error.
    long read(void* buffer, size_t count);
    long write(const void* buffer, size_t count);
    // count bytes from offset on (fewer at the end), the file position as it
    // was; -1 on error. For threads: no critical-error hook, file_error()
    // untouched.
    long read_at(uint64_t offset, void* buffer, size_t count) const;
    bool seek(uint64_t offset);
    uint64_t tell() const;
    uint64_t size() const;
    // Flushes to the device (used while the write-verify flag is set).
    bool sync();
    const std::string& path() const { return path_; }

private:
    friend class FileFactory;
    friend struct FileAccess;
    File(FileDescriptor fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
    FileDescriptor fd_;
    std::string path_;
};

// errno-style code of the last failed file call, and its text.
int file_error();
std::string file_error_text();

bool file_exists(const std::string& path);  // anything: file or directory
bool file_is_regular(const std::string& path);
bool file_is_directory(const std::string& path);
bool file_is_executable(const std::string& path);
bool file_delete(const std::string& path);
bool file_rename(const std::string& from, const std::string& to);
uint64_t file_size(const std::string& path);

// Where a write to a path lands: the file its links name, or the path itself
// when it is no link or its link names nothing (then the link is replaced).
struct WriteTarget {
    std::string path;
    // When links of another user's were followed: the owner the file there
    // must still have when it is replaced; -1 otherwise.
    long owner = -1;
};
// False, with file_error() telling why, for a loop of links (ELOOP) and, when
// running as root, for a link root may not follow (EPERM).
bool write_target_find(const std::string& path, WriteTarget& target);
// Whether root may follow a user's link (owned by link_owner, in a directory
// of dir_owner, to a file of named_owner): only when the link's owner owns both
// its directory and what it names (the protected_symlinks rule, with the named
// file's owner added), so a user's link cannot aim root at a file not the
// user's. Root's own links, and anyone else's following, are not asked about:
// the kernel's rules and the file's rights apply.
bool link_may_be_followed(uid_t link_owner, uid_t dir_owner, uid_t named_owner);

// Puts the finished temporary file temp_path (temp its open file, or null)
// in the place of target: with the owner, group and mode of the file
// replaced, or the mode a new file gets. It is renamed over the target, or,
// when the target has other hard links or its owner cannot be given to a new
// file, copied into it in place and then removed. With flush, the bytes and
// the new name reach the device. False, with file_error() telling why, when
// it cannot be done; the target then keeps its bytes unless a copy in place
// failed part way, when temp is renamed over it so that it holds the whole
// new file.
bool file_replace(File* temp, const std::string& temp_path, const WriteTarget& target, bool flush);

// A new, exclusively created file with a unique name ending in suffix in dir.
// Returns the file and stores its path; null when dir cannot take one.
std::unique_ptr<File> temp_file_create(const std::string& dir, const std::string& suffix, std::string& path);

// Write-verify flag: while set, saves fsync their output.
bool verify_flag_get();
void verify_flag_set(bool on);

// Critical errors: code as the DOS critical-error codes (0 write protected,
// 1 unknown unit, 2 not ready, 10/11/12 write/read/general fault), the path
// concerned. Returns true to retry, false to fail the call.
using CriticalErrorHook = std::function<bool(int code, const std::string& path, bool retry_allowed)>;
void critical_error_hook_set(CriticalErrorHook hook);
// The critical-error code of an errno value met while reading, writing or
// doing anything else with a file; -1 for an ordinary failure.
enum class FileDirection { Read, Write, Other };
int critical_error_code(int error, FileDirection direction);
