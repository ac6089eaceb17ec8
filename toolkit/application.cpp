#include "toolkit/application.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <thread>
#include <utility>

#ifdef ZORV_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include "command/process.h"
#include "toolkit/accessibility.h"
#include "toolkit/symbolimage.h"
#include "toolkit/window.h"

namespace toolkit {

namespace {

// The ids of the .desktop files in packaging/, by executable; the window system matches a window
// to its file by this id.
struct DesktopId {
    QLatin1StringView name;
    QLatin1StringView id;
};
constexpr DesktopId kDesktopIds[] = {
    {QLatin1StringView("zorvinfo"), QLatin1StringView("org.zorv.desktop.statuswindow")},
    {QLatin1StringView("ZORVApp-arm64"), QLatin1StringView("org.zorv.desktop.controlpanel_arm64")},
    {QLatin1StringView("ZORVApp-x86_64"),
     QLatin1StringView("org.zorv.desktop.controlpanel_x86_64")},
    {QLatin1StringView("zorvAlert"), QLatin1StringView("org.zorv.desktop.alertpanel")},
    {QLatin1StringView("zorvAlert-compact"),
     QLatin1StringView("org.zorv.desktop.alertpanel_compact")},
};

void loadTranslation(QApplication& app, const QString& name, const QString& directory) {
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(), name, QStringLiteral("_"), directory)) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

// `then` once `widget` has painted, on the next turn of the event loop.
void afterFirstPaint(QWidget* widget, std::function<void()> then) {
    struct Watch : QObject {
        std::function<void()> then;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint && then) {
                QTimer::singleShot(0, std::exchange(then, {}));
                deleteLater();
            }
            return false;
        }
    };
    auto* watch = new Watch;
    watch->setParent(widget);
    watch->then = std::move(then);
    widget->installEventFilter(watch);
}

} // namespace

QString desktopFileId(const QString& name) {
    for (const DesktopId& entry : kDesktopIds) {
        if (entry.name == name) {
            return entry.id;
        }
    }
    return {};
}

void setUpApplication(QApplication& app, const QString& programName) {
    QCoreApplication::setApplicationName(programName);
    // Both control panel builds are one program: their executables tell them apart.
    QString id = desktopFileId(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    if (id.isEmpty()) {
        id = desktopFileId(programName);
    }
    QGuiApplication::setDesktopFileName(id.isEmpty() ? programName : id);
    installAccessibility();
    loadTranslation(app, QStringLiteral("qtbase"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // One catalogue for every program, compiled into the toolkit's resources.
    loadTranslation(app, QStringLiteral("zorv"), QStringLiteral(":/i18n"));
}

int runApplication(int argc, char** argv, const QString& programName,
                   const std::function<std::unique_ptr<WindowGroup>(OperationRunner*)>& scene,
                   const std::function<void()>& load,
                   const std::function<void(OperationRunner*)>& early) {
    zorv::setUpSignalsForChildren();
#ifdef ZORV_HAVE_FONTCONFIG
    // fontconfig reads its configuration and caches while Qt loads; the first widget that needs
    // a font finds them read. Joined before that, so no thread of it is left at the first frame.
    std::thread fonts([] { FcInit(); });
#endif
    QApplication app(argc, argv);
    OperationRunner* runner = OperationRunner::instance();
    if (early) {
        early(runner);
    }
    setUpApplication(app, programName);
    if (load) {
        load();
    }
#ifdef ZORV_HAVE_FONTCONFIG
    fonts.join();
#endif
    const std::unique_ptr<WindowGroup> group = scene(runner);
    group->runner()->quitWhenLastWindowEnds();
    Window* first = group->openWindow();
    // Each window sends its own icon as it is made; the application's, for anything else, is
    // set once the first window has drawn, or the first window would send both.
    afterFirstPaint(first, [] { QApplication::setWindowIcon(programIcon()); });
    return QApplication::exec();
}

} // namespace toolkit
