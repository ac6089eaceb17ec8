#include "command/shell.h"

// The last-output record lives in its own unit so that a program that never records output
// (the status window) links none of it.
namespace zorv {

std::string& name() {
    static std::string lastOutput;
    return lastOutput;
}

const std::string& recordOutput(std::string output) {
    name() = std::move(output);
    return name();
}

const std::string& shell(const std::string& commandLine,
                         std::optional<std::chrono::milliseconds> timeout) {
    return recordOutput(runShell(commandLine, timeout));
}

} // namespace zorv
