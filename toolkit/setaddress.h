#pragma once

#include <QString>

namespace toolkit {

// Sends `address` to the client as its new address, as root, on the program's runner, and
// writes the one outcome line to standard output. Nothing in the panel changes.
void submitAddress(const QString& address);

} // namespace toolkit
