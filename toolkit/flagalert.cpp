#include "toolkit/flagalert.h"

#include <QWidget>

#include "toolkit/operationrunner.h"
#include "toolkit/text.h"
#include "toolkit/window.h"

namespace toolkit {

FlagAlert::FlagAlert(QWidget* anchor, const QString& title, std::string commandLine)
    : QObject(anchor)
    , m_anchor(anchor)
    , m_title(title)
    , m_command(std::move(commandLine)) {}

FlagAlert::FlagAlert(QWidget* anchor, const QString& title, const QString& placeholder, Text text,
                     Edited edited)
    : QObject(anchor)
    , m_anchor(anchor)
    , m_title(title)
    , m_placeholder(placeholder)
    , m_text(std::move(text))
    , m_edited(std::move(edited)) {}

void FlagAlert::follow(bool shown) {
    m_wanted = shown;
    if (!shown) {
        if (Alert* alert = m_alert) {
            m_alert = nullptr;
            alert->close();
        }
        return;
    }
    if (m_alert || m_reading) {
        return;
    }
    if (m_text) {
        open(m_text());
        return;
    }
    m_reading = true;
    OperationRunner::instance()->shell(this, m_command, [this](const std::string& output) {
        m_reading = false;
        // The flag may have gone down while the command ran.
        if (m_wanted && !m_alert) {
            open(fromOutput(output));
        }
    });
}

bool FlagAlert::windowClosing() const {
    const auto* window = qobject_cast<const Window*>(m_anchor->window());
    return window && window->isClosing();
}

void FlagAlert::open(const QString& message) {
    if (windowClosing()) {
        m_wanted = false;
        Q_EMIT closed();
        return;
    }
    Alert* alert = nullptr;
    if (m_text) {
        auto* field = new TextFieldAlert(m_title, m_placeholder, message, m_anchor);
        connect(field, &TextFieldAlert::textChanged, this,
                [this](const QString& text) { m_edited(text); });
        alert = field;
    } else {
        alert = new Alert(m_title, message, m_anchor);
    }
    m_alert = alert;
    connect(alert, &Alert::closed, this, [this, alert] {
        if (m_alert == alert) {
            m_alert = nullptr;
            m_wanted = false;
            Q_EMIT closed();
        }
    });
    connect(alert, &Alert::buttonPressed, this, &FlagAlert::confirmed);
    alert->present();
}

} // namespace toolkit
