#include "controlpanel/zorvalertapp.h"

#include "controlpanel/contentview.h"
#include "toolkit/application.h"
#include "toolkit/window.h"

namespace controlpanel {

std::unique_ptr<toolkit::WindowGroup> zorvAlertApp::scene() {
    auto group = std::make_unique<toolkit::WindowGroup>(
        [](toolkit::OperationRunner* runner) { return new ContentView(runner); });
    group->windowResizabilityContentSize().hiddenTitleBar();
    return group;
}

int zorvAlertApp::main(int argc, char** argv) {
    return toolkit::runApplication(argc, argv, QStringLiteral("ZORVApp"), [] { return scene(); });
}

} // namespace controlpanel
