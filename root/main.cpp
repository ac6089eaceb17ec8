// The root side of the ZORV programs' changes. pkexec runs it as root once polkit has allowed
// the action of its first argument, the operation; it runs only these operations, their
// arguments are data, and it never reads its stdin. The marker goes first on stderr: it tells
// the caller that pkexec's own exit statuses (126, 127) lie behind us.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "command/client.h"
#include "root/config.h"
#include "root/fs.h"
#include "root/install.h"
#include "root/run.h"

namespace {

using namespace zorv::root;

constexpr char kClient[] = "/opt/local/zorv/bin/zorv";
constexpr char kInstaller[] = "/opt/local/zorv/bin/zorv_macos_inst";
constexpr int kUsage = 64;

[[noreturn]] void refuse(const std::string& why) {
    std::fprintf(stderr, "zorv-admin-helper: refused: %s\n", why.c_str());
    std::exit(kUsage);
}

void raise(int resource, rlim_t wanted) {
    struct rlimit limit {};
    if (::getrlimit(resource, &limit) != 0) {
        return;
    }
    limit.rlim_cur = wanted;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) {
        limit.rlim_max = wanted; // root may raise it; where it may not, the soft one goes to it
    }
    if (::setrlimit(resource, &limit) != 0 && ::getrlimit(resource, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(resource, &limit);
    }
}

// Nothing of the caller's process state reaches root: pkexec passes its umask, limits, signal
// mask and dispositions through, and --keep-cwd its folder.
void ownState() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && ::open("/dev/null", O_RDWR) != fd) {
            std::_Exit(125);
        }
    }
    for (int fd = 3; fd < 1024; ++fd) {
        ::close(fd);
    }
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null < 0 || ::dup2(null, 0) != 0) {
        std::_Exit(125);
    }
    ::close(null);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) {
        std::signal(sig, SIG_DFL);
    }
    // A caller that stops reading must not cut an install short halfway.
    std::signal(SIGPIPE, SIG_IGN);
    ::umask(022);
    raise(RLIMIT_FSIZE, RLIM_INFINITY);
    raise(RLIMIT_CPU, RLIM_INFINITY);
    // Placing holds every folder of the release open until its last rename.
    raise(RLIMIT_NOFILE, 65536);
    if (::chdir("/") != 0) {
        std::_Exit(125);
    }
    std::vector<std::string>& env = rootEnvironment();
    env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/root", "USER=root", "LOGNAME=root",
           "SHELL=/bin/sh"};
    for (const char* key : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE"}) {
        const char* value = std::getenv(key);
        if (value && std::strlen(value) < 64 && !std::strchr(value, '/')) {
            env.push_back(std::string(key) + "=" + value);
        }
    }
    ::clearenv();
}

// /tmp/hello: made with O_EXCL, so never through a link; a plain file already there has its
// time renewed. Anything else in its place is left alone.
void marker() {
    const int fd = ::open("/tmp/hello", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    const int path = ::open("/tmp/hello", O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (path >= 0 && ::fstat(path, &st) == 0 && S_ISREG(st.st_mode)) {
        const std::string self = "/proc/self/fd/" + std::to_string(path);
        ::utimensat(AT_FDCWD, self.c_str(), nullptr, 0);
    }
    if (path >= 0) {
        ::close(path);
    }
}

int client(const std::vector<std::string>& argv) {
    try {
        return runTrusted(argv);
    } catch (const ProgramMissing& r) {
        std::fprintf(stderr, "zorv-admin-helper: %s\n", r.what());
        return 127;
    } catch (const Refusal& r) {
        std::fprintf(stderr, "zorv-admin-helper: %s\n", r.what());
        return 1;
    }
}

int installArchive(const std::string& archive) {
    try {
        const Distribution distribution = readDistribution(ZORV_DISTRIBUTION_CONF);
        if (distribution.server.empty()) {
            std::fprintf(stderr,
                         "zorv install: refused %s: no distribution server is configured in %s\n",
                         archive.c_str(), ZORV_DISTRIBUTION_CONF);
            return zorv::kHelperNoServer;
        }
        install(archive, distribution);
        return 0;
    } catch (const Refusal& r) {
        std::fprintf(stderr, "zorv install: refused %s: %s\n", archive.c_str(), r.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zorv install: refused %s: %s\n", archive.c_str(), e.what());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    ownState();
    std::fputs("\x1ezorv-root\x1e", stderr);
    std::fflush(stderr);
    const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    const std::string operation = args.empty() ? std::string() : args[0];
    const auto arguments = [&](std::size_t count) {
        if (args.size() != count + 1) {
            refuse(operation + (count ? " takes one argument" : " takes no argument"));
        }
    };
    if (operation == zorv::kHelperOn) {
        arguments(0);
        marker();
        return client({kClient, "on"});
    }
    if (operation == zorv::kHelperOff) {
        arguments(0);
        marker();
        // Exactly the process named edge: a bare pattern would also hang up msedge or hedgehog.
        // None running leaves the client off, as asked.
        hangUp("edge");
        return 0;
    }
    if (operation == zorv::kHelperReload) {
        arguments(0);
        marker();
        return client({kInstaller, "reload"});
    }
    if (zorv::isInstall(operation)) {
        arguments(0);
        marker();
        return installArchive(operation == zorv::kHelperInstallArm64 ? zorv::kArchiveArm64
                                                                     : zorv::kArchiveX86_64);
    }
    if (operation == zorv::kHelperSetAddress) {
        arguments(1);
        return client({kClient, "-ga", args[1]});
    }
    refuse("not an operation of this helper");
}
