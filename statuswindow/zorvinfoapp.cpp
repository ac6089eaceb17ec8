#include "statuswindow/zorvinfoapp.h"

#include "statuswindow/contentview.h"
#include "toolkit/application.h"
#include "toolkit/window.h"

namespace statuswindow {

std::unique_ptr<toolkit::WindowGroup> zorvinfoApp::scene(toolkit::OperationRunner* runner) {
    return std::make_unique<toolkit::WindowGroup>(
        [](toolkit::OperationRunner* given) { return new ContentView(given); }, runner);
}

int zorvinfoApp::main(int argc, char** argv) {
    return toolkit::runApplication(
        argc, argv, QStringLiteral("zorvinfo"), &scene, {},
        [](toolkit::OperationRunner* runner) { ContentView::readAhead(runner); });
}

} // namespace statuswindow
