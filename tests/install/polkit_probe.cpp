// Asks for root the way the programs do, for the real-polkit test: says its pid, waits for a line
// on stdin (an authentication agent may register for it meanwhile), then runs a script through
// zorv::PkexecBackend, with /usr/bin/pkexec and the installed helper, and prints the outcome.
// The script is SCRIPT, or with --operation one of the programs' own: on, off, reload, install,
// or set-address and the address.
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

#include "command/admin.h"
#include "command/client.h"

namespace {

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out.empty() ? "-" : out;
}

} // namespace

int main(int argc, char** argv) {
    zorv::Operation operation;
    const std::string op = argc >= 3 ? argv[2] : "";
    if (argc == 2) {
        operation = zorv::scriptOperation(argv[1]);
    } else if (argc >= 3 && std::string(argv[1]) == "--operation") {
        operation = op == "on"                         ? zorv::zorvon()
                    : op == "off"                      ? zorv::zorvoff()
                    : op == "reload"                   ? zorv::zorvreload()
                    : op == "install-arm64"            ? zorv::zorvupdate()
                    : op == "set-address" && argc == 4 ? *zorv::setAddressOperation(argv[3])
                                                       : zorv::Operation();
    }
    if (operation.script.empty()) {
        std::fprintf(stderr, "usage: %s SCRIPT | --operation NAME [ADDRESS]\n", argv[0]);
        return 2;
    }
    std::printf("pid %d\n", int(::getpid()));
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);

    zorv::PkexecBackend backend;
    const zorv::AdminOutcome outcome = zorv::adminscript(operation, &backend);
    if (outcome.result) {
        std::printf("result %s\n", hex(*outcome.result).c_str());
    }
    if (outcome.error) {
        std::printf("error %d %d %s\n", int(outcome.error->kind), outcome.error->exitStatus,
                    hex(outcome.error->text()).c_str());
    }
    return 0;
}
