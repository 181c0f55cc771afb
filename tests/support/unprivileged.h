#pragma once
// Runs part of a test as a user that file permissions hold back, so that tests
// of unreadable files mean the same when the suite runs as root.
#include <functional>
#include <string>

// Runs body in this process when it is not root. As root, runs it in a forked
// child that first hands dir (and all it holds) to the user nobody and becomes
// that user; the child's failures are reported there and fail the test here.
void run_unprivileged(const std::string& dir, const std::function<void()>& body);
