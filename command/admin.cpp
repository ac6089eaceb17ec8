#include "command/admin.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "command/process.h"
#include "zorv/rootscripts.h"
#include "zorv/settings.h"

namespace zorv {
namespace {

// The status as a shell reports it: a signal as 128 plus its number; a status the kernel did not
// keep (SIGCHLD ignored) as 128.
int shellStatus(const ProcessEnd& end) {
    switch (end.kind) {
    case ProcessEnd::Kind::Exited:
        return end.code;
    case ProcessEnd::Kind::Signalled:
        return 128 + end.code;
    default:
        return 128;
    }
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) {
        s.pop_back();
    }
    return s;
}

// Only what an elevator and its authentication dialog need; nothing of ours leaks to root.
std::vector<std::string> elevatorEnvironment() {
    std::vector<std::string> env{"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
    for (const char* key : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR",
                            "DBUS_SESSION_BUS_ADDRESS", "LANG", "LC_ALL", "LC_MESSAGES"}) {
        if (const char* value = std::getenv(key)) {
            env.push_back(std::string(key) + "=" + value);
        }
    }
    return env;
}

// A helper only counts as installed when root owns it and nobody else can change it; the build
// tree's is its builder's, but no one else may change it either.
bool usableHelper(const std::string& path, bool installed) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           (!installed || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
           (st.st_mode & S_IXUSR);
}

// The fallback root side: the marker first, then root's own process state as the helper sets
// it, then the script read whole from stdin and run by this same shell, so that it is in no
// process's argv; its own stdin is the null device.
std::string fallbackRootSide() {
    // One line, as pkexec logs and ps show the argument: the state file's commands without
    // its comments.
    std::string side = "printf '\\036zorv-root\\036' >&2; ";
    std::string_view state = embedded::kRootState;
    while (!state.empty()) {
        const std::size_t end = std::min(state.find('\n'), state.size());
        const std::string_view line = state.substr(0, end);
        if (!line.empty() && line.front() != '#') {
            side.append(line).append("; ");
        }
        state.remove_prefix(std::min(end + 1, state.size()));
    }
    return side + "script=$(cat) || exit 1; exec </dev/null; eval \"$script\"";
}

// pkexec's words when it has no agent to ask (and, in a session without a terminal, no text
// agent either).
// pkexec's words when polkit's own service cannot be reached.
bool saysNoAuthority(const std::string& message) {
    return message.find("Error getting authority") != std::string::npos;
}

bool saysNoAgent(const std::string& message) {
    return message.find("No authentication agent found") != std::string::npos ||
           message.find("Error creating textual authentication agent") != std::string::npos;
}

} // namespace

std::string AdminError::text() const {
    switch (kind) {
    case Kind::Dismissed:
        return "The administrator authentication was dismissed (exit status " +
               std::to_string(exitStatus) + ")" + (message.empty() ? "" : ": " + message);
    case Kind::NotAuthorized:
        return "Not authorised to run the command as an administrator (exit status " +
               std::to_string(exitStatus) + ")" + (message.empty() ? "" : ": " + message);
    case Kind::NoAgent:
        return "No authentication agent is running to ask for the administrator password (exit "
               "status " +
               std::to_string(exitStatus) + ")" + (message.empty() ? "" : ": " + message);
    case Kind::NoAuthority:
        return "The system's authorization service is not running (exit status " +
               std::to_string(exitStatus) + ")" + (message.empty() ? "" : ": " + message);
    case Kind::ElevatorMissing:
        return "No administrator authentication is available: " + message;
    case Kind::StartFailed:
        return "The administrator authentication could not be started: " + message;
    case Kind::ScriptFailed:
        return "The command failed with exit status " + std::to_string(exitStatus) +
               (message.empty() ? "" : ": " + message);
    }
    return message;
}

Ending AdminOutcome::ending() const {
    if (!error) {
        return result ? Ending::Done : Ending::Refused;
    }
    switch (error->kind) {
    case AdminError::Kind::Dismissed:
        return Ending::Cancelled;
    case AdminError::Kind::ScriptFailed:
        return Ending::Failed;
    default:
        return Ending::Refused;
    }
}

std::string AdminOutcome::reason() const {
    if (!error) {
        return result ? std::string() : "The administrator authentication could not be run.";
    }
    return error->message.empty() ? error->text() : error->message;
}

PkexecBackend::PkexecBackend(std::string pkexecPath, std::string helperPath)
    : m_pkexec(std::move(pkexecPath))
    , m_helper(helperPath.empty() ? std::string(settings::rootHelperPath) : helperPath)
    , m_buildHelper(helperPath.empty() ? std::string(settings::buildRootHelperPath)
                                       : std::move(helperPath)) {}

