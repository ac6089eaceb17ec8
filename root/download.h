#pragma once

#include <cstdint>
#include <string>

namespace zorv::root {

struct DownloadLimits {
    std::uint64_t maxBytes = 0; // more is a refusal, whether the server says so or not
    unsigned stallSeconds = 60; // slower than 1 KiB/s this long is given up
    unsigned connectSeconds = 30;
};

// Downloads `url` (https only, redirects too) into the open file `fd`, named `name` in messages.
// `spaceFd` is a descriptor on the file system written to: a length the server announces must
// fit in its free space. Every failure is a Refusal: curl's reason, the cap, or the write.
void download(const std::string& url, int fd, const std::string& name, const std::string& path,
              const DownloadLimits& limits, int spaceFd, const std::string& spacePath);

// Free bytes and inodes of the file system of `fd`, for root; a Refusal where they are fewer
// than needed, saying how many are needed and free.
void requireSpace(int fd, const std::string& path, std::uint64_t bytes, std::uint64_t inodes);

} // namespace zorv::root
