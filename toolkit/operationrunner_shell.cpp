#include "toolkit/operationrunner.h"

#include "command/shell.h"

// OperationRunner::shell alone: a program that never calls it (the status window) links no
// last-output record.
namespace toolkit {

void OperationRunner::shell(QObject* context, std::string commandLine, Done done) {
    Step step =
        OperationQueue::operation(context, readOnlyWork(std::move(commandLine)), std::move(done));
    // The output becomes `name` even when the asking window has closed meanwhile.
    step.record = [](const std::string& output) { zorv::recordOutput(output); };
    schedule(std::move(step));
}

} // namespace toolkit
