#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <chrono>

// The few calls the process core uses that not every POSIX system has, each with a portable
// fallback beside it (processplatform_posix.cpp), so the core builds on macOS as well.
namespace zorv::platform {

// A pipe whose both ends are close-on-exec.
bool closeOnExecPipe(int fds[2]);

// A connected pair of stream sockets, both close-on-exec.
bool closeOnExecSocketPair(int fds[2]);

// Asks the spawn to close every descriptor from `lowest` up in the child; false when the system
// cannot, and then only close-on-exec keeps ours out of it.
bool closeFrom(posix_spawn_file_actions_t* actions, int lowest);

// Waits until the child may have exited, or `limit` passed: at once through a descriptor for the
// process where the system has one, else in short sleeps that grow.
class ExitWatch {
public:
    explicit ExitWatch(pid_t pid);
    ExitWatch(const ExitWatch&) = delete;
    ExitWatch& operator=(const ExitWatch&) = delete;
    ~ExitWatch();

    void wait(std::chrono::steady_clock::duration limit);

private:
    int m_fd = -1;
    std::chrono::milliseconds m_pause{1};
};

} // namespace zorv::platform
