#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "command/operation.h"

namespace zorv {

struct AdminError {
    enum class Kind {
        Dismissed,       // the user cancelled the authentication
        NotAuthorized,   // authentication failed
        NoAgent,         // no authentication agent is running to ask
        NoAuthority,     // the system's authorization service (polkit) is not running
        ElevatorMissing, // no elevator program on this system
        ScriptFailed,    // the script ran and exited non-zero
        StartFailed,     // the elevator could not be started
    };
    Kind kind = Kind::ScriptFailed;
    int exitStatus = 0;
    std::string message; // the elevator's or the script's stderr, trimmed

    std::string text() const; // readable form, ends up in submit's message
};

// How a change as root ended, for the person who asked for it.
enum class Ending {
    Done,      // it did its work
    Cancelled, // the person dismissed the authentication
    Refused,   // not authorised, no agent, no elevator, or it could not start
    Failed,    // the script ran and exited non-zero
};

struct AdminOutcome {
    std::optional<std::string> result; // the script's stdout, one final line feed removed
    std::optional<AdminError> error;

    Ending ending() const;
    // Why it did not end as done, in the words of the script or the elevator; empty when done.
    std::string reason() const;
};

// A means of running an operation as root after an administrator authentication.
class AdminBackend {
public:
    virtual ~AdminBackend() = default;
    virtual AdminOutcome run(const Operation& operation) = 0;
};

inline constexpr char kPkexecPath[] = "/usr/bin/pkexec";
// Written first on stderr by the root side, so pkexec's own 126/127 can be told from the script's.
inline constexpr char kRootMarker[] = "\x1e"
                                      "zorv-root\x1e";

// pkexec, started directly with a minimal environment, in a session of its own. An operation
// with a helper name runs through the root helper by that name with its arguments: the installed
// one (helperPath, default: the build setting) where root owns it, else the build tree's (an
// uninstalled build; helperPath too when given). A bare script runs by pkexec /bin/sh reading it
// from stdin.
class PkexecBackend : public AdminBackend {
public:
    explicit PkexecBackend(std::string pkexecPath = kPkexecPath, std::string helperPath = {});
    AdminOutcome run(const Operation& operation) override;

private:
    std::string m_pkexec;
    std::string m_helper;
    std::string m_buildHelper;
};

// The default backend of this platform.
AdminBackend& defaultAdminBackend();

// The AppleScript statement that runs `script` with administrator privileges.
std::string appleScriptSource(std::string_view script);

// Runs the operation as root through `backend` (the platform's default when null).
AdminOutcome adminscript(const Operation& operation, AdminBackend* backend = nullptr);
// Runs a bare shell script as root: no helper operation, so always through the fallback.
AdminOutcome adminscript(const std::string& script, AdminBackend* backend = nullptr);

} // namespace zorv
