#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <string>

#include "toolkit/alert.h"

namespace toolkit {

// An alert that follows a panel's state flag: the panel's apply() calls follow() with the flag.
// While the flag is up and the alert is not open, it opens: an output alert once its command's
// output has arrived (the command runs on the runner and its output becomes the last output),
// a field alert at once with the panel's text in its field, a message alert at once with the
// panel's title and message, which wraps at the alert's width. When the flag goes down it closes.
// Over a window that is closing it does not open, and reports closed() at once.
// closed() comes on every way out (the panel lowers its flag), then confirmed() for its button.
class FlagAlert : public QObject {
    Q_OBJECT

public:
    using Text = std::function<QString()>;
    using Edited = std::function<void(const QString&)>;
    using Action = std::function<void()>;

    // The message is the command's output.
    FlagAlert(QWidget* anchor, const QString& title, std::string commandLine,
              OperationRunner* runner);
    // A field holding text() when it opens; every edit goes to edited().
    FlagAlert(QWidget* anchor, const QString& title, const QString& placeholder, Text text,
              Edited edited, OperationRunner* runner);
    // The title and message the panel holds when it opens.
    FlagAlert(QWidget* anchor, Text title, Text message, OperationRunner* runner);

    // Binds the alert to the panel's flag: every way out lowers the flag and applies the panel's
    // state, then its button calls `confirmed` (when given).
    FlagAlert* bind(bool& flag, Action apply, Action confirmed = {});

    void follow(bool shown);

Q_SIGNALS:
    void closed();
    void confirmed();

private:
    void open(const QString& message);

    QWidget* m_anchor;
    QPointer<OperationRunner> m_runner;
    QString m_title;
    std::string m_command;
    QString m_placeholder;
    Text m_text;
    Edited m_edited;
    Text m_titleOf;
    Text m_message;
    QPointer<Alert> m_alert;
    bool m_wanted = false;
    bool m_reading = false;
};

// A panel button's action for an alert: raise the alert's flag, then apply the panel's state.
inline std::function<void()> raising(bool& flag, std::function<void()> apply) {
    return [&flag, apply = std::move(apply)] {
        flag = true;
        apply();
    };
}

} // namespace toolkit
