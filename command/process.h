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

// A child started by startProcess and not yet read: our ends of its pipes, its pid and when it
// started (its time-out counts from then). Plain values, so it can be handed to another thread;
// finishProcess takes it over, once.
struct StartedProcess {
    int startError = 0; // the errno of a failed start; nothing below is set then
    int pid = -1;
    int out = -1;
    int err = -1;
    int in = -1;
    std::chrono::steady_clock::time_point at;
};

// runProcess in two halves, for a child started before anyone waits for it: the same spec to
// both.
StartedProcess startProcess(const ProcessSpec& spec);
ProcessResult finishProcess(const ProcessSpec& spec, const StartedProcess& started);

// The signal dispositions the process core relies on, whatever the launcher left: SIGCHLD
// default, or the kernel reaps the children first and every exit status is lost.
void setUpSignalsForChildren();

} // namespace zorv
