#pragma once

#include "command/client.h"

namespace controlpanel {

// The install operation of this build: each executable links exactly one definition
// (install_arm64.cpp or install_x86_64.cpp), so nothing at run time chooses.
zorv::Operation installUpdateOperation();

} // namespace controlpanel
