/*
 * Checks in which order operations, worked off the UI thread, and presses, run on it, take their
 * turn in the runner. Each test and each data row gets a fresh runner from init(), and cleanup()
 * waits for it to fall idle before deleting it. Most order tests hold the first operation at a
 * Gate, queue the rest behind it, open the gate and compare the recorded events. The lambdas refer
 * to the test's locals, so a test that leaves work queued waits for idle before it returns. One
 * test drives the queue directly, without a thread.
 */
#include <QMap>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "command/shell.h"
#include "tests/support/paneltest.h"
#include "toolkit/operationqueue.h"
#include "toolkit/operationrunner.h"

using namespace Qt::StringLiterals;

using toolkit::OperationRunner;
using namespace std::chrono_literals;

namespace {

// A gate the test opens, so a step stays running while the test presses.
class Gate {
public:
    // The gate stays open once opened, so a step that reaches wait() later passes straight
    // through.
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    void wait() {
        std::unique_lock lock(m_mutex);
        // The predicate covers both a spurious wakeup and a gate opened before the worker got
        // here.
        m_cv.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

} // namespace

class TestOperationRunner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A new runner for each test, so neither queued steps nor a hold can carry over.
    void init() { m_runner = new OperationRunner(this); }
    void cleanup() {
        // Waits so that no worker is still busy with the runner when it is deleted.
        QVERIFY(paneltest::waitForIdle(m_runner, 10s));
        delete m_runner;
    }

    // Five operations are queued at once; they must start in order, finish in order and never
    // overlap.
    void runsOneAtATimeInOrder() {
        std::atomic<int> running{0};
        std::atomic<int> most{0};
        QStringList started;
        QStringList finished;
        std::mutex startedMutex;
        for (int i = 0; i < 5; ++i) {
            // A fresh string for each turn of the loop, captured by value because the operation
            // runs after the loop has moved on.
            const QString id = QString::number(i);
            m_runner->run(
                nullptr,
                [&, id] {
                    // Keeps the highest number of steps seen running together. If a second step
                    // began during the first, running would go from 1 to 2 and most would end at
                    // 2.
                    most = std::max(most.load(), ++running);
                    {
                        // This list is filled on the worker's side and needs the lock. The
                        // finished list is filled by the callbacks on the UI thread and does
                        // without.
                        std::lock_guard lock(startedMutex);
                        started << id;
                    }
                    // Makes each step last long enough for an overlap to show.
                    std::this_thread::sleep_for(20ms);
                    --running;
                    return id.toStdString();
                },
                [&](const std::string& r) { finished << QString::fromStdString(r); });
        }
        QVERIFY(m_runner->isBusy());
        QVERIFY(paneltest::waitForIdle(m_runner));
        const QStringList order{u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s};
        QCOMPARE(started, order);
        QCOMPARE(finished, order);
        QCOMPARE(most.load(), 1);
    }

    // The work runs on another thread while its result comes back on the caller's, so callbacks
    // may touch widgets.
    void workRunsOffTheUiThread() {
        std::thread::id workedOn;
        std::thread::id deliveredOn;
        m_runner->run(
            nullptr,
            [&] {
                workedOn = std::this_thread::get_id();
                return std::string();
            },
            [&](const std::string&) { deliveredOn = std::this_thread::get_id(); });
        QVERIFY(paneltest::waitForIdle(m_runner));
        QVERIFY(workedOn != std::this_thread::get_id());
        QCOMPARE(deliveredOn, std::this_thread::get_id());
    }

