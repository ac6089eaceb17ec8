#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "command/process.h"
#include "toolkit/operationqueue.h"

class QAbstractButton;
class QWidget;
class RunnerProbe;

namespace toolkit {

// How long a read-only command may run before its process group is killed.
inline constexpr std::chrono::milliseconds kReadOnlyTimeout{std::chrono::seconds(30)};

// The program's one serial operation runner: work runs on one worker thread and results come
// back on the UI thread, in the order OperationQueue gives. While anything runs, presses made
// through post() wait their turn, so they act in the order a frozen window would have delivered
// them; while an alert is open over a window (hold()), that window's presses wait for it.
//
// It is also the one owner of "one alert at a time, closing loses nothing": a window the user
// closed (endWindow()) lives on until what was asked in it has ended, no alert opens over it
// meanwhile, and the program quits once its last window has gone and nothing runs or waits.
class OperationRunner : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)

public:
    using Work = std::function<std::string()>;
    using Done = std::function<void(const std::string&)>;
    using Action = std::function<void()>;

    // `readTimeout`: how long a read-only command may run; tests give a shorter one.
    explicit OperationRunner(QObject* parent = nullptr,
                             std::chrono::milliseconds readTimeout = kReadOnlyTimeout);
    ~OperationRunner() override;

    // The program's runner, made on first use and owned by the application object, which hands
    // it to what it makes.
    static OperationRunner* instance();

    // `work` on the worker, then `done` with its text on the UI thread. With a context, the
    // step is skipped (or its result dropped) once the context is gone.
    void run(QObject* context, Work work, Done done);

    // A read-only command through the shell with the read-only time-out; keeps no last output.
    void readOnly(QObject* context, std::string commandLine, Done done);
    // The same for a command started earlier (zorv::startShell): the runner reads it.
    void readOnly(QObject* context, zorv::StartedProcess started, Done done);

    // As readOnly, then the output becomes the program's last output (`name`) before `done`.
    void shell(QObject* context, std::string commandLine, Done done);

    // A press: runs at once when nothing is queued, else after everything asked before it.
    void post(QObject* context, Action action);

    // An alert is open over `window`: its steps wait until release(). False, and nothing held,
    // once the window has been closed: no alert opens over it any more.
    bool hold(const QObject* window);
    void release(const QObject* window);

    // Whether anything asked for `window` still runs or waits.
    bool hasWorkFor(const QObject* window) const;

    bool isBusy() const { return m_busy; }

    // A program window, counted until it is destroyed.
    void addWindow(QWidget* window);
    // The user closed `window`: the alerts open over it close (windowEnding()), and it is
    // deleted once nothing asked for it runs or waits, so that its results are still recorded.
    void endWindow(QWidget* window);
    bool isEnding(const QObject* window) const { return m_ending.contains(window); }
    // From now on the application quits once every window has gone and nothing runs or waits.
    void quitWhenLastWindowEnds();

Q_SIGNALS:
    void busyChanged(bool busy);
    // Something asked for a window may have ended: see hasWorkFor().
    void workChanged();
    // `window` was closed: what is open over it closes.
    void windowEnding(const QObject* window);

private:
    using Step = OperationQueue::Step;
    struct Worker;

    Work readOnlyWork(std::string commandLine) const;
    void schedule(Step step);
    void pump();
    void callback(const std::function<void()>& fn);
    void deliver(std::string result);
    void updateBusy();
    void quitIfDone();

    OperationQueue m_queue;
    Step m_current;
    bool m_running = false;
    bool m_pumping = false;
    bool m_busy = false;
    const std::chrono::milliseconds m_readTimeout;
    std::shared_ptr<Worker> m_worker;
    int m_windows = 0;
    bool m_hadWindow = false;
    bool m_quitWhenDone = false;
    QSet<const QObject*> m_ending;

    // The test kit's probe (tests/support/runnerprobe.h) watches each operation start (true)
    // and end (false); nothing in the programs does.
    friend class ::RunnerProbe;
    std::function<void(bool)> m_probe;
};

// The property onPress() sets on the buttons it connects.
inline constexpr char kPressProperty[] = "toolkitPressEntry";

// A press on `button`: its click runs `action` on the runner, in its turn behind everything
// asked before it. Every button of a panel is connected this way, never to clicked() directly.
void onPress(QAbstractButton* button, std::function<void()> action, OperationRunner* runner);

} // namespace toolkit
