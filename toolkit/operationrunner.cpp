#include "operationrunner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "shell.h"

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
            wake.wait(lock, [this] { return stop || job; });
            if (!job) {
                return;
            }
            Work work = std::move(job);
            job = nullptr;
            working = true;
            lock.unlock();
            std::string result;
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

OperationRunner::OperationRunner(QObject* parent)
    : QObject(parent)
    , m_worker(std::make_shared<Worker>()) {
    setObjectName(QStringLiteral("operationRunner"));
    m_worker->owner = this;
    m_worker->thread = std::thread([w = m_worker] { w->loop(); });
}

OperationRunner::~OperationRunner() {
    bool detach = false;
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->owner = nullptr;
        m_worker->stop = true;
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
    static QPointer<OperationRunner> runner;
    if (!runner) {
        runner = new OperationRunner(QCoreApplication::instance());
    }
    return runner;
}

void OperationRunner::run(QObject* context, Work work, Done done) {
    Step step;
    step.context = context;
    step.hasContext = context != nullptr;
    step.work = std::move(work);
    step.done = std::move(done);
    schedule(std::move(step));
}

void OperationRunner::readOnly(QObject* context, std::string commandLine, Done done) {
    run(
        context,
        [commandLine = std::move(commandLine), timeout = m_readTimeout] {
            return zorv::runShell(commandLine, timeout);
        },
        std::move(done));
}

void OperationRunner::post(QObject* context, Action action) {
    Step step;
    step.context = context;
    step.hasContext = context != nullptr;
    step.action = std::move(action);
    schedule(std::move(step));
}

void OperationRunner::schedule(Step step) {
    if (m_callbackDepth > 0) {
        m_queue.insert(m_queue.begin() + std::ptrdiff_t(m_insertAt), std::move(step));
        ++m_insertAt;
    } else {
        m_queue.push_back(std::move(step));
    }
    pump();
}

void OperationRunner::callback(const std::function<void()>& fn) {
    const std::size_t outer = m_insertAt;
    m_insertAt = 0;
    ++m_callbackDepth;
    fn();
    --m_callbackDepth;
    m_insertAt = outer;
}

void OperationRunner::pump() {
    if (m_running || m_pumping) {
        return;
    }
    m_pumping = true;
    while (!m_running && !m_queue.empty()) {
        Step step = std::move(m_queue.front());
        m_queue.pop_front();
        if (step.hasContext && !step.context) {
            continue;
        }
        if (step.work) {
            m_current = std::move(step);
            m_running = true;
            setBusy(true);
            {
                std::lock_guard lock(m_worker->mutex);
                m_worker->job = std::move(m_current.work);
            }
            m_worker->wake.notify_one();
            Q_EMIT operationStarted();
        } else if (step.action) {
            callback(step.action);
        }
    }
    m_pumping = false;
    if (!m_running && m_queue.empty()) {
        setBusy(false);
    }
}

void OperationRunner::deliver(std::string result) {
    Step step = std::move(m_current);
    m_current = {};
    m_running = false;
    if (step.done && (!step.hasContext || step.context)) {
        callback([&] { step.done(result); });
    }
    Q_EMIT operationFinished();
    pump();
}

void OperationRunner::setBusy(bool busy) {
    if (m_busy == busy) {
        return;
    }
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

bool OperationRunner::waitForIdle(std::chrono::milliseconds limit) {
    if (!m_busy) {
        return true;
    }
    QEventLoop loop;
    connect(this, &OperationRunner::busyChanged, &loop, [&loop](bool busy) {
        if (!busy) {
            loop.quit();
        }
    });
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
    return !m_busy;
}

} // namespace toolkit
