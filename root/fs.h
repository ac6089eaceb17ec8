#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace zorv::root {

// Why root stopped: one line that names the step and the path.
class Refusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "<step> <path>: <strerror(errno)>", thrown.
[[noreturn]] void fail(std::string_view step, std::string_view path);
[[noreturn]] void fail(std::string_view step, std::string_view path, int error);

// An open file descriptor, closed once; a failed close of a file written is an error the
// writer checks itself with close().
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : m_fd(fd) {}
    Fd(Fd&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }
    // Closes and reports whether the close itself succeeded (NFS, quotas report late there).
    bool close();

private:
    int m_fd = -1;
};

// A folder held open with the path it was reached by, for messages.
struct Dir {
    Fd fd;
    std::string path;
};

// The folder's own stat, and whether only root may change it: a real folder, root's, no group
// or world write. Otherwise a Refusal naming the folder, its owner and its mode.
void requireTrusted(int fd, const std::string& path);

// Opens `/` and walks down `path` (absolute, plain names only) one folder at a time, never
// through a link, each folder checked with requireTrusted. With `make`, a missing folder is
// made root 0755. Without it, a missing folder gives an empty Dir.
Dir openTrusted(const std::string& path, bool make);

// The child folder `name` of `parent`, opened without following a link and checked trusted;
// made 0755 where missing and `make` is set.
Dir openTrustedChild(const Dir& parent, const std::string& name, bool make);

// Writes all of `data`, retrying short writes and EINTR; a Refusal names `path` otherwise.
void writeAll(int fd, const void* data, std::size_t size, const std::string& path);

// One read(2) of at most `size` bytes, EINTR retried; 0 at the end; a Refusal on an error.
std::size_t readSome(int fd, char* buffer, std::size_t size, const std::string& path);

// The names in the open folder `dir` but "." and "..".
std::vector<std::string> namesIn(int dir, const std::string& path);

// Reads at most `limit` bytes of an open file; more is a Refusal.
std::string readAll(int fd, std::size_t limit, const std::string& path);

// Removes `name` in `dir` and all below it, never following a link.
void removeTree(int dir, const std::string& name, const std::string& path);

// The pieces of `text` between each `separator`, empty ones included ("a//b" is a, "", b).
std::vector<std::string> splitAt(std::string_view text, char separator);

// A fresh random name part (hex), for work areas and temporary names.
std::string randomName();

// Joins a folder's path and a name for messages.
std::string joined(const std::string& folder, std::string_view name);

struct stat statAt(int dir, const char* name, const std::string& path); // lstat: never follows

} // namespace zorv::root
