#include "zorvalertapp.h"

#include <QApplication>

#include "alertpanel/assets.h"
#include "contentview.h"
#include "toolkit/application.h"
#include "toolkit/window.h"

namespace compactpanel {

std::unique_ptr<toolkit::WindowGroup> zorvAlertApp::scene() {
    return std::make_unique<toolkit::WindowGroup>([] { return new ContentView; });
}

int zorvAlertApp::main(int argc, char** argv) {
    QApplication app(argc, argv);
    toolkit::setUpApplication(app, QStringLiteral("zorvAlert-compact"));
    alertpanel::loadAssets();
    const auto group = scene();
    group->openWindow();
    return QApplication::exec();
}

} // namespace compactpanel
