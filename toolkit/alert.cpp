#include "toolkit/alert.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

#include "toolkit/decoration.h"
#include "toolkit/operationrunner.h"
#include "toolkit/placeholder.h"
#include "toolkit/verbatimtext.h"
#include "toolkit/verbatimview.h"
#include "toolkit/window.h"

namespace toolkit {

namespace {

constexpr int kMinMessageWidth = 260;
constexpr int kMaxMessageWidth = 560;
// What the address field shows without scrolling: an IPv6 address with a prefix.
constexpr int kAddressChars = 44;

QLabel* verbatimLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

} // namespace

Alert::Alert(const QString& title, const QString& message, QWidget* parent)
    : QDialog(parent ? parent->window() : nullptr,
              // A fixed size: a title bar with a close control only, nothing to maximise.
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("alert"));
    // The title shows once, in bold over the message; the title bar says what the alert is in
    // words of its own, not its window's name (KWin numbers windows of a program that share a
    // name: "ZORVApp <2>").
    setAccessibleName(title);
    setWindowTitle(tr("Message from %1").arg(QGuiApplication::applicationDisplayName()));
    setWindowModality(Qt::WindowModal);
    // Qt's own Wayland decoration draws minimise and maximise buttons whatever the flags say,
    // so where only Qt would decorate it the alert has none: its heading is its title. Where
    // the compositor decorates windows (KWin), the alert takes its title bar, border and shadow.
    // (A close button hint would take the frameless hint away again.)
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
        !compositorDecorates()) {
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    }
    setSizeGripEnabled(false);
    if (parentWidget()) {
        parentWidget()->installEventFilter(this);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_title = verbatimLabel(title, this);
    m_title->setObjectName(QStringLiteral("alertTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_title);

    // A view that scrolls by lines: a widget as tall as a million lines would pass the window
    // system's size limit, and the end of the message could not be scrolled to. The keyboard
    // goes to the message itself, not to the area around it.
    m_area = new VerbatimView(this);
    m_area->setObjectName(QStringLiteral("alertMessageArea"));
    m_area->setAccessibleName(tr("Message"));
    m_message = m_area->text();
    m_message->setObjectName(QStringLiteral("alertMessage"));
    m_message->setSelectable(true);
    m_area->setText(message);
    layout->addWidget(m_area);

    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_body);

    m_button = new QPushButton(tr("OK"), this);
    m_button->setObjectName(QStringLiteral("alertButton"));
    m_button->setDefault(true);
    m_button->setAutoDefault(true);
    connect(m_button, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(m_button, 0, Qt::AlignRight);

    fitMessage();
}

QString Alert::title() const {
    return m_title->text();
}

QString Alert::message() const {
    return m_message->text();
}

void Alert::setMessage(const QString& message) {
    if (message == m_message->text()) {
        return;
    }
    m_area->setText(message);
    fitMessage();
}

void Alert::setWrapsMessage(bool wraps) {
    if (wraps != m_wraps) {
        m_wraps = wraps;
        fitMessage();
    }
}

// Sizes the message area to the text, up to what the screen leaves after the rest of the alert;
// past that it scrolls.
void Alert::fitMessage() {
    const bool empty = m_message->text().isEmpty();
    m_area->setVisible(!empty);
    if (empty) {
        return;
    }
    const QRect available = availableArea(parentWidget());

    const QFontMetrics fm(m_message->font());
    const int scrollBar = m_area->verticalBar()->sizeHint().width();
    const int widest = qMin(kMaxMessageWidth, available.width() * 3 / 4);
    const int limit = m_messageWidth > 0 ? qMin(m_messageWidth, widest) : widest;
    m_message->setWrapWidth(m_wraps ? limit - 2 : 0);
    const QSize wanted = m_message->sizeHint();
    const int width =
        m_messageWidth > 0 ? limit : qBound(kMinMessageWidth, wanted.width() + 2, widest);
    // Output with a line wider than the alert scrolls sideways rather than wrap: it stays as
    // printed.
    const int across =
        wanted.width() + 2 > width ? m_area->horizontalBar()->sizeHint().height() : 0;

    // What the title, the field, the button and the margins take; a window frame comes on top.
    const QMargins margins = layout()->contentsMargins();
    const int rest = margins.top() + margins.bottom() + 3 * layout()->spacing() +
                     m_title->sizeHint().height() + m_body->sizeHint().height() +
                     m_button->sizeHint().height();
    const int room = qMax(fm.height() * 3, available.height() - rest - 4 * fm.height());
    // The view shows each bar that its size leaves it needing.
    if (wanted.height() + across <= room) {
        m_area->setFixedSize(width, wanted.height() + across);
    } else {
        m_area->setFixedSize(width + scrollBar, room);
    }
}

void Alert::showEvent(QShowEvent* event) {
    fitMessage();
    QDialog::showEvent(event);
    // The answer is what a keyboard or a screen reader user meets first.
    m_button->setFocus();
}

void Alert::setMessageWidth(int width) {
    m_messageWidth = width;
    fitMessage();
}

// The window under a window-modal alert takes no keys: when a click there activates it, the
// keyboard goes back to the alert.
bool Alert::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::WindowActivate && isVisible() &&
        !m_closed) {
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && !m_closed) {
                raise();
                activateWindow();
            }
        });
    }
    return QDialog::eventFilter(watched, event);
}

void Alert::present(OperationRunner* runner) {
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    if (window && !m_held && !m_closed) {
        if (!runner->hold(window)) {
            reject();
            return;
        }
        m_held = window;
        m_runner = runner;
        connect(runner, &OperationRunner::windowEnding, this, [this](const QObject* ending) {
            if (ending == m_held) {
                reject();
            }
        });
    }
    show();
    raise();
    activateWindow();
}

Alert::~Alert() {
    releaseWindow();
}

void Alert::releaseWindow() {
    const QObject* window = std::exchange(m_held, nullptr);
    if (window && m_runner) {
        m_runner->release(window);
    }
}

QList<Alert*> Alert::presented(const QWidget* window) {
    QList<Alert*> alerts;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* alert = qobject_cast<Alert*>(w);
        if (alert && alert->isVisible() && !alert->m_closed &&
            (!window || alert->parentWidget() == window->window())) {
            alerts.append(alert);
        }
    }
    return alerts;
}

void Alert::done(int result) {
    if (m_closed) {
        return;
    }
    m_closed = true;
    QDialog::done(result);
    Q_EMIT closed();
    if (result == QDialog::Accepted) {
        Q_EMIT buttonPressed();
    }
    // Only now may the window's waiting presses run: the panel has taken in the answer.
    releaseWindow();
    deleteLater();
}

TextFieldAlert::TextFieldAlert(const QString& title, const QString& placeholder,
                               const QString& text, QWidget* parent)
    : Alert(title, text, parent) {
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("alertTextField"));
    m_field->setPlaceholderText(placeholder);
    keepPlaceholderReadable(m_field);
    m_field->setAccessibleName(placeholder);
    m_field->setText(text);
    body()->addWidget(m_field);
    // Wide enough for an address from the start, and as wide whatever is typed.
    const int across = m_field->fontMetrics().horizontalAdvance(QLatin1Char('0')) * kAddressChars;
    m_field->setMinimumWidth(across);
    setMessageWidth(across);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& now) {
        setMessage(now);
        Q_EMIT textChanged(now);
    });
}

QString TextFieldAlert::text() const {
    return m_field->text();
}

void TextFieldAlert::showEvent(QShowEvent* event) {
    Alert::showEvent(event);
    m_field->setFocus();
}

} // namespace toolkit
