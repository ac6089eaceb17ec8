/*
 * Runs queued steps one at a time, presses on the runner's own thread and work on a single worker
 * thread. schedule() queues a step and pump() takes steps until one has work for the worker. The
 * result returns as a queued event to deliver(), which calls the step's callbacks and pumps again.
 * The worker's mutex guards the hand-over between the threads; the queue, the current step and the
 * window counts have no lock and belong to the runner's thread.
 */
#include "toolkit/operationrunner.h"

#include <QAbstractButton>
#include <QApplication>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "command/shell.h"

namespace toolkit {

// Shared with the worker thread, which may outlive the runner when the program quits while a
// command still runs (a privileged script has no time-out): it then finishes alone and drops
// its result.
struct OperationRunner::Worker {
    std::mutex mutex;
    std::condition_variable wake;
    Work job;
    bool stop = false;
    bool working = false;
    OperationRunner* owner = nullptr;
    std::thread thread;

    void loop() {
        std::unique_lock lock(mutex);
        for (;;) {
            // The condition is tested before sleeping, so a job or a stop set before the thread
            // gets here is not missed.
            wake.wait(lock, [this] { return stop || job; });
            if (!job) {
                return;
            }
            Work work = std::move(job);
            // A moved-from std::function has an unspecified state; without this reset the next
            // wait might find a job again.
            job = nullptr;
            working = true;
            // Unlocked while the job runs, so that the destructor can clear the owner and set stop
            // without waiting for it.
            lock.unlock();
            std::string result;
            // An exception that left the thread function would end the program. Here it becomes
            // text and reaches the callbacks like ordinary output.
            try {
                result = work();
            } catch (const std::exception& e) {
                result = std::string("The operation failed: ") + e.what() + "\n";
            } catch (...) {
                result = "The operation failed.\n";
            }
            lock.lock();
            working = false;
            if (owner) {
                // Posted under the lock: the runner cannot be destroyed in between, and a
                // destroyed runner's pending events are discarded with it.
                OperationRunner* target = owner;
                QMetaObject::invokeMethod(
                    target,
                    [target, r = std::move(result)]() mutable { target->deliver(std::move(r)); },
                    Qt::QueuedConnection);
            }
            if (stop) {
                return;
            }
        }
    }
};

OperationRunner::OperationRunner(QObject* parent, std::chrono::milliseconds readTimeout)
    : QObject(parent)
    , m_readTimeout(readTimeout)
    , m_worker(std::make_shared<Worker>()) {
    setObjectName(QStringLiteral("operationRunner"));
    // Set before the thread starts, so no lock is needed. The thread's lambda holds its own
    // shared_ptr, which keeps Worker alive for a detached thread.
    m_worker->owner = this;
    m_worker->thread = std::thread([w = m_worker] { w->loop(); });
}

OperationRunner::~OperationRunner() {
    bool detach = false;
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->owner = nullptr;
        m_worker->stop = true;
        // Read under the same lock that clears the owner: a job in progress is left to finish on
        // its own, and its result finds no owner to post to.
        detach = m_worker->working;
    }
    m_worker->wake.notify_all();
    if (detach) {
        m_worker->thread.detach();
    } else {
        m_worker->thread.join();
    }
}

OperationRunner* OperationRunner::instance() {
    // Becomes null when the application object deletes the runner, so no dangling pointer is
    // returned.
    static QPointer<OperationRunner> runner;
    if (!runner) {
        runner = new OperationRunner(QCoreApplication::instance());
    }
    return runner;
}

void OperationRunner::run(QObject* context, Work work, Done done) {
    schedule(OperationQueue::operation(context, std::move(work), std::move(done)));
}

OperationRunner::Work OperationRunner::readOnlyWork(std::string commandLine) const {
    // The closure runs on the worker, perhaps after the runner is gone, so it copies the time-out
    // and does not capture this.
    return [commandLine = std::move(commandLine), timeout = m_readTimeout] {
        return zorv::runShell(commandLine, timeout);
    };
}

void OperationRunner::readOnly(QObject* context, std::string commandLine, Done done) {
    run(context, readOnlyWork(std::move(commandLine)), std::move(done));
}

void OperationRunner::readOnly(QObject* context, zorv::StartedProcess started, Done done) {
    run(context,
        [started, timeout = m_readTimeout] { return zorv::finishShell(started, timeout); },
        std::move(done));
}

void OperationRunner::post(QObject* context, Action action) {
    schedule(OperationQueue::press(context, std::move(action)));
}

void OperationRunner::schedule(Step step) {
    m_queue.add(std::move(step));
    // A callback's steps start once it has returned, so that they keep the order it asked them in.
    if (!m_queue.inCallback()) {
        pump();
    }
}

void OperationRunner::callback(const std::function<void()>& fn) {
    m_queue.beginCallback();
    fn();
    m_queue.endCallback();
}