    // Presses made during an operation wait for its result and then run in the order they were
    // made.
    void pressesWhileBusyAreQueued() {
        Gate gate;
        QStringList events;
        QSignalSpy busy(m_runner, &OperationRunner::busyChanged);
        m_runner->run(
            nullptr,
            [&] {
                gate.wait();
                return std::string("slow");
            },
            [&](const std::string& r) { events << QString::fromStdString(r); });
        m_runner->post(nullptr, [&] { events << u"press 1"_s; });
        m_runner->post(nullptr, [&] { events << u"press 2"_s; });
        // Runs the event loop for a while, so a press let through too early would have its chance
        // to show up.
        QTest::qWait(50);
        QVERIFY(events.isEmpty()); // neither dropped nor run ahead of the operation
        gate.open();
        QVERIFY(paneltest::waitForIdle(m_runner));
        QCOMPARE(events, (QStringList{u"slow"_s, u"press 1"_s, u"press 2"_s}));
        // One change to busy and one back: the two queued presses belong to the same busy stretch
        // and do not toggle it.
        QCOMPARE(busy.count(), 2);
        QCOMPARE(busy.at(0).at(0).toBool(), true);
        QCOMPARE(busy.at(1).at(0).toBool(), false);
    }

    // With nothing queued, post() calls the action before it returns, so no wait is needed before
    // the check.
    void pressWhenIdleRunsAtOnce() {
        bool ran = false;
        m_runner->post(nullptr, [&] { ran = true; });
        QVERIFY(ran);
        QVERIFY(!m_runner->isBusy());
    }

    // A press that runs operations runs them before the presses queued behind it, as a window
    // frozen on its synchronous calls would.
    void stepsAskedFromACallbackGoFirst() {
        Gate gate;
        QStringList events;
        // Queues an operation that reports its id when its result arrives. The flags and id are
        // copied because the step outlives this call.
        auto step = [&](const QString& id, bool wait = false) {
            m_runner->run(
                nullptr,
                [&, id, wait] {
                    if (wait) {
                        gate.wait();
                    }
                    return id.toStdString();
                },
                [&](const std::string& r) { events << QString::fromStdString(r); });
        };
        step(u"first"_s, true);
        // A1 and A2 are asked for while press B is already queued, and still have to run before
        // it.
        m_runner->post(nullptr, [&] {
            events << u"press A"_s;
            step(u"A1"_s);
            step(u"A2"_s);
        });
        m_runner->post(nullptr, [&] { events << u"press B"_s; });
        gate.open();
        QVERIFY(paneltest::waitForIdle(m_runner));
        QCOMPARE(events, (QStringList{u"first"_s, u"press A"_s, u"A1"_s, u"A2"_s, u"press B"_s}));
    }

    // Each case: what the test asks at the top level while a first, gated operation runs, and
    // what each step asks from its callback ("X>A,B; A>C"). Names starting with P are presses,
    // the others operations. Steps asked from a callback run before everything queued when the
    // callback began, as if the callback had made its calls synchronously.
    void orderOfSteps_data() {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("children");
        QTest::addColumn<QString>("expected");
        QTest::newRow("result asks two, nothing queued")
            << u"first"_s << u"first>A1,A2"_s << u"first,A1,A2"_s;
        QTest::newRow("result asks two, a press queued")
            << u"first,P"_s << u"first>A1,A2"_s << u"first,A1,A2,P"_s;
        QTest::newRow("press asks two, a press queued")
            << u"first,PA,PB"_s << u"PA>A1,A2"_s << u"first,PA,A1,A2,PB"_s;
        // The queue holds P when "first" reports. Its callback puts A1 and A2 ahead: A1,A2,P. A1's
        // callback then puts its own two ahead of what is left: B1,B2,A2,P.
        QTest::newRow("results nest")
            << u"first,P"_s << u"first>A1,A2;A1>B1,B2"_s << u"first,A1,B1,B2,A2,P"_s;
        QTest::newRow("press asks a press")
            << u"first,PA,PB"_s << u"PA>PC,A1"_s << u"first,PA,PC,A1,PB"_s;
        // PC is asked for last of all, yet it runs before PB, because it belongs to the chain that
        // PA began.
        QTest::newRow("press asks an operation that asks a press")
            << u"first,PA,PB"_s << u"PA>A1;A1>PC"_s << u"first,PA,A1,PC,PB"_s;
    }
    void orderOfSteps() {
        QFETCH(QString, asked);
        QFETCH(QString, children);
        QFETCH(QString, expected);
        // Maps a step to those its callback asks for: "first>A1,A2;A1>B1,B2" gives first the list
        // A1,A2 and A1 the list B1,B2. A step without a rule gets an empty list and asks for
        // nothing.
        QMap<QString, QStringList> asks;
        for (const QString& rule : children.split(u';')) {
            const QStringList parts = rule.split(u'>');
            asks[parts.at(0)] = parts.at(1).split(u',');
        }
        Gate gate;
        QStringList events;
        // A std::function, because the lambda has to call itself by name for the children.
        std::function<void(const QString&)> ask = [&](const QString& id) {
            // Serves as a press's action and as an operation's callback alike, so both kinds log
            // themselves first and then ask for their children. The id is copied, as the caller's
            // string may be gone by then.
            auto askChildren = [&, id] {
                events << id;
                for (const QString& child : asks.value(id)) {
                    ask(child);
                }
            };
            if (id.startsWith(u'P')) {
                m_runner->post(nullptr, askChildren);
                return;
            }
            // Only "first" stops at the gate; the other operations finish as soon as they get
            // their turn.
            m_runner->run(
                nullptr,
                [&gate, wait = id == u"first"_s] {
                    if (wait) {
                        gate.wait();
                    }
                    return std::string();
                },
                [askChildren](const std::string&) { askChildren(); });
        };
        // The gate is still shut here, so everything asked at the top level is queued before the
        // first callback runs.
        for (const QString& id : asked.split(u',')) {
            ask(id);
        }
        gate.open();
        QVERIFY(paneltest::waitForIdle(m_runner));
        QCOMPARE(events.join(u','), expected);
    }

