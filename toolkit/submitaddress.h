#pragma once

#include <QString>

#include <functional>

#include "toolkit/change.h"
#include "toolkit/operationrunner.h"

namespace toolkit {

// "The address was not set", in the program's language.
QString addressHeadline();

// Sends `address` to the client as its new address, as root, on the runner, and writes the one
// outcome line to standard output, also once the window has closed. Refused or failed, and
// `context` still there: `failed` with the headline and the reason. A good run and a cancel
// change nothing in the panel.
void submitAddress(const QString& address, OperationRunner* runner, QObject* context = nullptr,
                   std::function<void(const Failure& failure)> failed = {});

} // namespace toolkit
