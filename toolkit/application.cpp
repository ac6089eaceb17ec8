#include "application.h"

#include <csignal>

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "busyspinner.h"
#include "link.h"
#include "symbolimage.h"
#include "verbatimtext.h"
#include "window.h"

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

// The toolkit's widgets draw themselves, so the accessibility layer cannot tell on its own what
// they are: these say it, so that a screen reader announces a link, an image, a busy indicator or
// a window, and reads the text that a verbatim view paints.
class ToolkitAccessible : public QAccessibleWidget {
public:
    ToolkitAccessible(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text kind) const override {
        const QString named = QAccessibleWidget::text(kind);
        const auto* verbatim = qobject_cast<const VerbatimText*>(widget());
        if (kind == QAccessible::Name && named.isEmpty()) {
            if (verbatim) {
                return verbatim->text();
            }
            if (const auto* button = qobject_cast<const QAbstractButton*>(widget())) {
                return button->text().isEmpty() ? widget()->toolTip() : button->text();
            }
            return widget()->isWindow() ? QGuiApplication::applicationDisplayName()
                                        : widget()->toolTip();
        }
        // A named text view ("Last output") still reads what it shows.
        if (kind == QAccessible::Description && named.isEmpty() && verbatim &&
            !widget()->accessibleName().isEmpty()) {
            return verbatim->text();
        }
        return named;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (const auto* verbatim = qobject_cast<const VerbatimText*>(widget())) {
            s.readOnly = true;
            s.selectableText = verbatim->isSelectable();
        }
        return s;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (qobject_cast<const QAbstractButton*>(widget())) {
            names.prepend(pressAction());
        }
        return names;
    }

    void doAction(const QString& action) override {
        auto* button = qobject_cast<QAbstractButton*>(widget());
        if (button && action == pressAction()) {
            button->click();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }
};

QAccessibleInterface* toolkitAccessible(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    const QMetaObject* type = object ? object->metaObject() : nullptr;
    if (!widget) {
        return nullptr;
    }
    // Exact types only: a subclass of these has a say of its own.
    if (type == &Window::staticMetaObject) {
        return new ToolkitAccessible(widget, QAccessible::Window);
    }
    if (type == &Link::staticMetaObject) {
        return new ToolkitAccessible(widget, QAccessible::Link);
    }
    if (type == &VerbatimText::staticMetaObject) {
        return new ToolkitAccessible(widget, QAccessible::StaticText);
    }
    if (type == &SymbolImage::staticMetaObject) {
        return new ToolkitAccessible(widget, QAccessible::Graphic);
    }
    if (type == &BusySpinner::staticMetaObject) {
        return new ToolkitAccessible(widget, QAccessible::Animation);
    }
    return nullptr;
}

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
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(toolkitAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    loadTranslation(app, QStringLiteral("qtbase"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // One catalogue for every program, compiled into the toolkit's resources.
    loadTranslation(app, QStringLiteral("zorv"), QStringLiteral(":/i18n"));
}

int runApplication(int argc, char** argv, const QString& programName,
                   const std::function<std::unique_ptr<WindowGroup>()>& scene,
                   const std::function<void()>& load, const std::function<void()>& early) {
    // The runner reaps its children by pid: a launcher that left SIGCHLD ignored would have the
    // kernel reap them first and every exit status would be lost.
    std::signal(SIGCHLD, SIG_DFL);
    QApplication app(argc, argv);
    if (early) {
        early();
    }
    setUpApplication(app, programName);
    exitWhenLastWindowEnds();
    if (load) {
        load();
    }
    const std::unique_ptr<WindowGroup> group = scene();
    group->openWindow();
    return QApplication::exec();
}

} // namespace toolkit
