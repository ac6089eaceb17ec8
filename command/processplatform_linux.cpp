/*
 * Creates descriptors already close-on-exec, in one system call, so no spawn on another thread can
 * fall between creation and flag. ExitWatch opens a pidfd when constructed and polls it in wait;
 * without one, wait sleeps instead.
 */
#include "command/processplatform.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace zorv::platform {

bool closeOnExecPipe(int fds[2]) {
    return ::pipe2(fds, O_CLOEXEC) == 0;
}

bool closeOnExecSocketPair(int fds[2]) {
    return ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0;
}

bool closeFrom(posix_spawn_file_actions_t* actions, int lowest) {
    return ::posix_spawn_file_actions_addclosefrom_np(actions, lowest) == 0;
}

ExitWatch::ExitWatch(pid_t pid) {
#if defined(SYS_pidfd_open)
    // A failed call gives -1, which sends wait to its sleeping branch.
    m_fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
#endif
}

ExitWatch::~ExitWatch() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void ExitWatch::wait(std::chrono::steady_clock::duration limit) {
    if (m_fd >= 0) {
        pollfd fd{m_fd, POLLIN, 0};
        // Rounded up: 0.4 ms left polls for 1 ms, where 0 would return at once.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(limit).count();
        ::poll(&fd, 1, static_cast<int>(std::min<long long>(ms, 60'000)));
        return;
    }
    // A kernel without pidfds.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(m_pause, limit));
    m_pause = std::min(m_pause * 2, std::chrono::milliseconds(20));
}

} // namespace zorv::platform
