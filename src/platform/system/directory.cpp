/*
 * Answers questions about the file system with fresh system calls and keeps no state of its own
 * between calls. A listing or free-space query that fails leaves its errno with
 * file_internal::error_store, where file_error picks it up. The places to switch between are built
 * from the root, the home directory and the mount table, whose text is parsed apart from its
 * reading so that it can be given any text. Wildcards are matched on strings alone, base name and
 * extension separately.
 */
#include "platform/system/directory.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "platform/system/file_guard.h"
#include "platform/system/path.h"
#include "platform/system/text.h"

bool dir_list(const std::string& dir, std::vector<DirEntry>& out) {
    out.clear();
    std::unique_ptr<DIR, int (*)(DIR*)> handle(opendir(dir.c_str()), closedir);
    if (!handle) {
        file_internal::error_store(errno);
        return false;
    }
    struct stat self {};
    struct stat root {};
    // The root is known by device and inode, not by spelling, so "/." or a link to "/" also loses
    // its ".." entry. If either stat fails, ".." is kept.
    const bool at_root = ::stat(dir.c_str(), &self) == 0 && ::stat("/", &root) == 0 && self.st_dev == root.st_dev &&
                         self.st_ino == root.st_ino;
    while (const dirent* entry = readdir(handle.get())) {
        const std::string name = entry->d_name;
        if (name == "." || (name == ".." && at_root)) continue;
        // Looked up relative to the open directory, so the entry comes from the directory being
        // read even if its path is renamed meanwhile. A link that points nowhere fails here and is
        // skipped.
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
    // ".." comes first, the rest in byte order: "Zoo" sorts before "apple".
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) {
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
        // A backslash without three octal digits after it is copied as it stands.
        if (text[i] == '\\' && i + 3 < text.size() &&
            std::all_of(text.begin() + static_cast<long>(i) + 1, text.begin() + static_cast<long>(i) + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a blank.
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> removable_mounts(const std::string& mounts_text) {
    // No destructor to register at the first call: that registration can take
    // heap of its own, which the main screen's bell would take for a leak.
    static constexpr std::string_view PLACES[] = {"/media/", "/mnt/", "/run/media/"};
    std::vector<std::string> out;
    for_each_line(mounts_text, [&](std::string_view line) {
        // The mount point is the second field.
        constexpr std::string_view BLANKS = " \t";
        // On a blank or one-field line npos passes through the searches that follow, and the line
        // is dropped at the check below.
        const size_t device = line.find_first_not_of(BLANKS);
        const size_t after_device = line.find_first_of(BLANKS, device);
        const size_t from = line.find_first_not_of(BLANKS, after_device);
        if (from == std::string_view::npos) return;
        // Unescaped after the split, since an escaped blank inside the mount point must not end
        // the field. With no blank after it, the length is huge and substr stops at the line's
        // end.
        const std::string point =
            unescape_mount(std::string(line.substr(from, line.find_first_of(BLANKS, from) - from)));
        const bool removable = std::any_of(std::begin(PLACES), std::end(PLACES), [&](std::string_view place) {
            // Strictly longer than the place, so "/media/" by itself does not count.
            return point.size() > place.size() && point.compare(0, place.size(), place) == 0;
        });
        if (removable && std::find(out.begin(), out.end(), point) == out.end()) out.push_back(point);
    });
    return out;
}

std::vector<std::string> drive_list() {
    std::vector<std::string> out{"/"};
    const std::string home = home_dir();
    if (home != "/") out.push_back(home);
    for (const std::string& point : removable_mounts(file_text("/proc/mounts"))) {
        // A home directory that is itself a removable mount is listed once.
        if (std::find(out.begin(), out.end(), point) == out.end()) out.push_back(point);
    }
    return out;
}

uint64_t disk_free(const std::string& dir) {
    struct statvfs vfs {};
    if (statvfs(dir.c_str(), &vfs) != 0) {
        file_internal::error_store(errno);
        return 0;
    }
    // Blocks open to unprivileged users, widened before multiplying so that a large disk does not
    // overflow. 0 can mean a full disk as well as a failure; the failure also stores an error.
    return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

namespace {

bool glob_match(const char* pattern, const char* text) {
    // Iterative '*' with one back-track point: linear enough for file names.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*text) {
        // A '*' in the pattern is kept out of the literal comparison, or it would lose its meaning
        // against a '*' in the text.
        if (*pattern == '?' || (*pattern && *pattern != '*' && *pattern == *text)) {
            ++pattern;
            ++text;
        } else if (*pattern == '*') {
            star = pattern++;
            resume = text;
        } else if (star) {
            // The last '*' takes one more character and matching resumes behind it. "*ab" on "aab"
            // fails at the second 'a', goes back with '*' holding the first 'a', then matches
            // "ab".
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

// Both are split at their last dot, and a name without one has an empty extension: "*.*" matches
// "README", and "*.gz" matches "a.tar.gz" with base "a.tar". A pattern without a dot is held
// against the whole name, so "*" matches everything. Case counts.
bool wildcard_match(const std::string& pattern, const std::string& name) {
    const size_t pattern_dot = pattern.find_last_of('.');
    if (pattern_dot == std::string::npos) return glob_match(pattern.c_str(), name.c_str());
    const size_t name_dot = name.find_last_of('.');
    const std::string base = name_dot == std::string::npos ? name : name.substr(0, name_dot);
    const std::string ext = name_dot == std::string::npos ? std::string() : name.substr(name_dot + 1);
    return glob_match(pattern.substr(0, pattern_dot).c_str(), base.c_str()) &&
           glob_match(pattern.substr(pattern_dot + 1).c_str(), ext.c_str());
}
