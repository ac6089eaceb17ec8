#pragma once

#include <QDialog>
#include <QPointer>

#include "toolkit/operationrunner.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace toolkit {

class VerbatimText;
class VerbatimView;

// A window-modal alert: a title, a message shown verbatim and one default button.
// closed() comes first on every way out (button, Escape, the window's close), then, for the
// button only, buttonPressed(): a panel lowers its flag on the first and acts on the second.
// A message taller than the screen scrolls inside the alert, to its last line however many there
// are; it stays selectable. A message that is output keeps its lines as printed and scrolls
// sideways where one is wider than the alert; a sentence (a reason) wraps inside it instead.
//
// objectNames: "alert", "alertTitle", "alertMessage", "alertMessageArea", "alertButton".
class Alert : public QDialog {
    Q_OBJECT

public:
    // Its one button is "OK"; the alert opens over parent's window.
    Alert(const QString& title, const QString& message, QWidget* parent = nullptr);

    QString title() const;
    QString message() const;
    void setMessage(const QString& message);
    // The message breaks into rows at the alert's width rather than scroll sideways.
    bool wrapsMessage() const { return m_wraps; }
    void setWrapsMessage(bool wraps);
    QPushButton* button() const { return m_button; }
    VerbatimText* messageText() const { return m_message; }
    VerbatimView* messageArea() const { return m_area; }

    // Shows the alert over its window, whose presses then wait for it on `runner` (as a
    // window-modal alert would refuse them), and which closes it when closed itself; it deletes
    // itself once closed. Over a window already closed it closes at once, unseen.
    void present(OperationRunner* runner);
    ~Alert() override;

    // The alerts open over `window`, or over any window when null, oldest first.
    static QList<Alert*> presented(const QWidget* window = nullptr);

    void done(int result) override;

Q_SIGNALS:
    void closed();
    void buttonPressed();

protected:
    QVBoxLayout* body() const { return m_body; }
    void fitMessage();
    // A fixed width for the message instead of one that follows it.
    void setMessageWidth(int width);
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_title;
    VerbatimText* m_message;
    VerbatimView* m_area;
    QPushButton* m_button;
    QVBoxLayout* m_body;
    bool m_closed = false;
    int m_messageWidth = 0;
    bool m_wraps = false;
    const QObject* m_held = nullptr;
    QPointer<OperationRunner> m_runner;

    void releaseWindow();
};

// An alert with a single-line field; the message follows the field as the user types.
// textChanged() is the field's side of a two-way binding: it fires on every edit.
//
// objectName of the field: "alertTextField".
class TextFieldAlert : public Alert {
    Q_OBJECT

public:
    TextFieldAlert(const QString& title, const QString& placeholder, const QString& text,
                   QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QString text() const;

Q_SIGNALS:
    void textChanged(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_field;
};

} // namespace toolkit
