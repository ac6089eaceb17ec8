#include "alertpanel/zorvalertapp.h"

#include "alertpanel/assets.h"
#include "alertpanel/contentview.h"
#include "toolkit/application.h"
#include "toolkit/window.h"

namespace alertpanel {

std::unique_ptr<toolkit::WindowGroup> zorvAlertApp::scene(const SystemCheck& check) {
    auto group = std::make_unique<toolkit::WindowGroup>([check](toolkit::OperationRunner* runner) {
        return new ContentView(ContentView::ShowDetail::No, check, runner);
    });
    windowResizabilityContentSize(*group, check).hiddenTitleBar();
    return group;
}

int zorvAlertApp::main(int argc, char** argv) {
    return toolkit::runApplication(
        argc, argv, QStringLiteral("zorvAlert"), [] { return scene(); }, loadAssets);
}

} // namespace alertpanel
