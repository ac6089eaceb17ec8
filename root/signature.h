#pragma once

#include <string>

namespace zorv::root {

// SHA-256 of the whole file open at `fd` (read from its start), in lower-case hex.
std::string sha256Hex(int fd, const std::string& path);

// Whether `signature` (DER, as openssl dgst -sign writes it) signs `line` under the PEM public
// key, SHA-256 with the key's own algorithm. A key that does not load is a Refusal.
bool verifies(const std::string& line, const std::string& signature, const std::string& keyPem);

} // namespace zorv::root
