#include "toolkit/flagalert.h"

#include <QWidget>

#include "toolkit/outputtext.h"

namespace toolkit {

FlagAlert::FlagAlert(QWidget* anchor, const QString& title, std::string commandLine,
                     OperationRunner* runner)
    : QObject(anchor)
    , m_anchor(anchor)
    , m_runner(runner)
    , m_title(title)
    , m_command(std::move(commandLine)) {}

FlagAlert::FlagAlert(QWidget* anchor, const QString& title, const QString& placeholder, Text text,
                     Edited edited, OperationRunner* runner)
    : QObject(anchor)
    , m_anchor(anchor)
    , m_runner(runner)
    , m_title(title)
    , m_placeholder(placeholder)
    , m_text(std::move(text))
    , m_edited(std::move(edited)) {}

FlagAlert::FlagAlert(QWidget* anchor, Text title, Text message, OperationRunner* runner)
    : QObject(anchor)
    , m_anchor(anchor)
    , m_runner(runner)
    , m_titleOf(std::move(title))
    , m_message(std::move(message)) {}

FlagAlert* FlagAlert::bind(bool& flag, Action apply, Action confirmed) {
    // The flag is captured by reference and must outlive this connection. It goes down before
    // apply(), so an apply() that calls follow() passes false.
    connect(this, &FlagAlert::closed, this, [&flag, apply] {
        flag = false;
        apply();
    });
    if (confirmed) {
        connect(this, &FlagAlert::confirmed, this, std::move(confirmed));
    }
    return this;
}

void FlagAlert::follow(bool shown) {
    m_wanted = shown;
    if (!shown) {
        if (Alert* alert = m_alert) {
            // Cleared before close(), so that the handler in open() no longer matches this alert
            // and closed() is not emitted for a closing the panel asked for.
            m_alert = nullptr;
            alert->close();
        }
        return;
    }
    // A flag that goes down and up again during a read starts no second command: the pending
    // result opens the alert.
    if (m_alert || m_reading) {
        return;
    }
    if (m_text) {
        open(m_text());
        return;
    }
    if (m_message) {
        m_title = m_titleOf();
        open(m_message());
        return;
    }
    m_reading = true;
    m_runner->shell(this, m_command, [this](const std::string& output) {
        m_reading = false;
        // The flag may have gone down while the command ran.
        if (m_wanted && !m_alert) {
            open(fromOutput(output));
        }
    });
}

void FlagAlert::open(const QString& message) {
    Alert* alert = nullptr;
    if (m_text) {
        auto* field = new TextFieldAlert(m_title, m_placeholder, message, m_anchor);
        connect(field, &TextFieldAlert::textChanged, this,
                [this](const QString& text) { m_edited(text); });
        alert = field;
    } else {
        alert = new Alert(m_title, message, m_anchor);
        // The panel's message is a sentence, a reason: it wraps. Output stays as printed.
        alert->setWrapsMessage(bool(m_message));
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
    // Over a window that is closing it closes at once: closed() then lowers the flag.
    alert->present(m_runner);
}

} // namespace toolkit
