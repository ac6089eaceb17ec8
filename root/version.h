#pragma once

#include <string_view>

namespace zorv::root {

// The versions a release may carry: dpkg's syntax without an epoch, so every one can be
// ordered and the recorded version never holds a ':'. packaging/sign-release accepts the same.
bool validVersion(std::string_view v);

// Debian's version order, as dpkg --compare-versions: <0, 0 or >0.
int compareVersions(std::string_view a, std::string_view b);

} // namespace zorv::root
