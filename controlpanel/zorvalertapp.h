#pragma once

#include <memory>

namespace toolkit {
class OperationRunner;
class WindowGroup;
} // namespace toolkit

namespace controlpanel {

// The control panel program: one window group of ContentView, fixed to its content's size,
// with a hidden title bar.
struct zorvAlertApp {
    static std::unique_ptr<toolkit::WindowGroup> scene(toolkit::OperationRunner* runner);
    static int main(int argc, char** argv);
};

} // namespace controlpanel