bool OperationRunner::hold(const QObject* window) {
    // Call release() only after a true result: a release without its own hold would take away that
    // of another alert on the same window.
    if (isEnding(window)) {
        return false;
    }
    m_queue.hold(window);
    updateBusy();
    return true;
}

void OperationRunner::release(const QObject* window) {
    m_queue.release(window);
    // Inside a callback nothing is pumped here: the pump() or deliver() that made the callback
    // goes on with the queue afterwards.
    if (!m_queue.inCallback()) {
        pump();
    }
    Q_EMIT workChanged();
}

bool OperationRunner::hasWorkFor(const QObject* window) const {
    // The running step has already left the queue, so it is looked at separately.
    return (m_running && !m_current.gone() &&
            OperationQueue::windowOf(m_current.context) == window) ||
           m_queue.hasStepsFor(window);
}

void OperationRunner::pump() {
    // A call that comes while the loop runs or a job is out can return: the loop itself, or
    // deliver() later, takes what was queued.
    if (m_running || m_pumping) {
        return;
    }
    m_pumping = true;
    // For a press, a work step and a press, the loop runs the first, hands over the second and
    // stops; the third waits for the pump() in deliver().
    while (!m_running) {
        std::optional<Step> step = m_queue.takeNext();
        if (!step) {
            break;
        }
        if (step->work) {
            m_current = std::move(*step);
            m_running = true;
            updateBusy();
            {
                std::lock_guard lock(m_worker->mutex);
                // Only the work crosses to the other thread. m_current keeps the context and
                // callbacks for deliver(), and m_running ensures that the slot is free.
                m_worker->job = std::move(m_current.work);
            }
            m_worker->wake.notify_one();
            if (m_probe) {
                m_probe(true);
            }
        } else if (step->action) {
            callback(step->action);
        }
    }
    m_pumping = false;
    updateBusy();
    if (!m_running) {
        Q_EMIT workChanged();
    }
}

void OperationRunner::deliver(std::string result) {
    // Moved out and m_running cleared before the callbacks, so that hasWorkFor() called from one
    // of them no longer counts this step.
    Step step = std::move(m_current);
    m_current = {};
    m_running = false;
    if (step.record) {
        step.record(result);
    }
    if (step.done && !step.gone()) {
        callback([&] { step.done(result); });
    }
    if (m_probe) {
        m_probe(false);
    }
    pump();
}

// Busy while something runs or may run; steps that wait for an alert do not count.
void OperationRunner::updateBusy() {
    const bool busy = m_running || m_queue.hasRunnable();
    if (m_busy == busy) {
        return;
    }
    m_busy = busy;
    Q_EMIT busyChanged(busy);
    if (!busy) {
        quitIfDone();
    }
}

void OperationRunner::addWindow(QWidget* window) {
    ++m_windows;
    m_hadWindow = true;
    // Only the QObject part is left at this point, so the pointer serves just as a key. It must
    // leave the set, or a new window at the same address would count as ending.
    connect(window, &QObject::destroyed, this, [this](QObject* gone) {
        --m_windows;
        m_ending.remove(gone);
        quitIfDone();
    });
}

void OperationRunner::endWindow(QWidget* window) {
    if (isEnding(window)) {
        return;
    }
    m_ending.insert(window);
    // Answering its alerts lets its waiting presses run; they open no alert now.
    Q_EMIT windowEnding(window);
    if (!hasWorkFor(window)) {
        window->deleteLater();
        return;
    }
    connect(this, &OperationRunner::workChanged, window, [this, window] {
        if (!hasWorkFor(window)) {
            // workChanged() may come again before the deferred deletion happens; disconnecting
            // keeps that to one request.
            disconnect(this, &OperationRunner::workChanged, window, nullptr);
            window->deleteLater();
        }
    });
}

void OperationRunner::quitWhenLastWindowEnds() {
    // Qt's own rule looks at windows alone and could quit while work still runs; quitIfDone()
    // decides instead.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    m_quitWhenDone = true;
}

void OperationRunner::quitIfDone() {
    // m_hadWindow keeps a program that finishes some work before its first window is added from
    // quitting then.
    if (m_quitWhenDone && m_hadWindow && m_windows == 0 && !m_busy) {
        QCoreApplication::quit();
    }
}

void onPress(QAbstractButton* button, std::function<void()> action, OperationRunner* runner) {
    // Marked, so that a test finds a button whose click would bypass the queue.
    button->setProperty(kPressProperty, true);
    // With the runner as the connection's context, the lambda is not called once the runner has
    // been destroyed.
    QObject::connect(
        button, &QAbstractButton::clicked, runner,
        [button, runner, action = std::move(action)] { runner->post(button, action); });
}

} // namespace toolkit
