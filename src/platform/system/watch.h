#pragma once
// Waiting for a file to change, as editors, linkers and build tools change it:
// written and closed, or replaced by a rename onto its name.
#include <string>

#include "platform/system/fd.h"

class FileWatch {
public:
    enum class Event { Changed, Quit, Error };

    // Watches the directory of path for that name. False, with the reason in
    // error, when the directory cannot be watched.
    bool open(const std::string& path, std::string& error);

    // Returns Changed once the file was written and closed or renamed onto its
    // name and then left alone for quiet_ms (a build writes in pieces); Quit
    // when a quit signal arrives; Error, with the reason in error, when the
    // directory itself goes away.
    Event wait(unsigned quiet_ms, std::string& error);

private:
    // Reads the pending events: 1 when one completed a change of the file,
    // 0 when none did, -1 when the directory went away.
    int drain(bool& touched);

    FileDescriptor fd_;
    std::string name_;
};