    // While an alert is open over a window, that window's presses wait for it, in order; the
    // other windows go on.
    void heldWindowWaits() {
        QWidget held, other;
        // A child of the held window, to show that the hold covers presses whose context is a
        // widget inside it.
        auto* heldButton = new QWidget(&held);
        QStringList events;
        m_runner->hold(&held);
        m_runner->post(heldButton, [&] { events << u"held 1"_s; });
        m_runner->post(&other, [&] { events << u"other"_s; });
        // This press asks for an operation on the same window, which must also come after the
        // release and after the press itself.
        m_runner->post(&held, [&] {
            events << u"held 2"_s;
            m_runner->run(
                &held, [] { return std::string("op"); },
                [&](const std::string&) { events << u"held op"_s; });
        });
        // Idle is reached with two presses still waiting, so held steps do not count as work in
        // progress; hasWorkFor() is the way to find them.
        QVERIFY(paneltest::waitForIdle(m_runner));
        QCOMPARE(events, QStringList{u"other"_s});
        QVERIFY(!m_runner->isBusy()); // what waits for an alert shows no busy window
        QVERIFY(m_runner->hasWorkFor(&held));
        QVERIFY(!m_runner->hasWorkFor(&other));
        m_runner->release(&held);
        QVERIFY(paneltest::waitForIdle(m_runner));
        QCOMPARE(events, (QStringList{u"other"_s, u"held 1"_s, u"held 2"_s, u"held op"_s}));
        QVERIFY(!m_runner->hasWorkFor(&held));
    }

    // The queue alone, no thread: a step taken while a callback still asks for more keeps the
    // callback's later steps in front of what was queued before it.
    void queueKeepsItsPlaceWhileTaking() {
        toolkit::OperationQueue queue;
        QStringList order;
        auto named = [&](const QString& id) {
            // A press without a context that only logs its id when taken, so the order of taking
            // can be read off.
            return toolkit::OperationQueue::press(nullptr, [&order, id] { order << id; });
        };
        queue.add(named(u"P"_s));
        queue.beginCallback();
        queue.add(named(u"A1"_s));
        // The queue was A1,P. Taking A1 moves the callback's place up by one, so A2 has to land
        // before P and not after it.
        queue.takeNext()->action(); // A1 starts while the callback goes on
        queue.add(named(u"A2"_s));
        queue.beginCallback(); // a nested one asks where a synchronous call would
        // A2 was asked for earlier and keeps its lead, which makes the queue A2,B1,P.
        queue.add(named(u"B1"_s));
        queue.endCallback();
        // The outer callback goes on behind what the nested one added: A2,B1,A3,P.
        queue.add(named(u"A3"_s));
        queue.endCallback();
        // takeNext() gives an empty result once the queue has run dry, which ends the loop.
        while (auto step = queue.takeNext()) {
            step->action();
        }
        QCOMPARE(order.join(u','), u"A1,A2,B1,A3,P"_s);
    }

