#pragma once
// Paths, directories, the home directory and the environment.
#include <string>

// Creates dir and its missing parents (mode 0700); true when it is a directory afterwards.
bool dir_create(const std::string& dir);
std::string temp_dir();  // $TMPDIR or /tmp
// Flushes dir's entries to the device, so a rename in it survives a crash.
bool dir_sync(const std::string& dir);
// A base directory of the user's: $variable when it is absolute (a relative
// one is invalid and ignored), else under_home inside the home directory.
std::string xdg_base_dir(const char* variable, const char* under_home);

std::string dir_current();
bool dir_change(const std::string& path);
std::string path_dirname(const std::string& path);
std::string path_basename(const std::string& path);
std::string path_join(const std::string& dir, const std::string& name);
std::string home_dir();

std::string env_get(const char* name);  // empty when unset
bool stderr_is_terminal();
