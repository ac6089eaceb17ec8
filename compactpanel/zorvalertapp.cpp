#include "compactpanel/zorvalertapp.h"

#include "alertpanel/assets.h"
#include "compactpanel/contentview.h"
#include "toolkit/application.h"
#include "toolkit/window.h"

namespace compactpanel {

std::unique_ptr<toolkit::WindowGroup> zorvAlertApp::scene(toolkit::OperationRunner* runner) {
    return std::make_unique<toolkit::WindowGroup>(
        [](toolkit::OperationRunner* given) { return new ContentView(given); }, runner);
}

int zorvAlertApp::main(int argc, char** argv) {
    // Named as the program users know; its executable's name and its desktop entry tell the
    // editions apart.
    return toolkit::runApplication(argc, argv, QStringLiteral("zorvAlert"), &scene,
                                   alertpanel::loadAssets);
}

} // namespace compactpanel
