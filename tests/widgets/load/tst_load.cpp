#include <QTest>

#include <QMap>

#include <QPointer>

using namespace Qt::StringLiterals;

#include "controlpanel/contentview.h"
#include "controlpanel/zorvalertapp.h"
#include "standin/testkit/standinworld.h"
#include "tests/support/paneltest.h"
#include "tests/support/runnerprobe.h"
#include "toolkit/alert.h"
#include "toolkit/operationrunner.h"
#include "toolkit/window.h"

using namespace std::chrono_literals;

// Many windows of one program pressing in a burst: every operation runs once, one at a time,
// each window's in the order it asked, one alert at a time per window, and nothing is lost.
class TestLoad : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(standin::inSandbox(), "runs inside the stand-in world"); }
    void burstFromTwentyWindows();
};

void TestLoad::burstFromTwentyWindows() {
    constexpr int kWindows = 20;
    QVERIFY(standin::reset());
    const auto group = controlpanel::zorvAlertApp::scene(toolkit::OperationRunner::instance());
    QList<controlpanel::ContentView*> views;
    for (int i = 0; i < kWindows; ++i) {
        views.append(qobject_cast<controlpanel::ContentView*>(group->openWindow()->content()));
    }

    toolkit::OperationRunner* runner = toolkit::OperationRunner::instance();
    const RunnerProbe probe(runner);

    // All presses land while the program is still busy with something else.
    paneltest::BusyRunner busy;
    for (controlpanel::ContentView* view : views) {
        for (const char* button : {"settingsButton", "zorvIpButton", "onButton", "offButton"}) {
            paneltest::click(view->button(button));
        }
    }
    busy.release();
    // Each window shows one alert at a time; answering it lets that window's next press run.
    QMap<const QWidget*, QStringList> shown;
    for (int round = 0; round < 4 * kWindows; ++round) {
        QVERIFY(paneltest::waitForIdle(runner, 240s));
        const QList<toolkit::Alert*> open = toolkit::Alert::presented();
        if (open.isEmpty()) {
            break;
        }
        for (controlpanel::ContentView* view : views) {
            QVERIFY(toolkit::Alert::presented(view->window()).size() <= 1);
        }
        for (const QPointer<toolkit::Alert> alert : open) {
            shown[alert->parentWidget()].append(alert->message());
            paneltest::type(alert, Qt::Key_Return);
        }
    }
    QVERIFY(paneltest::waitForIdle(runner, 240s));
    QCOMPARE(probe.finished(), 4 * kWindows + 1);
    QCOMPARE(probe.mostAtOnce(), 1);

    QMap<QByteArray, int> counts;
    for (const standin::Call& c : standin::calls("client.log")) {
        ++counts[c.argv.value(1)];
    }
    QCOMPARE(counts.value("-gl"), kWindows);
    QCOMPARE(counts.value("-s"), kWindows);
    QCOMPARE(counts.value("on"), kWindows);
    QCOMPARE(standin::calls("elevator.log").size(), 2 * kWindows);

    // Every window got its own two alerts, in the order pressed, and its own results.
    for (controlpanel::ContentView* view : views) {
        const QStringList messages = shown.value(view->window());
        QCOMPARE(messages.size(), 2);
        QVERIFY2(messages.at(0).contains(u"zorv-demo    10.147"_s), qPrintable(messages.at(0)));
        QVERIFY2(messages.at(1).startsWith(u"ZORV 3.2.1"_s), qPrintable(messages.at(1)));
        QCOMPARE(view->state().name, QStringLiteral("ZORV OFF"));
        QVERIFY(!view->state().displayPopupMessage3 && !view->state().displayPopupMessage5);
    }
    for (toolkit::Window* w : group->windows()) {
        delete w;
    }
}

QTEST_MAIN(TestLoad)
#include "tst_load.moc"
