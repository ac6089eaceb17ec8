/*
 * Builds the same calls from plain POSIX: descriptors are created first and flagged in a second
 * step. ExitWatch ignores the pid and only sleeps.
 */
#include "command/processplatform.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace zorv::platform {

namespace {

bool setCloseOnExec(int fds[2]) {
    for (int i = 0; i < 2; ++i) {
        // On failure both ends are closed, so a caller that gets false owns no descriptor.
        if (::fcntl(fds[i], F_SETFD, FD_CLOEXEC) != 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            return false;
        }
    }
    return true;
}

} // namespace

bool closeOnExecPipe(int fds[2]) {
    return ::pipe(fds) == 0 && setCloseOnExec(fds);
}

bool closeOnExecSocketPair(int fds[2]) {
    return ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0 && setCloseOnExec(fds);
}

bool closeFrom(posix_spawn_file_actions_t*, int) {
    return false;
}

ExitWatch::ExitWatch(pid_t) {}

ExitWatch::~ExitWatch() = default;

void ExitWatch::wait(std::chrono::steady_clock::duration limit) {
    // Successive calls sleep 1, 2, 4, 8, 16, then 20 ms, each cut to `limit`.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(m_pause, limit));
    m_pause = std::min(m_pause * 2, std::chrono::milliseconds(20));
}

} // namespace zorv::platform