AdminOutcome PkexecBackend::run(const Operation& operation) {
    AdminOutcome outcome;
    ProcessSpec spec;
    spec.program = m_pkexec;
    // Never pkexec's own text agent: it would ask on whatever terminal we were started from.
    spec.args = {"--disable-internal-agent"};
    // The programs' own operations go to the root helper by name, each under its own polkit
    // action: the installed one, else (an uninstalled build) the same program in the build
    // tree. Any other script runs through /bin/sh under pkexec's own action.
    if (!operation.helper.empty()) {
        const std::string helper = usableHelper(m_helper, true)         ? m_helper
                                   : usableHelper(m_buildHelper, false) ? m_buildHelper
                                                                        : std::string();
        if (helper.empty()) {
            outcome.error = AdminError{AdminError::Kind::ElevatorMissing, 0,
                                       "the root helper " + m_helper + " is not installed"};
            return outcome;
        }
        spec.args.push_back(helper);
        spec.args.push_back(operation.helper);
        spec.args.insert(spec.args.end(), operation.args.begin(), operation.args.end());
    } else {
        spec.args.insert(spec.args.end(), {"/bin/sh", "-c", fallbackRootSide()});
        spec.feedStdin = true;
        spec.stdinData = operation.script;
    }
    spec.environment = elevatorEnvironment();
    // No controlling terminal: nothing on the root side can be stopped by, or read from, the
    // terminal of the session the program was started in.
    spec.newSession = true;
    ProcessResult r = runProcess(spec);

    AdminError error;
    if (!r.started()) {
        error.kind = r.end.code == ENOENT ? AdminError::Kind::ElevatorMissing
                                          : AdminError::Kind::StartFailed;
        error.message = m_pkexec + ": " + std::strerror(r.end.code);
        outcome.error = error;
        return outcome;
    }
    const std::string marker = kRootMarker;
    const bool reachedRoot = r.err.compare(0, marker.size(), marker) == 0;
    if (reachedRoot) {
        r.err.erase(0, marker.size());
    }
    if (r.exitedWith(0)) {
        std::string result = std::move(r.out);
        if (!result.empty() && result.back() == '\n') {
            result.pop_back(); // as the platform's script facility hands it back
        }
        outcome.result = std::move(result);
        return outcome;
    }
    error.exitStatus = shellStatus(r.end);
    error.message = trimmed(std::move(r.err));
    if (reachedRoot) {
        error.kind = AdminError::Kind::ScriptFailed;
    } else if (r.exitedWith(126)) {
        error.kind = AdminError::Kind::Dismissed;
    } else if (r.exitedWith(127)) {
        error.kind = saysNoAuthority(error.message) ? AdminError::Kind::NoAuthority
                     : saysNoAgent(error.message)   ? AdminError::Kind::NoAgent
                                                    : AdminError::Kind::NotAuthorized;
    } else {
        error.kind = AdminError::Kind::StartFailed;
    }
    outcome.error = error;
    return outcome;
}

std::string appleScriptSource(std::string_view script) {
    std::string source = "do shell script \"";
    for (const char c : script) {
        if (c == '\\' || c == '"') {
            source += '\\';
        }
        source += c;
    }
    source += "\" with administrator privileges";
    return source;
}

#ifdef __APPLE__
namespace {
class AppleScriptBackend : public AdminBackend {
public:
    AdminOutcome run(const Operation& operation) override {
        ProcessSpec spec;
        spec.program = "/usr/bin/osascript";
        spec.args = {"-e", appleScriptSource(operation.script)};
        ProcessResult r = runProcess(spec);
        AdminOutcome outcome;
        if (r.exitedWith(0)) {
            std::string result = std::move(r.out);
            if (!result.empty() && result.back() == '\n') {
                result.pop_back();
            }
            outcome.result = std::move(result);
        } else if (r.started()) {
            AdminError e;
            e.exitStatus = shellStatus(r.end);
            e.message = trimmed(std::move(r.err));
            e.kind = e.message.find("(-128)") != std::string::npos ? AdminError::Kind::Dismissed
                                                                   : AdminError::Kind::ScriptFailed;
            outcome.error = e;
        }
        return outcome;
    }
};
} // namespace

AdminBackend& defaultAdminBackend() {
    static AppleScriptBackend backend;
    return backend;
}
#else
AdminBackend& defaultAdminBackend() {
    static PkexecBackend backend;
    return backend;
}
#endif

AdminOutcome adminscript(const Operation& operation, AdminBackend* backend) {
    return (backend ? *backend : defaultAdminBackend()).run(operation);
}

AdminOutcome adminscript(const std::string& script, AdminBackend* backend) {
    return adminscript(scriptOperation(script), backend);
}

} // namespace zorv
