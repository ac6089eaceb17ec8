#pragma once

#include <memory>

namespace toolkit {
class OperationRunner;
class WindowGroup;
} // namespace toolkit

namespace compactpanel {

// The program's entry: one window group of ContentView with the platform's default window.
class zorvAlertApp {
public:
    static std::unique_ptr<toolkit::WindowGroup> scene(toolkit::OperationRunner* runner);
    static int main(int argc, char** argv);
};

} // namespace compactpanel
