#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zorv {

struct AdminError {
    enum class Kind {
        Dismissed,       // the user cancelled the authentication
        NotAuthorized,   // authentication failed
        NoAgent,         // no authentication agent is running to ask
        ElevatorMissing, // no elevator program on this system
        ScriptFailed,    // the script ran and exited non-zero
        StartFailed,     // the elevator could not be started
    };
    Kind kind = Kind::ScriptFailed;
    int exitStatus = 0;
    std::string message; // the elevator's or the script's stderr, trimmed

    std::string text() const; // readable form, ends up in submit's message
};

struct AdminOutcome {
    std::optional<std::string> result; // the script's stdout, one final line feed removed
    std::optional<AdminError> error;
};

// A means of running a shell script as root after an administrator authentication.
class AdminBackend {
public:
    virtual ~AdminBackend() = default;
    virtual AdminOutcome run(const std::string& script) = 0;
};

inline constexpr char kPkexecPath[] = "/usr/bin/pkexec";
// Written first on stderr by the root side, so pkexec's own 126/127 can be told from the script's.
inline constexpr char kRootMarker[] = "\x1e"
                                      "zorv-root\x1e";

// pkexec, started directly with a minimal environment, in a session of its own. The programs'
// own operations run through the installed root helper (helperPath, default: the build
// setting), by name; any other script, and every script when no trusted helper is there, by
// pkexec /bin/sh reading the script from stdin.
class PkexecBackend : public AdminBackend {
public:
    explicit PkexecBackend(std::string pkexecPath = kPkexecPath, std::string helperPath = {});
    AdminOutcome run(const std::string& script) override;

private:
    std::string m_pkexec;
    std::string m_helper;
};

// The default backend of this platform.
AdminBackend& defaultAdminBackend();

// The AppleScript statement that runs `script` with administrator privileges.
std::string appleScriptSource(std::string_view script);

// Runs `script` as root through `backend` (the platform's default when null).
AdminOutcome adminscript(const std::string& script, AdminBackend* backend = nullptr);

} // namespace zorv
