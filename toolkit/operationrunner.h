#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "toolkit/operationqueue.h"

namespace toolkit {

// How long a read-only command may run before its process group is killed.
inline constexpr std::chrono::milliseconds kReadOnlyTimeout{std::chrono::seconds(30)};

// The program's one serial operation runner: work runs on one worker thread and results come
// back on the UI thread, in the order OperationQueue gives. While anything runs, presses made
// through post() wait their turn, so they act in the order a frozen window would have delivered
// them; while an alert is open over a window (hold()), that window's presses wait for it.
class OperationRunner : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)

public:
    using Work = std::function<std::string()>;
    using Done = std::function<void(const std::string&)>;
    using Action = std::function<void()>;

    explicit OperationRunner(QObject* parent = nullptr);
    ~OperationRunner() override;

    // The program's runner, made on first use and owned by the application object.
    static OperationRunner* instance();

    // `work` on the worker, then `done` with its text on the UI thread. With a context, the
    // step is skipped (or its result dropped) once the context is gone.
    void run(QObject* context, Work work, Done done);

    // A read-only command through the shell with the read-only time-out; keeps no last output.
    void readOnly(QObject* context, std::string commandLine, Done done);

    // As readOnly, then the output becomes the program's last output (`name`) before `done`.
    void shell(QObject* context, std::string commandLine, Done done);

    // A press: runs at once when nothing is queued, else after everything asked before it.
    void post(QObject* context, Action action);

    // An alert is open over `window`: its steps wait until release().
    void hold(const QObject* window);
    void release(const QObject* window);

    // Whether anything asked for `window` still runs or waits.
    bool hasWorkFor(const QObject* window) const;

    bool isBusy() const { return m_busy; }

    std::chrono::milliseconds readTimeout() const { return m_readTimeout; }
    void setReadTimeout(std::chrono::milliseconds timeout) { m_readTimeout = timeout; }

Q_SIGNALS:
    void busyChanged(bool busy);
    void operationStarted();
    void operationFinished();
    // Something asked for a window may have ended: see hasWorkFor().
    void workChanged();

private:
    using Step = OperationQueue::Step;
    struct Worker;

    Work readOnlyWork(std::string commandLine) const;
    void schedule(Step step);
    void pump();
    void callback(const std::function<void()>& fn);
    void deliver(std::string result);
    void updateBusy();

    OperationQueue m_queue;
    Step m_current;
    bool m_running = false;
    bool m_pumping = false;
    bool m_busy = false;
    std::chrono::milliseconds m_readTimeout = kReadOnlyTimeout;
    std::shared_ptr<Worker> m_worker;
};

} // namespace toolkit
