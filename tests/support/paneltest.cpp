#include "tests/support/paneltest.h"

#include "command/shell.h"
#include "standin/testkit/standinworld.h"

namespace paneltest {

bool PanelFixture::startCase() {
    zorv::name().clear();
    return standin::reset();
}

bool PanelFixture::endCase(toolkit::WindowGroup* group, std::chrono::milliseconds limit) {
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
