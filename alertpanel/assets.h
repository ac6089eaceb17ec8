#pragma once

namespace alertpanel {

// Loads the program's image catalogue (zorv64), which lives in a static library.
void loadAssets();

} // namespace alertpanel
