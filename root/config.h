#pragma once

#include <cstdint>
#include <string>

namespace zorv::root {

// Where Install/Update downloads from and what it checks with, from root's own file.
struct Distribution {
    std::string server;    // https://host[:port], no trailing slash; empty: none configured
    std::string publicKey; // PEM
    std::uint64_t maxDownloadBytes = std::uint64_t(1) << 30;
    unsigned stallSeconds = 60;
};

// Parses the file's text: "name = value" lines (server, max-download-bytes, stall-seconds),
// '#' comments, then the PEM public key. A Refusal says what is wrong and where.
Distribution parseDistribution(const std::string& text, const std::string& path);

// Reads the file at `path` through trusted folders: root's, not writable by group or others,
// a plain file reached without a link. A missing file reads as no server configured.
Distribution readDistribution(const std::string& path);

} // namespace zorv::root
