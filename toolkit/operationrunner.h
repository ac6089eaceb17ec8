#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace toolkit {

// How long a read-only command may run before its process group is killed.
inline constexpr std::chrono::milliseconds kReadOnlyTimeout{std::chrono::seconds(30)};

// The program's one serial operation runner. Work runs on one worker thread, one step at a time,
// in the order asked; results come back on the UI thread. While anything runs, presses made
// through post() wait their turn, so they act in the order a frozen window would have delivered
// them. Steps asked for from inside a callback run before anything queued after that callback,
// as if the callback had run its operations synchronously.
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

    bool isBusy() const { return m_busy; }

    std::chrono::milliseconds readTimeout() const { return m_readTimeout; }
    void setReadTimeout(std::chrono::milliseconds timeout) { m_readTimeout = timeout; }

    // For tests: spins the event loop until idle; false when `limit` ran out first.
    bool waitForIdle(std::chrono::milliseconds limit = std::chrono::seconds(60));

Q_SIGNALS:
    void busyChanged(bool busy);
    void operationStarted();
    void operationFinished();

private:
    struct Step {
        QPointer<QObject> context;
        bool hasContext = false;
        Work work; // empty for a press
        Done done;
        Action action;
    };
    struct Worker;

    void schedule(Step step);
    void pump();
    void callback(const std::function<void()>& fn);
    void deliver(std::string result);
    void setBusy(bool busy);

    std::deque<Step> m_queue;
    Step m_current;
    bool m_running = false;
    bool m_pumping = false;
    int m_callbackDepth = 0;
    std::size_t m_insertAt = 0;
    bool m_busy = false;
    std::chrono::milliseconds m_readTimeout = kReadOnlyTimeout;
    std::shared_ptr<Worker> m_worker;
};

} // namespace toolkit
