#pragma once
// The descriptor under a File, for the system services that hand it to a
// library of their own (never to the layers above).
#include "platform/system/file.h"

struct FileAccess {
    static int descriptor(const File& file) { return file.fd_.get(); }
};
