#include "zorvinfoapp.h"

#include <QApplication>

#include "contentview.h"
#include "toolkit/application.h"
#include "toolkit/window.h"

namespace statuswindow {

std::unique_ptr<toolkit::WindowGroup> zorvinfoApp::scene() {
    return std::make_unique<toolkit::WindowGroup>([] { return new ContentView; });
}

int zorvinfoApp::main(int argc, char** argv) {
    QApplication app(argc, argv);
    toolkit::setUpApplication(app, QStringLiteral("zorvinfo"));
    const auto group = scene();
    group->openWindow();
    return QApplication::exec();
}

} // namespace statuswindow
