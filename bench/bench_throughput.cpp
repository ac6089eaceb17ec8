// One measured run of output throughput, printed as one JSON line:
//   bench_throughput shell COMMAND-LINE     zorv::shell, output kept whole as the programs do
//   bench_throughput floor PROGRAM [ARG...] PROGRAM's stdout on a pipe, read and dropped
//   bench_throughput keep PROGRAM [ARG...]  the same, each read appended to one string
// Each run is its own process, so its peak RSS is that of this one run.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command/shell.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The least a reader can do: one buffer the size of a pipe, refilled until end of file; with
// `kept`, what it read is appended there, as any reader that keeps the output must.
long long readAll(char** argv, std::string* kept) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    ::posix_spawn_file_actions_addclose(&actions, fds[0]);
    ::posix_spawn_file_actions_addclose(&actions, fds[1]);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return -1;
    }
    static char buffer[64 * 1024];
    long long total = 0;
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            total += n;
            if (kept) {
                kept->append(buffer, std::size_t(n));
            }
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return total;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: bench_throughput shell COMMAND | floor|keep PROGRAM [ARG...]\n");
        return 2;
    }
    const auto start = Clock::now();
    long long bytes = 0;
    if (std::strcmp(argv[1], "shell") == 0) {
        bytes = static_cast<long long>(zorv::shell(argv[2]).size());
    } else {
        std::string kept;
        bytes = readAll(argv + 2, std::strcmp(argv[1], "keep") == 0 ? &kept : nullptr);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("{\"bytes\": %lld, \"seconds\": %.6f, \"maxrss_kb\": %ld}\n", bytes, seconds,
                usage.ru_maxrss);
    return bytes < 0 ? 1 : 0;
}
