#pragma once

// What the GUI harnesses share: waiting for a widget's first paint, a clock, percentiles.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Spins the event loop until `widget` has handled a paint event (or `limitMs` passed); returns
// false on time-out. The paint event itself runs inside the loop, so it is part of the time.
inline bool waitForPaint(QWidget* widget, int limitMs = 600'000) {
    struct Filter : QObject {
        bool painted = false;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                painted = true;
            }
            return false;
        }
    } filter;
    widget->installEventFilter(&filter);
    const auto start = Clock::now();
    while (!filter.painted && msSince(start) < limitMs) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    widget->removeEventFilter(&filter);
    return filter.painted;
}

// The p-th percentile (0..100) by the nearest-rank rule.
inline double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto rank = std::size_t(std::ceil(p / 100.0 * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

} // namespace bench
