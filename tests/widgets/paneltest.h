#pragma once

#include <QTest>

#include <chrono>

#include "toolkit/alert.h"
#include "toolkit/operationrunner.h"
#include "toolkit/window.h"

// Small steps every panel test takes.
namespace paneltest {

// Spins the event loop until the runner has nothing to run; false when `limit` ran out first.
inline bool waitForIdle(toolkit::OperationRunner* runner = toolkit::OperationRunner::instance(),
                        std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return !runner->isBusy() || QTest::qWaitFor([runner] { return !runner->isBusy(); },
                                                int(limit.count()));
}

// Opens a window of the group and returns its content as View, once the window is exposed.
template <class View> View* open(toolkit::WindowGroup& group) {
    toolkit::Window* window = group.openWindow();
    if (!QTest::qWaitForWindowExposed(window)) {
        return nullptr;
    }
    return qobject_cast<View*>(window->content());
}

// The first alert open over the panel's window, once one has opened (alerts wait for output).
inline toolkit::Alert* waitForAlert(const QWidget* panel) {
    if (!QTest::qWaitFor([&] { return !toolkit::Alert::presented(panel).isEmpty(); }, 30000)) {
        return nullptr;
    }
    return toolkit::Alert::presented(panel).first();
}

} // namespace paneltest
