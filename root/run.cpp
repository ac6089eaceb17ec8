/*
 * Runs programs as root after checking who can change them, and sends hangups to running
 * processes. runTrusted vets the path with requireTrustedProgram, forks, execs with the list
 * rootEnvironment holds and turns the wait status into one number; runKextload calls it for one
 * path after another. That shared list starts empty, so it has to be filled before the first run.
 * hangUp stands apart and works from /proc.
 */
#include "root/run.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "root/fs.h"

namespace zorv::root {

std::vector<std::string>& rootEnvironment() {
    static std::vector<std::string> env;
    return env;
}

namespace {

void requireTrustedProgram(const std::string& program) {
    const std::size_t slash = program.rfind('/');
    if (program.empty() || program.front() != '/' || slash == std::string::npos) {
        throw Refusal(program + " is not an absolute path");
    }
    // The folder keeps its slash only at the root: "/sbin/kextload" gives "/sbin", "/prog" gives
    // "/".
    const Dir folder = openTrusted(program.substr(0, slash == 0 ? 1 : slash), false);
    struct stat st {};
    if (!folder.fd ||
        ::fstatat(folder.fd.get(), program.c_str() + slash + 1, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // With no folder open, errno is not consulted: the program counts as missing.
        if (!folder.fd || errno == ENOENT) {
            throw ProgramMissing("running " + program + ": " + std::strerror(ENOENT));
        }
        fail("running", program);
    }
    // The lookup did not follow links, so a link fails the regular-file test and is refused.
    if (!S_ISREG(st.st_mode) || st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH))) {
        throw Refusal(program + " is not a program only root may change");
    }
}

} // namespace

int runTrusted(const std::vector<std::string>& argv) {
    requireTrustedProgram(argv.at(0));
    std::vector<char*> args;
    for (const std::string& a : argv) {
        // These pointers borrow the strings of `argv`, which must stay unchanged until execve.
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& e : rootEnvironment()) {
        env.push_back(const_cast<char*>(e.c_str()));
    }
    env.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        fail("running", argv[0]);
    }
    if (pid == 0) {
        // An ignored signal stays ignored across execve, so the default is put back for the new
        // program.
        std::signal(SIGPIPE, SIG_DFL);
        ::execve(args[0], args.data(), env.data());
        // Reached only when execve failed; _exit keeps the child from running the parent's exit
        // handlers or flushing its buffers twice.
        const char* why = std::strerror(errno);
        const std::string line = "running " + argv[0] + ": " + why + "\n";
        (void)!::write(2, line.data(), line.size());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            fail("waiting for", argv[0]);
        }
    }
    // Exit status 3 gives 3; death by signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void runKextload(const std::string& bundle) {
    std::string refused;
    for (const char* program :
         {"/sbin/kextload", "/usr/sbin/kextload", "/usr/local/sbin/kextload"}) {
        struct stat st {};
        if (::lstat(program, &st) != 0) {
            continue;
        }
        try {
            const int status = runTrusted({program, bundle});
            if (status != 0) {
                // Caught just below as well, so a failed load also moves on to the next path.
                throw Refusal(std::string(program) + " " + bundle + " ended with status " +
                              std::to_string(status));
            }
            return;
        } catch (const Refusal& r) {
            refused = r.what(); // merged /usr: /sbin is a link, and the next one is the program
        }
    }
    // Only the last refusal is reported; with none of the paths present, nothing is thrown.
    if (!refused.empty()) {
        throw Refusal(refused);
    }
}

int hangUp(const std::string& name) {
    DIR* proc = ::opendir("/proc");
    if (!proc) {
        fail("reading", "/proc");
    }
    int count = 0;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // "self" stops the parse at its first letter and is skipped, as is this process.
        if (*end != '\0' || pid <= 0 || pid == ::getpid()) {
            continue;
        }
        const std::string path = "/proc/" + std::string(entry->d_name) + "/comm";
        const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        char comm[64] = {};
        const ssize_t n = fd ? ::read(fd.get(), comm, sizeof comm - 1) : -1;
        if (n <= 0) {
            continue; // gone meanwhile
        }
        std::string_view got(comm, std::size_t(n));
        // The kernel ends comm with a newline, which would spoil the exact comparison.
        if (!got.empty() && got.back() == '\n') {
            got.remove_suffix(1);
        }
        if (got == name && ::kill(pid_t(pid), SIGHUP) == 0) {
            ++count;
        }
    }
    ::closedir(proc);
    return count;
}

} // namespace zorv::root
