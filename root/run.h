#pragma once

#include "root/fs.h"
#include <string>
#include <vector>

namespace zorv::root {

// The program to run is not there: a shell's 127.
class ProgramMissing : public Refusal {
public:
    using Refusal::Refusal;
};

// Runs `argv` (argv[0] the program's absolute path) as root with root's clean environment and
// waits for it; its status as a shell gives it (a signal as 128 + its number). The program and
// every folder above it must be root's and writable by no one else, or it is a Refusal.
int runTrusted(const std::vector<std::string>& argv);

// kextload on one bundle, where this machine has it; nothing where it has none.
void runKextload(const std::string& bundle);

// Hangs up every process named exactly `name`; how many there were.
int hangUp(const std::string& name);

// The environment root's programs get: a fixed PATH and root's own names, plus the caller's
// language settings.
std::vector<std::string>& rootEnvironment();

} // namespace zorv::root
