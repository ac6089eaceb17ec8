#include "zorvalertapp.h"

#include <QApplication>

#include "assets.h"
#include "contentview.h"
#include "toolkit/application.h"
#include "toolkit/window.h"

namespace alertpanel {

std::unique_ptr<toolkit::WindowGroup> zorvAlertApp::scene(const SystemCheck& check) {
    auto group =
        std::make_unique<toolkit::WindowGroup>([check] { return new ContentView(false, check); });
    windowResizabilityContentSize(*group, check).hiddenTitleBar();
    return group;
}

int zorvAlertApp::main(int argc, char** argv) {
    QApplication app(argc, argv);
    toolkit::setUpApplication(app, QStringLiteral("zorvAlert"));
    loadAssets();
    const auto group = scene();
    group->openWindow();
    return QApplication::exec();
}

} // namespace alertpanel
