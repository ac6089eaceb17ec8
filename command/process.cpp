#include "command/process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

#include "command/processplatform.h"

extern char** environ;

// The child's life in three steps, each its own function: spawn (the descriptors and the
// attributes, every set-up call checked), pump (its output in, its input out, until end of file
// or the time-out), reap (by its pid, now or in the background).
namespace zorv {
namespace {

using Clock = std::chrono::steady_clock;
constexpr Clock::time_point kNoDeadline = Clock::time_point::max();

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
    int release() { return std::exchange(m_fd, -1); }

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

bool adopt(int fds[2], Fd& first, Fd& second) {
    bool ok = liftAboveStdio(fds[0]);
    ok = liftAboveStdio(fds[1]) && ok;
    first.reset(fds[0]);
    second.reset(fds[1]);
    return ok;
}

bool makePipe(Fd& readEnd, Fd& writeEnd) {
    int fds[2];
    return platform::closeOnExecPipe(fds) && adopt(fds, readEnd, writeEnd);
}

// stdin goes through a socket so that a child that stops reading gives EPIPE, not SIGPIPE.
bool makeStdinChannel(Fd& ours, Fd& childs) {
    int fds[2];
    if (!platform::closeOnExecSocketPair(fds) || !adopt(fds, ours, childs)) {
        return false;
    }
    ::shutdown(ours.get(), SHUT_RD);
    ::shutdown(childs.get(), SHUT_WR);
    return true;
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

// The descriptors of one run: ours, and the child's until it has them.
struct Channels {
    Fd outRead, outWrite, errRead, errWrite, inOurs, inChild;

    bool open(const ProcessSpec& spec) {
        return makePipe(outRead, outWrite) && (spec.mergeStderr || makePipe(errRead, errWrite)) &&
               (!spec.feedStdin || makeStdinChannel(inOurs, inChild));
    }
    // Keep no copy of the child's ends, or end of file would never come.
    void releaseChildEnds() {
        outWrite.reset();
        errWrite.reset();
        inChild.reset();
    }
    void close() {
        releaseChildEnds();
        outRead.reset();
        errRead.reset();
        inOurs.reset();
    }
};

class SpawnSetup {
public:
    SpawnSetup() {
        m_actionsOk = ::posix_spawn_file_actions_init(&m_actions) == 0;
        m_attrOk = ::posix_spawnattr_init(&m_attr) == 0;
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    ~SpawnSetup() {
        if (m_actionsOk) {
            ::posix_spawn_file_actions_destroy(&m_actions);
        }
        if (m_attrOk) {
            ::posix_spawnattr_destroy(&m_attr);
        }
    }

    // 0, or the error of the first set-up call that failed.
    int prepare(const ProcessSpec& spec, const Channels& c) {
        if (!m_actionsOk || !m_attrOk) {
            return ENOMEM;
        }
        int rc = spec.feedStdin
                     ? ::posix_spawn_file_actions_adddup2(&m_actions, c.inChild.get(), 0)
                     : ::posix_spawn_file_actions_addopen(&m_actions, 0, "/dev/null", O_RDONLY, 0);
        const int err = spec.mergeStderr ? c.outWrite.get() : c.errWrite.get();
        rc = rc ? rc : ::posix_spawn_file_actions_adddup2(&m_actions, c.outWrite.get(), 1);
        rc = rc ? rc : ::posix_spawn_file_actions_adddup2(&m_actions, err, 2);
        if (rc == 0) {
            // Without it, close-on-exec alone keeps our other descriptors out of the child.
            platform::closeFrom(&m_actions, 3);
        }

        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        // A new session is also a new process group; asking for both would make setpgid fail.
        const short group = spec.newSession ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
        rc = rc ? rc
                : ::posix_spawnattr_setflags(
                      &m_attr, short(group | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
        rc = rc ? rc : ::posix_spawnattr_setpgroup(&m_attr, 0);
        rc = rc ? rc : ::posix_spawnattr_setsigmask(&m_attr, &none);
        rc = rc ? rc : ::posix_spawnattr_setsigdefault(&m_attr, &all);
        return rc;
    }

    // 0 and the child's pid, or the error.
    int spawn(const ProcessSpec& spec, pid_t& pid) {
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
        return ::posix_spawn(&pid, spec.program.c_str(), &m_actions, &m_attr, argv.data(),
                             spec.environment ? envp.data() : environ);
    }

private:
    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attr;
    bool m_actionsOk = false;
    bool m_attrOk = false;
};

// Reads the output and feeds the input until both outputs reach end of file; false when the
// deadline came first.
bool pump(const ProcessSpec& spec, Channels& c, ProcessResult& r, Clock::time_point deadline) {
    setNonBlocking(c.outRead.get());
    if (c.errRead) {
        setNonBlocking(c.errRead.get());
    }
    std::size_t written = 0;
    if (c.inOurs) {
        setNonBlocking(c.inOurs.get());
        if (spec.stdinData.empty()) {
            c.inOurs.reset();
        }
    }
    while (c.outRead || c.errRead) {
        pollfd fds[3];
        int n = 0;
        int outIdx = -1, errIdx = -1, inIdx = -1;
        if (c.outRead) {
            outIdx = n;
            fds[n++] = {c.outRead.get(), POLLIN, 0};
        }
        if (c.errRead) {
            errIdx = n;
            fds[n++] = {c.errRead.get(), POLLIN, 0};
        }
        if (c.inOurs) {
            inIdx = n;
            fds[n++] = {c.inOurs.get(), POLLOUT, 0};
        }
        int waitMs = -1;
        bool last = false;
        if (deadline != kNoDeadline) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // Past the deadline what is there already is still read, once: a child read only
            // after its time-out keeps what it printed.
            last = left.count() <= 0;
            waitMs = last ? 0 : static_cast<int>(std::min<long long>(left.count() + 1, 60'000));
        }
        const int ready = ::poll(fds, static_cast<nfds_t>(n), waitMs);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (outIdx >= 0 && fds[outIdx].revents && !drain(c.outRead.get(), r.out)) {
            c.outRead.reset();
        }
        if (errIdx >= 0 && fds[errIdx].revents && !drain(c.errRead.get(), r.err)) {
            c.errRead.reset();
        }
        if (inIdx >= 0 && fds[inIdx].revents) {
            const ssize_t w = ::send(c.inOurs.get(), spec.stdinData.data() + written,
                                     spec.stdinData.size() - written, MSG_NOSIGNAL);
            if (w > 0) {
                written += static_cast<std::size_t>(w);
            }
            if ((w < 0 && errno != EINTR && errno != EAGAIN) || written == spec.stdinData.size()) {
                c.inOurs.reset();
            }
        }
        if (last && (c.outRead || c.errRead)) {
            return false;
        }
    }
    return true;
}

// Reaps the child by its pid, waiting at most until the deadline; false when it still runs.
bool reap(pid_t pid, ProcessEnd& end, Clock::time_point deadline = kNoDeadline) {
    std::optional<platform::ExitWatch> exit;
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(pid, &status, deadline != kNoDeadline ? WNOHANG : 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // SIGCHLD ignored: the kernel reaped it already and kept no status.
            end = {ProcessEnd::Kind::StatusLost, 0};
            return true;
        }
        if (got == pid) {
            if (WIFSIGNALED(status)) {
                end = {ProcessEnd::Kind::Signalled, WTERMSIG(status)};
            } else {
                end = {ProcessEnd::Kind::Exited, WEXITSTATUS(status)};
            }
            return true;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            return false;
        }
        if (!exit) {
            exit.emplace(pid);
        }
        exit->wait(deadline - now);
    }
}

void reapInBackground(pid_t pid) {
    std::thread([pid] {
        ProcessEnd ignored;
        reap(pid, ignored);
    }).detach();
}

} // namespace

StartedProcess startProcess(const ProcessSpec& spec) {
    StartedProcess started;
    Channels channels;
    if (!channels.open(spec)) {
        started.startError = errno ? errno : EMFILE;
        return started;
    }
    SpawnSetup setup;
    pid_t pid = -1;
    int rc = setup.prepare(spec, channels);
    rc = rc ? rc : setup.spawn(spec, pid);
    if (rc != 0) {
        started.startError = rc;
        return started;
    }
    channels.releaseChildEnds();
    started.at = Clock::now();
    started.pid = pid;
    started.out = channels.outRead.release();
    started.err = channels.errRead.release();
    started.in = channels.inOurs.release();
    return started;
}

ProcessResult finishProcess(const ProcessSpec& spec, const StartedProcess& started) {
    ProcessResult r;
    if (started.startError != 0) {
        r.end = {ProcessEnd::Kind::NotStarted, started.startError};
        return r;
    }
    Channels channels;
    channels.outRead.reset(started.out);
    channels.errRead.reset(started.err);
    channels.inOurs.reset(started.in);
    const pid_t pid = started.pid;

    const Clock::time_point deadline = spec.timeout ? started.at + *spec.timeout : kNoDeadline;
    bool inTime = pump(spec, channels, r, deadline);
    channels.close();
    if (inTime && spec.returnAtEndOfOutput) {
        // Most children end with their output; a moment's grace spares them a reaper thread.
        if (!reap(pid, r.end, Clock::now() + std::chrono::milliseconds(50))) {
            r.end = {ProcessEnd::Kind::LeftRunning, 0};
            reapInBackground(pid);
        }
        return r;
    }
    // End of file is not the end of the child: it may have closed its output and run on.
    inTime = inTime && reap(pid, r.end, deadline);
    if (!inTime) {
        ::kill(-pid, SIGKILL);
        ProcessEnd killed;
        reap(pid, killed);
        r.end = {ProcessEnd::Kind::TimedOut, 0};
    }
    return r;
}

ProcessResult runProcess(const ProcessSpec& spec) {
    return finishProcess(spec, startProcess(spec));
}

void setUpSignalsForChildren() {
    std::signal(SIGCHLD, SIG_DFL);
}

} // namespace zorv
