#pragma once
// Child programs: converters and the user's shell, with the terminal handed to them.
#include <string>
#include <vector>

// Runs exactly that program with those arguments (no shell, no search path),
// with the terminal handed to it. Returns its exit status, or -1 when it could
// not be started (file_error() tells why).
int program_run(const std::string& path, const std::vector<std::string>& args);
// Adds a call made in every child between fork and exec, for rights a child
// must not inherit. It must be async-signal-safe; adding one twice adds it once.
void program_child_hook_add(void (*hook)());
// The user's interactive shell ($SHELL, else /bin/sh), after printing prompt.
int shell_run(const std::string& prompt);
