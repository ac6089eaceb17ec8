#pragma once

#include <chrono>
#include <memory>

#include "toolkit/operationrunner.h"

namespace toolkit {
class WindowGroup;
}

namespace statuswindow {

// The program's entry: one window group whose windows each hold a new ContentView, with the
// platform's default decorations and size; the status is read on `runner`.
class zorvinfoApp {
public:
    static std::unique_ptr<toolkit::WindowGroup> scene(toolkit::OperationRunner* runner);
    // The group's first window shows once the status read ahead is there, or after `bound`.
    static void waitForReadAhead(toolkit::WindowGroup& group, std::chrono::milliseconds bound);
    static int main(int argc, char** argv);
};

} // namespace statuswindow
