#include "tests/support/paneltest.h"

#include <QAbstractButton>

#include "toolkit/link.h"

#include "command/shell.h"
#include "standin/testkit/standinworld.h"

namespace paneltest {

QList<QList<QByteArray>> clientCalls(const QList<QByteArray>& args) {
    QList<QList<QByteArray>> found;
    for (const standin::Call& call : standin::calls("client.log")) {
        // mid(1, n) skips the program path. An argv with too few arguments gives a shorter list
        // and does not match; empty `args` matches every call.
        if (call.argv.mid(1, args.size()) == args) {
            found.append(call.argv);
        }
    }
    return found;
}

QStringList pressesBypassingTheRunner(const QWidget* content) {
    QStringList found;
    for (const QAbstractButton* button : content->findChildren<QAbstractButton*>()) {
        // A link opens its address at once: it runs nothing that could overtake a press.
        if (!qobject_cast<const toolkit::Link*>(button) &&
            !button->property(toolkit::kPressProperty).toBool()) {
            found.append(button->objectName());
        }
    }
    return found;
}

bool PanelFixture::startCase() {
    zorv::name().clear();
    return standin::reset();
}

bool PanelFixture::endCase(toolkit::WindowGroup* group, std::chrono::milliseconds limit) {
    // Waits first, as an operation that ends later could still open an alert after the loop below.
    const bool idle = waitForIdle(toolkit::OperationRunner::instance(), limit);
    for (toolkit::Alert* alert : toolkit::Alert::presented()) {
        alert->reject();
    }
    if (group) {
        for (toolkit::Window* window : group->windows()) {
            delete window;
        }
    }
    return idle && QTest::qWaitFor([] { return toolkit::Alert::presented().isEmpty(); });
}

} // namespace paneltest
