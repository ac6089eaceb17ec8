// Asks for root the way the programs do, for the real-polkit test: says its pid, waits for a line
// on stdin (an authentication agent may register for it meanwhile), then runs the script through
// zorv::PkexecBackend, with /usr/bin/pkexec and the installed helper, and prints the outcome.
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

#include "admin.h"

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
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SCRIPT\n", argv[0]);
        return 2;
    }
    std::printf("pid %d\n", int(::getpid()));
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);

    zorv::PkexecBackend backend;
    const zorv::AdminOutcome outcome = zorv::adminscript(argv[1], &backend);
    if (outcome.result) {
        std::printf("result %s\n", hex(*outcome.result).c_str());
    }
    if (outcome.error) {
        std::printf("error %d %d %s\n", int(outcome.error->kind), outcome.error->exitStatus,
                    hex(outcome.error->text()).c_str());
    }
    return 0;
}
