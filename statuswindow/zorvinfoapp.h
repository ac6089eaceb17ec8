#pragma once

#include <memory>

namespace toolkit {
class WindowGroup;
}

namespace statuswindow {

// The program's entry: one window group whose windows each hold a new ContentView, with the
// platform's default decorations and size.
class zorvinfoApp {
public:
    static std::unique_ptr<toolkit::WindowGroup> scene();
    static int main(int argc, char** argv);
};

} // namespace statuswindow
