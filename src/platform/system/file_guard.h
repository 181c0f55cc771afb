#pragma once
// Shared by the system sources: the last failure's errno and the guard that
// routes device-level failures to the critical-error hook.
#include <cerrno>
#include <string>

#include "platform/system/file.h"

namespace file_internal {

void error_store(int error);
bool critical_retry(int code, const std::string& path);

// Runs a system call; a device-level failure goes to the critical-error hook,
// which may have it repeated. Returns the call's result, leaving errno set.
template <typename Call>
auto guarded(const std::string& path, FileDirection direction, Call call) -> decltype(call()) {
    for (;;) {
        const auto result = call();
        if (result >= 0) return result;
        const int error = errno;
        if (error == EINTR) continue;
        const int code = critical_error_code(error, direction);
        if (code >= 0 && critical_retry(code, path)) continue;
        error_store(error);
        errno = error;
        return result;
    }
}

}  // namespace file_internal
