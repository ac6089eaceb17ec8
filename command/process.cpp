#include "process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

extern char** environ;

namespace zorv {
namespace {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    void reset(int fd = -1) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// Our end of a pipe must not sit on 0-2: when the parent runs with those closed, a dup2 onto
// itself would keep close-on-exec and the child would lose the stream.
bool liftAboveStdio(int& fd) {
    if (fd > 2) {
        return true;
    }
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int saved = errno;
    ::close(fd);
    fd = moved;
    errno = saved;
    return moved >= 0;
}

bool makePipe(Fd& readEnd, Fd& writeEnd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    bool ok = liftAboveStdio(fds[0]);
    ok = liftAboveStdio(fds[1]) && ok;
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    return ok;
}

// stdin goes through a socket so that a child that stops reading gives EPIPE, not SIGPIPE.
bool makeStdinChannel(Fd& ours, Fd& childs) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        return false;
    }
    bool ok = liftAboveStdio(fds[0]);
    ok = liftAboveStdio(fds[1]) && ok;
    ours.reset(fds[0]);
    childs.reset(fds[1]);
    if (ok) {
        ::shutdown(ours.get(), SHUT_RD);
        ::shutdown(childs.get(), SHUT_WR);
    }
    return ok;
}

void setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
}

// Appends what is readable now; false at end of file or on error.
bool drain(int fd, std::string& into) {
    constexpr std::size_t kChunk = 64 * 1024;
    for (;;) {
        const std::size_t old = into.size();
        ssize_t n;
        if (into.capacity() - old < kChunk) {
            // Nearly full: grow only once more output has come, so that an output ending at
            // the capacity is not copied into a buffer twice its size at end of file.
            char spill[kChunk];
            n = ::read(fd, spill, kChunk);
            if (n > 0 && std::size_t(n) > into.capacity() - old) {
                into.reserve(std::max(into.capacity() * 2, old + kChunk));
            }
            if (n > 0) {
                into.append(spill, std::size_t(n));
            }
        } else {
            into.resize(old + kChunk);
            n = ::read(fd, into.data() + old, kChunk);
            into.resize(old + (n > 0 ? static_cast<std::size_t>(n) : 0));
        }
        if (n > 0) {
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        }
        return false;
    }
}

using Clock = std::chrono::steady_clock;

