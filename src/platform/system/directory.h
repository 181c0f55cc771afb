#pragma once
// Directory listings, the places a user switches between, free space and
// DOS-style wildcards.
#include <cstdint>
#include <string>
#include <vector>

struct DirEntry {
    std::string name;
    bool directory = false;
    bool hidden = false;  // name starts with '.'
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

// The mount points /proc/mounts text names under /media, /mnt and /run/media.
std::vector<std::string> removable_mounts(const std::string& mounts_text);
