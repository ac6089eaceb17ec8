// shell("true") against its floor: a bare posix_spawn of the same shell and a wait for it.
// Run with random interleaving so that the machine's noise falls on both alike.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include "command/shell.h"

extern char** environ;

namespace {

void floorSpawnWait(benchmark::State& state) {
    char program[] = "/bin/zsh";
    char dashC[] = "-c";
    char command[] = "true";
    char* argv[] = {program, dashC, command, nullptr};
    for (auto _ : state) {
        pid_t pid = -1;
        if (::posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("posix_spawn failed");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        benchmark::DoNotOptimize(status);
    }
}

void shellTrue(benchmark::State& state) {
    for (auto _ : state) {
        // Held in a variable: newer Google Benchmark deprecates DoNotOptimize of a temporary.
        std::string text = zorv::shell("true");
        benchmark::DoNotOptimize(text);
    }
}

// As the programs call it: off the UI thread, with the read-only time-out.
void shellTrueWithTimeout(benchmark::State& state) {
    for (auto _ : state) {
        auto result = zorv::runShell("true", std::chrono::seconds(30));
        benchmark::DoNotOptimize(result);
    }
}

} // namespace

BENCHMARK(floorSpawnWait)->Name("floor/posix_spawn+wait")->Unit(benchmark::kMicrosecond);
BENCHMARK(shellTrue)->Name("shell")->Unit(benchmark::kMicrosecond);
BENCHMARK(shellTrueWithTimeout)->Name("shell_timeout")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