// Waits until the child may have exited or `limit` passed. Linux tells at once through a
// pidfd; elsewhere, and on kernels without one, short sleeps that grow.
class ExitWait {
public:
    explicit ExitWait(pid_t pid) {
#if defined(SYS_pidfd_open)
        m_fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
        (void)pid;
#endif
    }
    ExitWait(const ExitWait&) = delete;
    ExitWait& operator=(const ExitWait&) = delete;
    ~ExitWait() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    void wait(Clock::duration limit) {
        if (m_fd >= 0) {
            pollfd fd{m_fd, POLLIN, 0};
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(limit).count();
            ::poll(&fd, 1, static_cast<int>(std::min<long long>(ms, 60'000)));
            return;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(m_pause, limit));
        m_pause = std::min(m_pause * 2, std::chrono::milliseconds(20));
    }

private:
    int m_fd = -1;
    std::chrono::milliseconds m_pause{1};
};

// Reaps the child by its pid. With a deadline it gives up when that passes and returns false:
// a command may close its output and still run on.
bool reap(pid_t pid, ProcessResult& r, std::optional<Clock::time_point> deadline = {}) {
    std::optional<ExitWait> exit;
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(pid, &status, deadline ? WNOHANG : 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return true; // SIGCHLD ignored: the kernel has reaped it already
        }
        if (got == pid) {
            if (WIFEXITED(status)) {
                r.exited = true;
                r.exitStatus = WEXITSTATUS(status);
            } else if (WIFSIGNALED(status)) {
                r.termSignal = WTERMSIG(status);
            }
            return true;
        }
        const auto now = Clock::now();
        if (now >= *deadline) {
            return false;
        }
        if (!exit) {
            exit.emplace(pid);
        }
        exit->wait(*deadline - now);
    }
}

} // namespace

ProcessResult runProcess(const ProcessSpec& spec) {
    ProcessResult r;
    Fd outRead, outWrite, errRead, errWrite, inOurs, inChild;
    const bool pipesOk = makePipe(outRead, outWrite) &&
                         (spec.mergeStderr || makePipe(errRead, errWrite)) &&
                         (!spec.feedStdin || makeStdinChannel(inOurs, inChild));
    if (!pipesOk) {
        r.startError = errno ? errno : EMFILE;
        return r;
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attr);
    if (spec.feedStdin) {
        ::posix_spawn_file_actions_adddup2(&actions, inChild.get(), 0);
    } else {
        ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    ::posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1);
    ::posix_spawn_file_actions_adddup2(&actions, spec.mergeStderr ? outWrite.get() : errWrite.get(),
                                       2);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // A new session is also a new process group; asking for both would make setpgid fail.
    const short group = spec.newSession ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
    ::posix_spawnattr_setflags(&attr, group | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    ::posix_spawnattr_setpgroup(&attr, 0);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setsigdefault(&attr, &all);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(spec.program.c_str()));
    for (const auto& a : spec.args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (spec.environment) {
        for (const auto& e : *spec.environment) {
            envp.push_back(const_cast<char*>(e.c_str()));
        }
        envp.push_back(nullptr);
    }

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, spec.program.c_str(), &actions, &attr, argv.data(),
                                 spec.environment ? envp.data() : environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        r.startError = rc;
        return r;
    }
    r.started = true;
    // Keep no copy of the child's ends, or end of file would never come.
    outWrite.reset();
    errWrite.reset();
    inChild.reset();

    setNonBlocking(outRead.get());
    if (errRead) {
        setNonBlocking(errRead.get());
    }
    std::size_t written = 0;
    if (inOurs) {
        setNonBlocking(inOurs.get());
        if (spec.stdinData.empty()) {
            inOurs.reset();
        }
    }

    const auto deadline = spec.timeout ? Clock::now() + *spec.timeout : Clock::time_point::max();
    while (outRead || errRead) {
        pollfd fds[3];
        int n = 0;
        int outIdx = -1, errIdx = -1, inIdx = -1;
        if (outRead) {
            outIdx = n;
            fds[n++] = {outRead.get(), POLLIN, 0};
        }
        if (errRead) {
            errIdx = n;
            fds[n++] = {errRead.get(), POLLIN, 0};
        }
        if (inOurs) {
            inIdx = n;
            fds[n++] = {inOurs.get(), POLLOUT, 0};
        }
        int waitMs = -1;
        if (spec.timeout) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                r.timedOut = true;
                break;
            }
            waitMs = static_cast<int>(std::min<long long>(left.count() + 1, 60'000));
        }
        const int ready = ::poll(fds, static_cast<nfds_t>(n), waitMs);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (outIdx >= 0 && fds[outIdx].revents && !drain(outRead.get(), r.out)) {
            outRead.reset();
        }
        if (errIdx >= 0 && fds[errIdx].revents && !drain(errRead.get(), r.err)) {
            errRead.reset();
        }
        if (inIdx >= 0 && fds[inIdx].revents) {
            const ssize_t w = ::send(inOurs.get(), spec.stdinData.data() + written,
                                     spec.stdinData.size() - written, MSG_NOSIGNAL);
            if (w > 0) {
                written += static_cast<std::size_t>(w);
            }
            if ((w < 0 && errno != EINTR && errno != EAGAIN) || written == spec.stdinData.size()) {
                inOurs.reset();
            }
        }
    }
    outRead.reset();
    errRead.reset();
    inOurs.reset();
    if (!r.timedOut && spec.returnAtEndOfOutput) {
        // Most children end with their output; a moment's grace spares them a reaper thread.
        if (!reap(pid, r, Clock::now() + std::chrono::milliseconds(50))) {
            std::thread([pid] {
                ProcessResult ignored;
                reap(pid, ignored);
            }).detach();
        }
        return r;
    }
    if (!r.timedOut && !reap(pid, r, spec.timeout ? std::optional(deadline) : std::nullopt)) {
        r.timedOut = true;
    }
    if (r.timedOut) {
        ::kill(-pid, SIGKILL);
        reap(pid, r);
    }
    return r;
}

} // namespace zorv
