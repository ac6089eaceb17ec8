/*
 * Keeps pending steps in one deque and hands out the first that may run; running it is the
 * caller's part. Outside a callback add() appends, inside one it inserts at m_insertAt. takeNext()
 * passes over steps of held windows without moving them. There is no locking, so calls must come
 * from one thread.
 */
#include "toolkit/operationqueue.h"

#include <QWidget>

namespace toolkit {

OperationQueue::Step OperationQueue::press(QObject* context, Action action) {
    Step step;
    step.context = context;
    // A QPointer to a deleted object reads as null, like one that was never set; this flag lets
    // gone() tell the two apart.
    step.hasContext = context != nullptr;
    step.action = std::move(action);
    return step;
}

OperationQueue::Step OperationQueue::operation(QObject* context, Work work, Done done) {
    Step step;
    step.context = context;
    step.hasContext = context != nullptr;
    step.work = std::move(work);
    step.done = std::move(done);
    return step;
}

void OperationQueue::add(Step step) {
    if (inCallback()) {
        // With A, B queued, a callback that adds X and then Y inserts at 0 and 1: X, Y, A, B.
        m_steps.insert(m_steps.begin() + std::ptrdiff_t(m_insertAt), std::move(step));
        ++m_insertAt;
    } else {
        m_steps.push_back(std::move(step));
    }
}

// A callback inside another (a nested event loop) asks after what the outer one asked so far,
// as a synchronous call made at that point would.
void OperationQueue::beginCallback() {
    if (m_depth++ == 0) {
        m_insertAt = 0;
    }
}

void OperationQueue::endCallback() {
    if (--m_depth == 0) {
        m_insertAt = 0;
    }
}

// Keeps the insertion point on the step it was in front of.
void OperationQueue::erase(std::size_t index) {
    m_steps.erase(m_steps.begin() + std::ptrdiff_t(index));
    // With X, Y, A and an insertion point of 2, taking X leaves Y, A and a point of 1, still in
    // front of A.
    if (index < m_insertAt) {
        --m_insertAt;
    }
}

const QObject* OperationQueue::windowOf(const QObject* context) {
    while (context && !context->isWidgetType()) {
        context = context->parent();
    }
    return context ? static_cast<const QWidget*>(context)->window() : nullptr;
}

bool OperationQueue::runnable(const Step& step) const {
    // Dropped steps pass so that takeNext() can discard them. A step without a window never waits,
    // since hold() ignores null.
    return step.dropped() || m_held.isEmpty() || !isHeld(windowOf(step.context));
}

std::optional<OperationQueue::Step> OperationQueue::takeNext() {
    for (std::size_t i = 0; i < m_steps.size();) {
        if (!runnable(m_steps[i])) {
            ++i;
            continue;
        }
        Step step = std::move(m_steps[i]);
        erase(i);
        if (step.dropped()) {
            continue;
        }
        return step;
    }
    return std::nullopt;
}

void OperationQueue::hold(const QObject* window) {
    if (window) {
        ++m_held[window];
    }
}

void OperationQueue::release(const QObject* window) {
    auto it = m_held.find(window);
    // Two holds need two releases; the entry goes with the last one.
    if (it != m_held.end() && --it.value() <= 0) {
        m_held.erase(it);
    }
}

bool OperationQueue::hasRunnable() const {
    for (const Step& step : m_steps) {
        if (!step.dropped() && runnable(step)) {
            return true;
        }
    }
    return false;
}

bool OperationQueue::hasStepsFor(const QObject* window) const {
    for (const Step& step : m_steps) {
        if (!step.gone() && windowOf(step.context) == window) {
            return true;
        }
    }
    return false;
}

} // namespace toolkit
