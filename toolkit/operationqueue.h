#pragma once

#include <QHash>
#include <QPointer>

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace toolkit {

// The order in which a program's steps run, apart from the thread that runs their work:
// - steps run one at a time, in the order asked;
// - steps asked for from inside a callback (a press, or an operation's result) run before
//   everything that was queued when the callback began, in the order asked, as if the callback
//   had made its calls synchronously;
// - a step for a window that is held (an alert is open over it) waits, keeping its order among
//   that window's steps; the steps of other windows go on meanwhile;
// - a step whose context is gone is dropped, unless its result is also the program's.
class OperationQueue {
public:
    using Work = std::function<std::string()>;
    using Done = std::function<void(const std::string&)>;
    using Action = std::function<void()>;

    struct Step {
        QPointer<QObject> context;
        bool hasContext = false;
        Work work;   // empty for a press
        Done record; // the program's part of the result: runs even once the context is gone
        Done done;   // the context's part
        Action action;

        bool gone() const { return hasContext && !context; }
        bool dropped() const { return gone() && !record; }
    };

    static Step press(QObject* context, Action action);
    static Step operation(QObject* context, Work work, Done done);

    void add(Step step);

    // Brackets a callback: what it adds goes ahead of what was queued before it.
    void beginCallback();
    void endCallback();
    bool inCallback() const { return m_depth > 0; }

    // Takes the first step that may run now; drops gone steps on the way.
    std::optional<Step> takeNext();

    // A window whose alert is open; holds nest.
    void hold(const QObject* window);
    void release(const QObject* window);
    bool isHeld(const QObject* window) const { return m_held.value(window) > 0; }

    bool hasRunnable() const;
    bool hasStepsFor(const QObject* window) const;

    // The top-level window a context belongs to, or null.
    static const QObject* windowOf(const QObject* context);

private:
    bool runnable(const Step& step) const;
    void erase(std::size_t index);

    std::deque<Step> m_steps;
    std::size_t m_insertAt = 0;
    int m_depth = 0;
    QHash<const QObject*, int> m_held;
};

} // namespace toolkit
