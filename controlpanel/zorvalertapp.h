#pragma once

#include <memory>

namespace toolkit {
class WindowGroup;
}

namespace controlpanel {

// The control panel program: one window group of ContentView, fixed to its content's size,
// with a hidden title bar.
struct zorvAlertApp {
    static std::unique_ptr<toolkit::WindowGroup> scene();
    static int main(int argc, char** argv);
};

} // namespace controlpanel
