#include "toolkit/application.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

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
    QApplication::setWindowIcon(programIcon());
    installAccessibility();
    loadTranslation(app, QStringLiteral("qtbase"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // One catalogue for every program, compiled into the toolkit's resources.
    loadTranslation(app, QStringLiteral("zorv"), QStringLiteral(":/i18n"));
}

int runApplication(int argc, char** argv, const QString& programName,
                   const std::function<std::unique_ptr<WindowGroup>()>& scene,
                   const std::function<void()>& load, const std::function<void()>& early) {
    zorv::setUpSignalsForChildren();
    QApplication app(argc, argv);
    if (early) {
        early();
    }
    setUpApplication(app, programName);
    if (load) {
        load();
    }
    const std::unique_ptr<WindowGroup> group = scene();
    group->runner()->quitWhenLastWindowEnds();
    group->openWindow();
    return QApplication::exec();
}

} // namespace toolkit
