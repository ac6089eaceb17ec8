#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "command/process.h"

namespace zorv {

inline constexpr char kShellProgram[] = "/bin/zsh";

// Runs `commandLine` with /bin/zsh -c, stdout and stderr on one pipe, stdin /dev/null, and
// returns everything it printed as UTF-8 text, whole. Never throws: a failure to start the
// shell gives a text that says so. With a time-out the process group is killed on expiry and
// the text ends with a line saying so. Keeps no last output: that is `shell`'s job.
std::string runShell(const std::string& commandLine,
                     std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// runShell in two halves: the command starts now and is read later, by finishShell (once),
// perhaps on another thread; its time-out counts from its start.
StartedProcess startShell(const std::string& commandLine);
std::string finishShell(const StartedProcess& started,
                        std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// The line appended to the captured output when a command times out.
std::string timeoutNotice(std::chrono::milliseconds timeout);

// The program's last command output, shared by all its windows. Touched on the UI thread only.
std::string& name();

// runShell, then the output becomes `name`; returns `name` itself, so a caller that only reads
// it holds no second copy of a large output.
const std::string& shell(const std::string& commandLine,
                         std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// What `shell` does once the output has arrived (the UI records it after an off-thread run).
const std::string& recordOutput(std::string output);

} // namespace zorv
