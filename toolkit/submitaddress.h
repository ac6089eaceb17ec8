#pragma once

#include <QString>

#include "toolkit/operationrunner.h"

namespace toolkit {

// Sends `address` to the client as its new address, as root, on the runner, and writes the one
// outcome line to standard output. Nothing in the panel changes.
void submitAddress(const QString& address, OperationRunner* runner);

} // namespace toolkit
