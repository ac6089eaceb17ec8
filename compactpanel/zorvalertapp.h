#pragma once

#include <memory>

namespace toolkit {
class WindowGroup;
}

namespace compactpanel {

// The program's entry: one window group of ContentView with the platform's default window.
class zorvAlertApp {
public:
    static std::unique_ptr<toolkit::WindowGroup> scene();
    static int main(int argc, char** argv);
};

} // namespace compactpanel
