// The UI event loop's latency while one long command runs, measured by a timer probe that
// asks to fire every 2 ms and records how late each shot came. The control panel's window is
// open and its output opens in an alert, as the ZORV IP button does.
//   bench_latency runner  [COMMAND]   through the program's operation runner (what ships)
//   bench_latency uithread [COMMAND]  zorv::shell on the UI thread (how the original runs it)
//   bench_latency idle                no command for as long: the machine's own noise
// Prints one JSON line: p50, p99 and max of the lateness in ms, and the samples taken.
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <string>

#include "bench/benchwindow.h"
#include "command/shell.h"
#include "controlpanel/zorvalertapp.h"
#include "toolkit/alert.h"
#include "toolkit/application.h"
#include "toolkit/operationrunner.h"
#include "toolkit/outputtext.h"
#include "toolkit/window.h"

namespace {

constexpr int kProbeMs = 2;

class Probe : public QObject {
public:
    void start() {
        m_due = bench::Clock::now() + std::chrono::milliseconds(kProbeMs);
        QTimer::singleShot(kProbeMs, Qt::PreciseTimer, this, [this] { fire(); });
    }
    void stop() { m_stopped = true; }
    const std::vector<double>& samples() const { return m_samples; }
    // When the latest shot came, in ms after `from` (the end of the worst stall).
    double worstAt(bench::Clock::time_point from) const {
        if (m_samples.empty()) {
            return 0;
        }
        const auto i =
            std::size_t(std::max_element(m_samples.begin(), m_samples.end()) - m_samples.begin());
        return std::chrono::duration<double, std::milli>(m_at[i] - from).count();
    }

private:
    void fire() {
        if (m_stopped) {
            return;
        }
        const auto now = bench::Clock::now();
        m_samples.push_back(
            std::max(0.0, std::chrono::duration<double, std::milli>(now - m_due).count()));
        m_at.push_back(now);
        m_due = now + std::chrono::milliseconds(kProbeMs);
        QTimer::singleShot(kProbeMs, Qt::PreciseTimer, this, [this] { fire(); });
    }

    bench::Clock::time_point m_due;
    std::vector<double> m_samples;
    std::vector<bench::Clock::time_point> m_at;
    bool m_stopped = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "runner" && mode != "uithread" && mode != "idle") {
        std::fprintf(stderr, "usage: bench_latency runner|uithread|idle [COMMAND]\n");
        return 2;
    }
    const std::string command = argc > 2 ? argv[2] : "sleep 5; /opt/local/zorv/bin/zorv -s";
    toolkit::setUpApplication(app, QStringLiteral("ZORVApp"));
    const auto group = controlpanel::zorvAlertApp::scene(toolkit::OperationRunner::instance());
    toolkit::Window* window = group->openWindow();
    bench::waitForPaint(window->content());

    Probe probe;
    double commandMs = 0;
    bench::Clock::time_point commandStart;
    auto finish = [&](const std::string& output) {
        commandMs = bench::msSince(commandStart);
        auto* alert =
            new toolkit::Alert(QStringLiteral("Attention"), toolkit::fromOutput(output), window);
        alert->present(toolkit::OperationRunner::instance());
        // A little longer, for the alert to show and for the probe to see the end.
        QTimer::singleShot(500, &app, [&] {
            probe.stop();
            QCoreApplication::quit();
        });
    };
    QTimer::singleShot(300, &app, [&] {
        commandStart = bench::Clock::now();
        if (mode == "uithread") {
            finish(zorv::shell(command));
        } else if (mode == "idle") {
            QTimer::singleShot(5000, Qt::PreciseTimer, &app, [&] { finish({}); });
        } else {
            toolkit::OperationRunner::instance()->shell(nullptr, command, finish);
        }
    });
    probe.start();
    QApplication::exec();

    const auto& s = probe.samples();
    std::printf("{\"p50_ms\": %.3f, \"p99_ms\": %.3f, \"max_ms\": %.3f, \"samples\": %zu, "
                "\"command_ms\": %.1f, \"worst_at_ms\": %.1f}\n",
                bench::percentile(s, 50), bench::percentile(s, 99), bench::percentile(s, 100),
                s.size(), commandMs, probe.worstAt(commandStart));
    return 0;
}