    void goneContextSkipsItsSteps() {
        Gate gate;
        QStringList events;
        // A plain QObject is enough as a context, since only its lifetime matters here.
        auto* window = new QObject;
        m_runner->run(
            window,
            [&] {
                gate.wait();
                return std::string("result");
            },
            [&](const std::string&) { events << u"delivered"_s; });
        m_runner->post(window, [&] { events << u"press"_s; });
        // Has no context that could go away, so it must still run after the skipped steps.
        m_runner->post(nullptr, [&] { events << u"other window"_s; });
        // Deleted while the gate is shut, so neither the result nor the press can have been
        // handled yet.
        delete window;
        gate.open();
        QVERIFY(paneltest::waitForIdle(m_runner));
        QCOMPARE(events, QStringList{u"other window"_s});
    }

    void readOnlyCommands_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<QString>("expected");
        // The last line has no newline and none may be added, while those after "out" and "err"
        // are kept.
        QTest::newRow("output whole, both streams")
            << u"echo out; echo err >&2; printf 'no newline'"_s << 10000
            << u"out\nerr\nno newline"_s;
        // The exec puts sleep in the shell's place, so the process that is timed out is the sleep
        // itself. What was printed before the limit is kept, and the notice for the same 300 ms
        // follows it.
        QTest::newRow("never ends")
            << u"echo before; exec sleep 60"_s << 300
            << QString(u"before\n"_s + QString::fromStdString(zorv::timeoutNotice(300ms)));
    }
    void readOnlyCommands() {
        QFETCH(QString, command);
        QFETCH(int, timeoutMs);
        QFETCH(QString, expected);
        // The limit is given to the constructor, so this test needs a runner of its own beside the
        // one from init().
        OperationRunner runner(nullptr, std::chrono::milliseconds(timeoutMs));
        QString got;
        runner.readOnly(nullptr, command.toStdString(),
                        [&](const std::string& r) { got = QString::fromStdString(r); });
        // Longer than the 10000 ms limit of the first row, so the command's own timeout would come
        // first.
        QVERIFY(paneltest::waitForIdle(&runner, 20s));
        QCOMPARE(got, expected);
    }

    void shellRecordsTheLastOutput() {
        // Gives the shared value a known start, so that the change can be seen.
        zorv::name() = "old";
        std::string given;
        m_runner->shell(nullptr, "printf new", [&](const std::string& r) { given = r; });
        // shell() returns before the command's output is recorded; the value changes later, while
        // the wait below runs the event loop.
        QCOMPARE(zorv::name(), std::string("old")); // only once the output is back
        QVERIFY(paneltest::waitForIdle(m_runner));
        QCOMPARE(given, std::string("new"));
        QCOMPARE(zorv::name(), std::string("new"));
    }

    // An exception in the work must not leave the callback waiting: its message arrives as the
    // result. Only "boom" is looked for, so the wording around it may change.
    void throwingWorkStillDelivers() {
        QString got;
        m_runner->run(
            nullptr, []() -> std::string { throw std::runtime_error("boom"); },
            [&](const std::string& r) { got = QString::fromStdString(r); });
        QVERIFY(paneltest::waitForIdle(m_runner));
        QVERIFY2(got.contains(u"boom"_s), qPrintable(got));
    }

private:
    // Set by init() and deleted by cleanup(), so it is valid only inside a test.
    OperationRunner* m_runner = nullptr;
};

QTEST_MAIN(TestOperationRunner)
#include "tst_operationrunner.moc"
