#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <string>

#include "toolkit/alert.h"

namespace alertpanel {

// An alert whose message is a command's output, kept in step with the panel's flag for it:
// while the flag is up and the alert is not open, the command runs on the program's runner
// (its output becomes the last output) and the alert opens once the output has arrived.
// closed() comes on every way out, then confirmed() for its button.
class OutputAlert : public QObject {
    Q_OBJECT

public:
    OutputAlert(QWidget* anchor, const QString& title, std::string commandLine);

    // Opens or closes the alert to match the flag.
    void follow(bool shown);
    toolkit::Alert* alert() const { return m_alert; }

Q_SIGNALS:
    void closed();
    void confirmed();

private:
    void open(const QString& message);

    QWidget* m_anchor;
    QString m_title;
    std::string m_command;
    QPointer<toolkit::Alert> m_alert;
    bool m_wanted = false;
    bool m_reading = false;
};

} // namespace alertpanel
