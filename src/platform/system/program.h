#pragma once
// Child programs: converters and the user's shell, with the terminal handed to them.
#include <string>
#include <vector>

// Runs exactly that program with those arguments (no shell, no search path),
// with the terminal handed to it. Returns its exit status, or -1 when it could
// not be started (file_error() tells why).
int program_run(const std::string& path, const std::vector<std::string>& args);
// The user's interactive shell ($SHELL, else /bin/sh), after printing prompt.
int shell_run(const std::string& prompt);
