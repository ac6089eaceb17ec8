/*
 * Describes the window group and hands the toolkit a factory for it, along with the asset loader.
 */
#include "alertpanel/zorvalertapp.h"

#include "alertpanel/assets.h"
#include "alertpanel/contentview.h"
#include "toolkit/application.h"
#include "toolkit/window.h"

namespace alertpanel {

std::unique_ptr<toolkit::WindowGroup> zorvAlertApp::scene(toolkit::OperationRunner* runner,
                                                          const SystemCheck& check) {
    // The check is captured by copy because the factory is kept in the group, while the reference
    // may be to the default argument, which is gone once the calling expression ends.
    auto group = std::make_unique<toolkit::WindowGroup>(
        [check](toolkit::OperationRunner* given) {
            return new ContentView(ContentView::ShowDetail::No, check, given);
        },
        runner);
    windowResizabilityContentSize(*group, check).hiddenTitleBar();
    return group;
}

int zorvAlertApp::main(int argc, char** argv) {
    return toolkit::runApplication(
        argc, argv, QStringLiteral("zorvAlert"),
        [](toolkit::OperationRunner* runner) { return scene(runner); }, loadAssets);
}

} // namespace alertpanel
