/*
 * Forks so that giving up root, which setuid makes permanent, stays confined to a child, while the
 * parent keeps its rights and goes on with the suite. The child's exit status is the only result
 * the parent reads: anything but CHILD_PASSED fails the calling test, and the details are in what
 * the child printed.
 */
#include "support/unprivileged.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr int CHILD_PASSED = 0;
constexpr int CHILD_FAILED = 1;
constexpr int CHILD_SETUP_FAILED = 2;

// lchown changes a symbolic link itself, so whatever a link points to outside the tree keeps its
// owner.
bool give_tree(const std::string& dir, uid_t uid, gid_t gid) {
    if (lchown(dir.c_str(), uid, gid) != 0) return false;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(dir, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        if (lchown(it->path().c_str(), uid, gid) != 0) return false;
    // The loop ends on an iteration error as well as at the end of the tree; this tells the two
    // apart.
    return !error;
}

// In the child: becomes nobody, owning dir. Says why not on stderr.
bool become_nobody(const std::string& dir) {
    const passwd* nobody = getpwnam("nobody");
    if (!nobody || nobody->pw_uid == 0) {
        std::fprintf(stderr, "run_unprivileged: no user nobody\n");
        return false;
    }
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    // The order matters: setuid comes last because the steps before it need root. setgroups drops
    // root's supplementary groups, which setgid and setuid would leave in place.
    if (!give_tree(dir, uid, gid) || setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) {
        std::fprintf(stderr, "run_unprivileged: cannot become nobody: %s\n", std::strerror(errno));
        return false;
    }
    if (geteuid() == 0 || access(dir.c_str(), R_OK | W_OK | X_OK) != 0) {
        std::fprintf(stderr, "run_unprivileged: nobody cannot use %s (its parents must be searchable)\n",
                     dir.c_str());
        return false;
    }
    return true;
}

}  // namespace

void run_unprivileged(const std::string& dir, const std::function<void()>& body) {
    if (geteuid() != 0) {
        body();
        return;
    }
    // Output still buffered at the fork would be copied into the child and printed twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
        int status = CHILD_SETUP_FAILED;
        if (become_nobody(dir)) {
            try {
                body();
                // A failed ASSERT merely returns from body, so the outcome is read from gtest's
                // state.
                status = ::testing::Test::HasFailure() ? CHILD_FAILED : CHILD_PASSED;
            } catch (...) {
                std::fprintf(stderr, "run_unprivileged: the body threw\n");
                status = CHILD_FAILED;
            }
        }
        std::fflush(nullptr);
        // No exit handlers: they belong to the parent's run of the suite.
        _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child) << std::strerror(errno);
    ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), CHILD_PASSED) << "the unprivileged part failed (its report is above)";
}
