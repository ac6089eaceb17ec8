#include "zorvalertapp.h"

#include <QApplication>

#include "contentview.h"
#include "toolkit/application.h"
#include "toolkit/window.h"

namespace controlpanel {

std::unique_ptr<toolkit::WindowGroup> zorvAlertApp::scene() {
    auto group = std::make_unique<toolkit::WindowGroup>([] { return new ContentView; });
    group->windowResizabilityContentSize().hiddenTitleBar();
    return group;
}

int zorvAlertApp::main(int argc, char** argv) {
    QApplication app(argc, argv);
    toolkit::setUpApplication(app, QStringLiteral("ZORVApp"));
    const auto group = scene();
    group->openWindow();
    return QApplication::exec();
}

} // namespace controlpanel
