/*
 * File system helpers for code running as root, which report failure by throwing a Refusal.
 * Trusted folders are opened one component at a time from "/", each relative to its parent's
 * descriptor and checked once open, so a path is not looked up again after its check. Later steps
 * work from the descriptors so gained, and the path strings travel along for messages. Fd owns a
 * descriptor and closes it; functions taking a plain int borrow it.
 */
#include "root/fs.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>
#include <vector>

namespace zorv::root {

// Never returns, so callers go on without a return after it. `error` is a copy, out of reach of
// the string building below, which may change errno.
void fail(std::string_view step, std::string_view path, int error) {
    throw Refusal(std::string(step) + " " + std::string(path) + ": " + std::strerror(error));
}

// Reads errno, so it must directly follow the call that failed.
void fail(std::string_view step, std::string_view path) {
    fail(step, path, errno);
}

Fd& Fd::operator=(Fd&& other) noexcept {
    // Without this test a self-move would close the descriptor and lose it.
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

Fd::~Fd() {
    close();
}

// True when nothing is open, so a second call does no harm. The destructor ignores the result;
// whoever must know that closing worked calls this first.
bool Fd::close() {
    if (m_fd < 0) {
        return true;
    }
    // Linux frees the descriptor whatever close says: never retried.
    return ::close(std::exchange(m_fd, -1)) == 0;
}

// Keeps "/" and "opt" from becoming "//opt".
std::string joined(const std::string& folder, std::string_view name) {
    return folder == "/" ? "/" + std::string(name) : folder + "/" + std::string(name);
}

// A link is described itself, not what it points to.
struct stat statAt(int dir, const char* name, const std::string& path) {
    struct stat st {};
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        fail("reading", path);
    }
    return st;
}

// Looks at the open descriptor, so the answer holds for the very folder the caller goes on to use.
void requireTrusted(int fd, const std::string& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        fail("reading", path);
    }
    if (!S_ISDIR(st.st_mode)) {
        throw Refusal(path + " is not a folder");
    }
    // The sticky bit is no excuse: a folder of root's with mode 1777 is refused too.
    if (st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH))) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
        throw Refusal(path + " is owned by uid " + std::to_string(st.st_uid) + " with mode " +
                      mode + "; only root may write there");
    }
}

// Opens `name` below `parent` and checks it. A missing folder gives an empty Fd with the path, or
// is made when `make` is set; the loop then opens it like any other, so a new folder passes the
// same checks.
Dir openTrustedChild(const Dir& parent, const std::string& name, bool make) {
    const std::string path = joined(parent.path, name);
    for (int attempt = 0;; ++attempt) {
        const int fd = ::openat(parent.fd.get(), name.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            Dir dir{Fd(fd), path};
            requireTrusted(dir.fd.get(), path);
            return dir;
        }
        // Both cases are refused; the fstatat only picks the clearer message, since a link can
        // show up as either error.
        if (errno == ELOOP || errno == ENOTDIR) {
            struct stat st {};
            if (::fstatat(parent.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode)) {
                throw Refusal(path + " is a symbolic link");
            }
            throw Refusal(path + " is not a folder");
        }
        if (errno != ENOENT) {
            fail("opening", path);
        }
        if (!make) {
            return {Fd(), path};
        }
        // EEXIST means another process made it in between. That is fine, as the next round opens
        // and checks whatever is there.
        if (::mkdirat(parent.fd.get(), name.c_str(), 0755) != 0 && errno != EEXIST) {
            fail("making", path);
        }
        if (attempt > 0) {
            fail("opening", path, ENOENT); // made, yet gone again: someone else is at work here
        }
    }
}

// "/opt/zorv" splits into "", "opt" and "zorv", and each folder on the way must pass
// requireTrusted, "/" included. With `make` off, the first missing one ends the walk, and the
// result has no descriptor and names that folder.
Dir openTrusted(const std::string& path, bool make) {
    Dir dir{Fd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), "/"};
    if (!dir.fd) {
        fail("opening", "/");
    }
    requireTrusted(dir.fd.get(), "/");
    for (const std::string& name : splitAt(path, '/')) {
        if (name.empty()) {
            continue; // the leading slash
        }
        Dir next = openTrustedChild(dir, name, make);
        if (!next.fd) {
            return next;
        }
        // The assignment closes the parent's descriptor, so the walk keeps just the last folder
        // open.
        dir = std::move(next);
    }
    return dir;
}

