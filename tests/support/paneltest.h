#pragma once

#include <QAccessible>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "toolkit/alert.h"
#include "toolkit/operationrunner.h"
#include "toolkit/window.h"

// Small steps every panel test takes, and the fixture around each of its cases.
namespace paneltest {

// Around every case of a panel test: before it a fresh stand-in world and an empty last output;
// after it the program idle, every alert answered and the group's windows gone.
class PanelFixture {
public:
    // In init(); false when the world could not be put back.
    static bool startCase();
    // In cleanup(); false when the program did not go idle within `limit`.
    static bool endCase(toolkit::WindowGroup* group,
                        std::chrono::milliseconds limit = std::chrono::seconds(120));
};

// The stand-in client, where the programs call it.
inline const QByteArray kClient = "/opt/local/zorv/bin/zorv";

// The client's calls whose arguments after argv[0] begin with `args`, each argv whole, as the
// client saw it, oldest first.
QList<QList<QByteArray>> clientCalls(const QList<QByteArray>& args);

// The objectNames of the buttons in `content`, links aside, whose click does not go through the
// runner's press entry (toolkit::onPress), and so would act at once, ahead of what waits.
QStringList pressesBypassingTheRunner(const QWidget* content);

// Spins the event loop until the runner has nothing to run; false when `limit` ran out first.
inline bool waitForIdle(toolkit::OperationRunner* runner,
                        std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return !runner->isBusy() ||
           QTest::qWaitFor([runner] { return !runner->isBusy(); }, int(limit.count()));
}

// Opens a window of the group and returns its content as View, once the window is exposed.
template <class View> View* open(toolkit::WindowGroup& group) {
    toolkit::Window* window = group.openWindow();
    if (!QTest::qWaitForWindowExposed(window)) {
        return nullptr;
    }
    return qobject_cast<View*>(window->content());
}

// Keeps the program's runner busy until release(), so that presses made meanwhile queue up as
// they do while a slow command runs, however slowly the test itself goes.
class BusyRunner {
public:
    BusyRunner() {
        toolkit::OperationRunner::instance()->run(
            nullptr,
            [go = m_go] {
                while (!*go) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                return std::string();
            },
            nullptr);
    }
    ~BusyRunner() { release(); }
    BusyRunner(const BusyRunner&) = delete;
    BusyRunner& operator=(const BusyRunner&) = delete;
    void release() { *m_go = true; }

private:
    std::shared_ptr<std::atomic<bool>> m_go = std::make_shared<std::atomic<bool>>(false);
};

// A click at the control's centre, on its window, as a pointer gives it: whatever lies on top
// there takes it.
inline void click(QWidget* control) {
    QWidget* top = control->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      control->mapTo(top, control->rect().center()));
}

// Clicks the panel's buttons (by objectName), each at its centre, one after the other while the
// program is busy, as a person does who clicks on while a command runs.
inline void pressInABurst(QWidget* panel, const QStringList& buttons) {
    BusyRunner busy;
    for (const QString& name : buttons) {
        click(panel->findChild<QWidget*>(name));
    }
}

// A key typed into a window, through the window system's delivery.
inline void type(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(window->window()->windowHandle(), key, modifiers);
}

// The alert open over the window, or null unless exactly one is.
inline toolkit::Alert* onlyAlert(const QWidget* window) {
    const QList<toolkit::Alert*> alerts = toolkit::Alert::presented(window);
    return alerts.size() == 1 ? alerts.first() : nullptr;
}

// The first alert open over the panel's window, once one has opened (alerts wait for output).
inline toolkit::Alert* waitForAlert(const QWidget* panel) {
    if (!QTest::qWaitFor([&] { return !toolkit::Alert::presented(panel).isEmpty(); }, 30000)) {
        return nullptr;
    }
    return toolkit::Alert::presented(panel).first();
}

// Once the program has settled: the title of the one alert open over the panel's window, which
// is then answered with `key`; "none" or "N alerts" when not exactly one is open.
inline QString answerTheAlert(const QWidget* panel, Qt::Key key = Qt::Key_Escape) {
    if (!waitForIdle(toolkit::OperationRunner::instance())) {
        return QStringLiteral("still busy");
    }
    const QList<toolkit::Alert*> open = toolkit::Alert::presented(panel);
    if (open.size() != 1) {
        return open.isEmpty() ? QStringLiteral("none")
                              : QStringLiteral("%1 alerts").arg(open.size());
    }
    QPointer<toolkit::Alert> alert = open.first();
    const QString title = alert->title();
    if (!QTest::qWaitForWindowExposed(alert)) {
        return QStringLiteral("not exposed");
    }
    type(alert, key);
    return alert && alert->isVisible() ? QStringLiteral("still open") : title;
}

// Empty when the one-line field shows the status as a person and a screen reader can read it:
// its first line as the placeholder, with an ellipsis when more follows (a one-line field draws
// every line into one line's height), and the whole status as its tooltip and description;
// else what differs.
inline QString placeholderProblem(QLineEdit* field, const QString& status) {
    const qsizetype end = status.indexOf(QLatin1Char('\n'));
    const bool more = end >= 0 && end + 1 < status.size();
    const QString wanted =
        status.left(end < 0 ? status.size() : end) + (more ? QString(QChar(0x2026)) : QString());
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(field);
    const QString description = node ? node->text(QAccessible::Description) : QString();
    QStringList wrong;
    if (field->placeholderText() != wanted) {
        wrong << QStringLiteral("placeholder \"%1\", not \"%2\"")
                     .arg(field->placeholderText(), wanted);
    }
    if (field->toolTip() != status) {
        wrong << QStringLiteral("tooltip \"%1\"").arg(field->toolTip());
    }
    if (description != status) {
        wrong << QStringLiteral("description \"%1\"").arg(description);
    }
    return wrong.join(QStringLiteral("; "));
}

} // namespace paneltest
