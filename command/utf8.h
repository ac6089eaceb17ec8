#pragma once

#include <string>
#include <string_view>

namespace zorv {

// Decodes bytes as UTF-8; each maximal invalid subpart becomes one U+FFFD (the WHATWG rule,
// the same answer as Python's bytes.decode('utf-8', 'replace')). The result is valid UTF-8.
std::string decodeUtf8(std::string bytes);

bool isValidUtf8(std::string_view bytes);

} // namespace zorv
