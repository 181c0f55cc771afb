/*
 * Splits and joins paths purely as text, by their slashes, and reaches directories and the
 * environment through system calls. Variables are read through env_get, which gives an empty
 * string for an unset one, so the fallbacks treat unset and empty alike. When mkdir, getcwd or
 * chdir fails for good, its errno is stored for file_error().
 */
#include "platform/system/path.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system/fd.h"
#include "platform/system/file.h"
#include "platform/system/file_guard.h"

using file_internal::guarded;

// Missing parents are made first, by recursion that ends at "/" or ".", since path_dirname returns
// those unchanged.
bool dir_create(const std::string& dir) {
    if (dir.empty()) return false;
    if (file_is_directory(dir)) return true;
    const std::string parent = path_dirname(dir);
    if (parent != dir && !file_is_directory(parent) && !dir_create(parent)) return false;
    // EEXIST is no failure yet: someone else may have made the directory since the check above.
    // The check below tells a directory from another kind of file.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        file_internal::error_store(errno);
        return false;
    }
    if (file_is_directory(dir)) return true;
    file_internal::error_store(ENOTDIR);
    return false;
}

bool dir_sync(const std::string& dir) {
    const FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd && fsync(fd.get()) == 0;
}

std::string xdg_base_dir(const char* variable, const char* under_home) {
    const std::string base = env_get(variable);
    return !base.empty() && base[0] == '/' ? base : path_join(home_dir(), under_home);
}

std::string temp_dir() {
    const std::string dir = env_get("TMPDIR");
    return dir.empty() ? "/tmp" : dir;
}

std::string dir_current() {
    // ERANGE means the path did not fit, so the buffer doubles, 4096 to 8192 and so on.
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            file_internal::error_store(errno);
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

bool dir_change(const std::string& path) {
    return guarded(path, FileDirection::Other, [&] { return chdir(path.c_str()); }) == 0;
}

// "/usr/lib" gives "/usr", "/usr" gives "/" and "file" gives ".".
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

// An absolute name replaces dir altogether.
std::string path_join(const std::string& dir, const std::string& name) {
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

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

std::string env_get(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}
