/*
 * Runs a command line through the shell and turns each outcome into text. startShell and
 * finishShell build their spec with the same helper, and runShell chains the two; a failed start
 * or a time-out shows only in the returned string.
 */
#include "command/shell.h"

#include <cstring>

#include "command/process.h"
#include "command/utf8.h"

namespace zorv {

std::string timeoutNotice(std::chrono::milliseconds timeout) {
    const auto ms = timeout.count();
    // Whole seconds read as such: 2000 gives "2 s", 1500 gives "1500 ms".
    const std::string amount =
        ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
    return "The command timed out after " + amount + " and was stopped.\n";
}

namespace {

ProcessSpec shellSpec(const std::string& commandLine,
                      std::optional<std::chrono::milliseconds> timeout) {
    ProcessSpec spec;
    spec.program = kShellProgram;
    spec.args = {"-c", commandLine};
    spec.mergeStderr = true;
    spec.timeout = timeout;
    // As the original: the call ends with the output, not with the command.
    spec.returnAtEndOfOutput = true;
    return spec;
}

} // namespace

StartedProcess startShell(const std::string& commandLine) {
    return startProcess(shellSpec(commandLine, std::nullopt));
}

std::string finishShell(const StartedProcess& started,
                        std::optional<std::chrono::milliseconds> timeout) {
    // The command is already running, so its line is left empty here; the time-out enters only
    // now.
    ProcessResult r = finishProcess(shellSpec({}, timeout), started);
    if (!r.started()) {
        return std::string("Could not start ") + kShellProgram + ": " + std::strerror(r.end.code) +
               "\n";
    }
    std::string text = decodeUtf8(std::move(r.out));
    if (r.timedOut()) {
        // Partial output may stop mid-line; the break keeps the notice on its own line.
        if (!text.empty() && text.back() != '\n') {
            text += '\n';
        }
        text += timeoutNotice(*timeout);
    }
    return text;
}

std::string runShell(const std::string& commandLine,
                     std::optional<std::chrono::milliseconds> timeout) {
    return finishShell(startShell(commandLine), timeout);
}

} // namespace zorv
