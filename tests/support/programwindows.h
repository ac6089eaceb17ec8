/*
 * Builds one window group per program and hands them all the same operation runner, so a single
 * idle check covers every program. open() records the windows it makes, and closeAll() uses that
 * record to shut them between cases while the groups stay ready for reuse.
 */
#pragma once

#include <QPointer>
#include <QString>
#include <map>
#include <memory>

#include "alertpanel/zorvalertapp.h"
#include "compactpanel/zorvalertapp.h"
#include "controlpanel/zorvalertapp.h"
#include "statuswindow/zorvinfoapp.h"
#include "tests/support/paneltest.h"
#include "toolkit/alert.h"
#include "toolkit/operationrunner.h"
#include "toolkit/window.h"

// The windows of every program in one test process, by program name: made on demand, closed
// together with their alerts once the operations they started have ended.
class ProgramWindows {
public:
    ProgramWindows() {
        m_groups[QStringLiteral("ZORVApp")] =
            controlpanel::zorvAlertApp::scene(toolkit::OperationRunner::instance());
        m_groups[QStringLiteral("zorvAlert")] =
            alertpanel::zorvAlertApp::scene(toolkit::OperationRunner::instance());
        m_groups[QStringLiteral("zorvAlert-compact")] =
            compactpanel::zorvAlertApp::scene(toolkit::OperationRunner::instance());
        m_groups[QStringLiteral("zorvinfo")] =
            statuswindow::zorvinfoApp::scene(toolkit::OperationRunner::instance());
    }

    toolkit::Window* open(const QString& program) {
        // at() throws std::out_of_range for a name the constructor did not register.
        toolkit::Window* window = m_groups.at(program)->openWindow();
        m_windows.append(window);
        return window;
    }

    static bool idle() {
        using namespace std::chrono_literals;
        return paneltest::waitForIdle(toolkit::OperationRunner::instance(), 60s);
    }

    bool closeAll() {
        // Operations end before alerts are rejected, since a finishing one may still present an
        // alert.
        const bool wasIdle = idle();
        for (toolkit::Alert* alert : toolkit::Alert::presented()) {
            alert->reject();
        }
        for (const QPointer<toolkit::Window>& window : std::as_const(m_windows)) {
            // The QPointer is null if the window has been destroyed since open().
            if (window) {
                window->close();
            }
        }
        m_windows.clear();
        // Waits again for work that the closing itself may have started; skipped when the first
        // wait already ran out.
        return wasIdle && idle();
    }

private:
    std::map<QString, std::unique_ptr<toolkit::WindowGroup>> m_groups;
    QList<QPointer<toolkit::Window>> m_windows;
};
