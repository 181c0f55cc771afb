#pragma once
// Files, directories and programs. Device-level failures go through the
// critical-error hook (Retry repeats the call, Cancel fails it).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class File {
public:
    enum class Mode { Read, ReadWrite };
    // Null on failure; file_error() tells why.
    static std::unique_ptr<File> open(const std::string& path, Mode mode = Mode::Read);
    // Creates or truncates.
    static std::unique_ptr<File> create(const std::string& path);
    // Creates a new file that must not exist (never through a link).
    static std::unique_ptr<File> create_new(const std::string& path);
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Bytes moved, or -1 on error.
    long read(void* buffer, size_t count);
    long write(const void* buffer, size_t count);
    bool seek(uint64_t offset);
    uint64_t tell() const;
    uint64_t size() const;
    // Flushes to the device (used while the write-verify flag is set).
    bool sync();
    const std::string& path() const { return path_; }

private:
    friend class FileFactory;
    File(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::string path_;
};

// errno-style code of the last failed file call, and its text.
int file_error();
std::string file_error_text();

bool file_exists(const std::string& path);      // anything: file or directory
bool file_is_regular(const std::string& path);
bool file_is_directory(const std::string& path);
bool file_is_executable(const std::string& path);
bool file_delete(const std::string& path);
bool file_rename(const std::string& from, const std::string& to);
uint64_t file_size(const std::string& path);
// Gives path the permission bits of model, or those a new file gets
// (0666 less the umask) when model does not exist.
bool file_mode_copy(const std::string& path, const std::string& model);
// The file a path ends at once symbolic links are followed (the path itself
// when it is no link or its target is missing).
std::string path_resolve(const std::string& path);
// Creates dir and its missing parents (mode 0700); true when it is a directory afterwards.
bool dir_create(const std::string& dir);

// A new, exclusively created file with a unique name ending in suffix in dir.
// Returns the file and stores its path; null when dir cannot take one.
std::unique_ptr<File> temp_file_create(const std::string& dir, const std::string& suffix, std::string& path);
std::string temp_dir();  // $TMPDIR or /tmp

std::string dir_current();
bool dir_change(const std::string& path);
std::string path_dirname(const std::string& path);
std::string path_basename(const std::string& path);
std::string path_join(const std::string& dir, const std::string& name);
std::string home_dir();

struct DirEntry {
    std::string name;
    bool directory = false;
    bool hidden = false;   // name starts with '.'
    uint64_t size = 0;
    int64_t mtime = 0;
};
// Regular files and directories of dir ("..", never "."); false when it cannot be read.
bool dir_list(const std::string& dir, std::vector<DirEntry>& out);
// Places to switch between instead of drive letters: "/", home, removable mounts.
std::vector<std::string> drive_list();
uint64_t disk_free(const std::string& dir);

// DOS-style wildcard match of a name against a NAME.EXT pattern.
bool wildcard_match(const std::string& pattern, const std::string& name);

std::string env_get(const char* name);  // empty when unset
bool stderr_is_terminal();

// Runs exactly that program with those arguments (no shell, no search path),
// with the terminal handed to it. Returns its exit status, or -1 when it could
// not be started.
int program_run(const std::string& path, const std::vector<std::string>& args);
// The user's interactive shell ($SHELL, else /bin/sh), after printing prompt.
int shell_run(const std::string& prompt);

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

// The mount points /proc/mounts text names under /media, /mnt and /run/media.
std::vector<std::string> removable_mounts(const std::string& mounts_text);
