#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zorv {

// One child process, run to its end. Used by the shell runner and the privileged backends.
struct ProcessSpec {
    std::string program;           // absolute path, started directly (no PATH search)
    std::vector<std::string> args; // argv[1..]
    std::optional<std::vector<std::string>> environment; // NAME=value; unset: inherit ours
    std::string stdinData;                            // written to the child's stdin, then closed
    bool feedStdin = false;                           // false: stdin is /dev/null
    bool mergeStderr = false;                         // stderr on the stdout pipe, interleaved
    std::optional<std::chrono::milliseconds> timeout; // kills the whole process group
    bool newSession = false; // its own session, with no controlling terminal to read
    // Return once the output has ended: a child still running then is reaped in the background
    // (its exit status stays unknown) and the time-out only bounds the output.
    bool returnAtEndOfOutput = false;
};

// How a child ended, and the one number that goes with it.
struct ProcessEnd {
    enum class Kind {
        NotStarted,  // code: the errno of the failed start
        Exited,      // code: its exit status
        Signalled,   // code: the signal that ended it
        TimedOut,    // killed, with its whole group, at the time-out
        LeftRunning, // its output ended first; it is reaped in the background
        StatusLost,  // reaped by the kernel (SIGCHLD ignored): ended, status unknown
    };
    Kind kind = Kind::NotStarted;
    int code = 0;
};

struct ProcessResult {
    ProcessEnd end;
    std::string out; // raw bytes (with stderr when merged)
    std::string err;

    bool started() const { return end.kind != ProcessEnd::Kind::NotStarted; }
    bool exited() const { return end.kind == ProcessEnd::Kind::Exited; }
    bool exitedWith(int status) const { return exited() && end.code == status; }
    bool timedOut() const { return end.kind == ProcessEnd::Kind::TimedOut; }
};

// Runs the child in its own process group (or session) with only fds 0-2 inherited and default
// signal handling, reads its output until end of file (or the time-out) and reaps it by pid.
ProcessResult runProcess(const ProcessSpec& spec);

} // namespace zorv
