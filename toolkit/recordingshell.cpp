#include "operationrunner.h"

#include "shell.h"

// Kept apart so that a program that never records output links no last-output record.
namespace toolkit {

void OperationRunner::shell(QObject* context, std::string commandLine, Done done) {
    // The output becomes `name` even when the asking window has closed meanwhile.
    QPointer<QObject> guard(context);
    readOnly(nullptr, std::move(commandLine),
             [guard, hasContext = context != nullptr,
              done = std::move(done)](const std::string& output) {
                 const std::string& recorded = zorv::recordOutput(output);
                 if (done && (!hasContext || guard)) {
                     done(recorded);
                 }
             });
}

} // namespace toolkit