void writeAll(int fd, const void* data, std::size_t size, const std::string& path) {
    const char* p = static_cast<const char*>(data);
    // write may take only part of the data, so the loop goes on from where it stopped.
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("writing", path);
        }
        // No progress and no error: reported as EIO, because trying again could loop forever.
        if (n == 0) {
            fail("writing", path, EIO);
        }
        p += n;
        size -= std::size_t(n);
    }
}

// One read, repeated only when a signal interrupts it. It may return fewer bytes than asked for; 0
// means the end of the file.
std::size_t readSome(int fd, char* buffer, std::size_t size, const std::string& path) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0) {
            return std::size_t(n);
        }
        if (errno != EINTR) {
            fail("reading", path);
        }
    }
}

std::vector<std::string> namesIn(int dir, const std::string& path) {
    // closedir closes the descriptor it was given, so the listing gets a duplicate and the caller
    // keeps `dir`. The two share one read position, which the listing moves.
    const int fd = ::dup(dir);
    DIR* listing = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!listing) {
        if (fd >= 0) {
            ::close(fd);
        }
        fail("reading", path);
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error; only errno tells them apart, so it
    // starts at 0 and is saved before closedir can change it.
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view n = entry->d_name;
        if (n != "." && n != "..") {
            names.emplace_back(n);
        }
    }
    const int readError = errno;
    ::closedir(listing);
    if (readError) {
        fail("reading", path, readError);
    }
    return names;
}

std::string readAll(int fd, std::size_t limit, const std::string& path) {
    std::string text;
    char buffer[4096];
    while (const std::size_t n = readSome(fd, buffer, sizeof buffer, path)) {
        // A file of exactly `limit` bytes passes. The test comes before the append, so `text`
        // never exceeds the limit.
        if (text.size() + n > limit) {
            throw Refusal(path + " is larger than " + std::to_string(limit) + " bytes");
        }
        text.append(buffer, n);
    }
    return text;
}

// Removes a file, a link or a whole folder; something already gone counts as done. Links are
// removed, not followed. Each level of folders holds one descriptor open during the recursion.
void removeTree(int dir, const std::string& name, const std::string& path) {
    if (::unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT) {
        return;
    }
    // Unlinking a folder gives EISDIR on Linux and EPERM by POSIX. EPERM can also concern a file,
    // and then the O_DIRECTORY open below fails and reports it.
    if (errno != EISDIR && errno != EPERM) {
        fail("removing", path);
    }
    const Fd folder(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        fail("opening", path);
    }
    for (const std::string& n : namesIn(folder.get(), path)) {
        removeTree(folder.get(), n, joined(path, n));
    }
    // Works only on an empty folder, hence after its contents. An entry added meanwhile makes it
    // fail.
    if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0) {
        fail("removing", path);
    }
}

// Keeps empty pieces: "/opt" gives "" and "opt", "a/" gives "a" and "", and an empty text gives
// one empty piece.
std::vector<std::string> splitAt(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t at = 0;
    // `<=` lets a separator at the very end still yield its last, empty piece. After the final
    // piece `at` is size + 1, which ends the loop.
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find(separator, at), text.size());
        pieces.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return pieces;
}

std::string randomName() {
    // One draw per run, then a count: unguessable before the run, unique within it.
    static const std::string prefix = [] {
        unsigned char bytes[8];
        std::size_t got = 0;
        // getrandom may deliver fewer bytes than asked for, so the rest is fetched until all 8 are
        // there.
        while (got < sizeof bytes) {
            const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                fail("reading", "the kernel's random numbers");
            }
            got += std::size_t(n);
        }
        static constexpr char kHex[] = "0123456789abcdef";
        std::string hex;
        for (const unsigned char b : bytes) {
            // High half first: 0xa7 becomes "a7", so 8 bytes make 16 digits and the first name
            // ends in "-1".
            hex += kHex[b >> 4];
            hex += kHex[b & 15];
        }
        return hex;
    }();
    static unsigned long count = 0;
    return prefix + "-" + std::to_string(++count);
}

} // namespace zorv::root
