#pragma once
// Shared by the system sources: the last failure's errno and the guard that
// routes device-level failures to the critical-error hook.
#include <cerrno>
#include <string>

#include "platform/system/file.h"
#include "platform/system/signals.h"

namespace file_internal {

void error_store(int error);
bool critical_retry(int code, const std::string& path);

// Runs a system call again while it is interrupted, unless a quit signal
// waits: then the call's failure hands it to the caller's next poll.
template <typename Call>
auto retried(Call call) -> decltype(call()) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR || signal_quit_pending()) return result;
    }
}

// Runs a system call as retried does; a device-level failure goes to the
// critical-error hook, which may have it repeated. Returns the call's result,
// leaving errno set.
template <typename Call>
auto guarded(const std::string& path, FileDirection direction, Call call) -> decltype(call()) {
    for (;;) {
        const auto result = retried(call);
        if (result >= 0) return result;
        const int error = errno;
        const int code = error == EINTR ? -1 : critical_error_code(error, direction);
        if (code >= 0 && critical_retry(code, path)) continue;
        error_store(error);
        errno = error;
        return result;
    }
}

}  // namespace file_internal
