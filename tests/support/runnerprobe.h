#pragma once

#include <algorithm>

#include "toolkit/operationrunner.h"

// Watches a runner's operations for a test: how many have finished, and the most that ran at
// once. One probe per runner at a time.
class RunnerProbe {
public:
    explicit RunnerProbe(toolkit::OperationRunner* runner)
        : m_runner(runner) {
        m_runner->m_probe = [this](bool started) {
            if (started) {
                m_most = std::max(m_most, ++m_running);
            } else {
                --m_running;
                ++m_finished;
            }
        };
    }
    ~RunnerProbe() { m_runner->m_probe = nullptr; }
    RunnerProbe(const RunnerProbe&) = delete;
    RunnerProbe& operator=(const RunnerProbe&) = delete;

    int finished() const { return m_finished; }
    int mostAtOnce() const { return m_most; }

private:
    toolkit::OperationRunner* m_runner;
    int m_running = 0;
    int m_most = 0;
    int m_finished = 0;
};
