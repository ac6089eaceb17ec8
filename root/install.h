#pragma once

#include <string>

#include "root/config.h"

namespace zorv::root {

// Downloads the archive `archive` from the distribution, checks it and installs it. Returns
// normally exactly when the client is in place and recorded; a Refusal otherwise, with nothing
// placed. Problems after that point (a bundle that did not load) go to stderr.
void install(const std::string& archive, const Distribution& distribution);

} // namespace zorv::root
