#include <QTest>

#include <algorithm>

#include "../paneltest.h"
#include "controlpanel/contentview.h"
#include "controlpanel/zorvalertapp.h"
#include "standinworld.h"
#include "toolkit/alert.h"
#include "toolkit/operationrunner.h"
#include "toolkit/styledbutton.h"
#include "toolkit/window.h"

using namespace std::chrono_literals;

// Many windows of one program pressing in a burst: every operation runs once, in the order
// asked, one at a time, and nothing is lost or crashes.
class TestLoad : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(standin::inSandbox(), "runs inside the stand-in world"); }
    void burstFromTwentyWindows();
};

void TestLoad::burstFromTwentyWindows() {
    constexpr int kWindows = 20;
    QVERIFY(standin::reset());
    const auto group = controlpanel::zorvAlertApp::scene();
    QList<controlpanel::ContentView*> views;
    for (int i = 0; i < kWindows; ++i) {
        views.append(qobject_cast<controlpanel::ContentView*>(group->openWindow()->content()));
    }

    toolkit::OperationRunner* runner = toolkit::OperationRunner::instance();
    int running = 0, most = 0, finished = 0;
    connect(runner, &toolkit::OperationRunner::operationStarted, this,
            [&] { most = std::max(most, ++running); });
    connect(runner, &toolkit::OperationRunner::operationFinished, this, [&] {
        --running;
        ++finished;
    });

    // All presses land before the first result: the window is still busy with the first.
    for (controlpanel::ContentView* view : views) {
        for (const char* button : {"aboutButton", "settingsButton", "onButton", "offButton"}) {
            view->button(button)->click();
        }
    }
    QVERIFY(paneltest::waitForIdle(runner, 240s));
    QCOMPARE(finished, 4 * kWindows);
    QCOMPARE(most, 1);

    // What the stand-ins saw, merged by time: per window, version, list, on, off, in order.
    struct Seen {
        qint64 at;
        QByteArray what;
    };
    QList<Seen> seen;
    for (const standin::Call& c : standin::calls("client.log")) {
        seen.append({c.timeNs, c.argv.value(1)});
    }
    for (const standin::Call& c : standin::calls("elevator.log")) {
        seen.append({c.timeNs, "elevator"});
    }
    std::stable_sort(seen.begin(), seen.end(),
                     [](const Seen& a, const Seen& b) { return a.at < b.at; });
    QList<QByteArray> order;
    for (const Seen& s : seen) {
        order.append(s.what);
    }
    QList<QByteArray> expected;
    for (int i = 0; i < kWindows; ++i) {
        expected << "-v"
                 << "-gl"
                 << "elevator"
                 << "on"
                 << "elevator";
    }
    QCOMPARE(order, expected);

    // Every window got its own two alerts and its own results.
    for (controlpanel::ContentView* view : views) {
        QCOMPARE(toolkit::Alert::presented(view->window()).size(), 2);
        QCOMPARE(view->state().name, QStringLiteral("ZORV OFF"));
        QVERIFY(view->state().displayPopupMessage3 && view->state().displayPopupMessage4);
    }
    for (toolkit::Alert* alert : toolkit::Alert::presented()) {
        alert->reject();
    }
    for (toolkit::Window* w : group->windows()) {
        delete w;
    }
}

QTEST_MAIN(TestLoad)
#include "tst_load.moc"
