#include "toolkit/submitaddress.h"

#include <cstdio>

#include "command/client.h"
#include "toolkit/outputtext.h"

namespace toolkit {

void submitAddress(const QString& address, OperationRunner* runner) {
    // The address goes as its UTF-8 bytes; the line is written even if the window has closed.
    runner->run(
        nullptr, [address = toOutput(address)] { return zorv::submitAddress(address); },
        [](const std::string& line) {
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fflush(stdout);
        });
}

} // namespace toolkit
