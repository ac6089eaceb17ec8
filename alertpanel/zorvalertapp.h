#pragma once

#include <memory>

#include "alertpanel/systemcheck.h"

namespace toolkit {
class OperationRunner;
class WindowGroup;
} // namespace toolkit

namespace alertpanel {

// The program's entry: one window group of ContentView, sized to its content where the system
// can, with a hidden title bar.
class zorvAlertApp {
public:
    static std::unique_ptr<toolkit::WindowGroup> scene(toolkit::OperationRunner* runner,
                                                       const SystemCheck& check = SystemCheck());
    static int main(int argc, char** argv);
};

} // namespace alertpanel
