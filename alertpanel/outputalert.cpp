/*
 * Runs the command when the flag goes up and opens the alert from its output, with m_wanted
 * holding the latest flag and m_reading marking a command under way.
 */
#include "outputalert.h"

#include <QWidget>

#include "toolkit/alert.h"
#include "toolkit/operationrunner.h"
#include "toolkit/text.h"

namespace alertpanel {

OutputAlert::OutputAlert(QWidget* anchor, const QString& title, std::string commandLine)
    : QObject(anchor)
    , m_anchor(anchor)
    , m_title(title)
    , m_command(std::move(commandLine)) {}

void OutputAlert::follow(bool shown) {
    m_wanted = shown;
    if (!shown) {
        if (toolkit::Alert* alert = m_alert) {
            // Cleared before close(), so the handler in open() finds no match and closed() is not
            // emitted for a close that follow() asked for.
            m_alert = nullptr;
            alert->close();
        }
        return;
    }
    // A flag that drops and rises again during a command starts no second one; the running
    // command's output is used.
    if (m_alert || m_reading) {
        return;
    }
    m_reading = true;
    toolkit::OperationRunner::instance()->shell(this, m_command, [this](const std::string& output) {
        m_reading = false;
        // The flag may have gone down while the command ran.
        if (m_wanted && !m_alert) {
            open(toolkit::fromOutput(output));
        }
    });
}

void OutputAlert::open(const QString& message) {
    auto* alert = new toolkit::Alert(m_anchor, m_title, message);
    m_alert = alert;
    connect(alert, &toolkit::Alert::closed, this, [this, alert] {
        if (m_alert == alert) {
            m_alert = nullptr;
            Q_EMIT closed();
        }
    });
    connect(alert, &toolkit::Alert::buttonPressed, this, &OutputAlert::confirmed);
    alert->present();
}

} // namespace alertpanel
