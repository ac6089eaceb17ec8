/*
 * Starts the program by giving the toolkit a factory instead of a finished window: runApplication
 * receives the address of scene, and scene in turn wraps a lambda that makes a ContentView for the
 * runner it is given.
 */
#include "controlpanel/zorvalertapp.h"

#include "controlpanel/contentview.h"
#include "toolkit/application.h"
#include "toolkit/window.h"

namespace controlpanel {

std::unique_ptr<toolkit::WindowGroup> zorvAlertApp::scene(toolkit::OperationRunner* runner) {
    auto group = std::make_unique<toolkit::WindowGroup>(
        [](toolkit::OperationRunner* given) { return new ContentView(given); }, runner);
    group->windowResizabilityContentSize().hiddenTitleBar();
    return group;
}

int zorvAlertApp::main(int argc, char** argv) {
    return toolkit::runApplication(argc, argv, QStringLiteral("ZORVApp"), &scene);
}

} // namespace controlpanel
