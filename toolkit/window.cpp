#include "window.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "alert.h"
#include "busyspinner.h"
#include "operationrunner.h"

namespace toolkit {

namespace {

// The round close and minimise controls of a window without a title bar.
class ChromeButton : public QToolButton {
public:
    ChromeButton(const QColor& fill, QWidget* parent)
        : QToolButton(parent)
        , m_fill(fill) {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
        setAutoRaise(true);
    }
    QSize sizeHint() const override {
        const int side = qMax(12, fontMetrics().height() * 3 / 4);
        return {side, side};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_fill;
        if (isDown()) {
            fill = fill.darker(130);
        }
        p.setPen(QPen(fill.darker(140), 1));
        p.setBrush(fill);
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        if (underMouse()) {
            p.setPen(QPen(QColor(0, 0, 0, 150), 1.5));
            const QRectF r = QRectF(rect()).adjusted(width() * 0.3, height() * 0.3, -width() * 0.3,
                                                     -height() * 0.3);
            if (objectName() == QLatin1String("windowClose")) {
                p.drawLine(r.topLeft(), r.bottomRight());
                p.drawLine(r.topRight(), r.bottomLeft());
            } else {
                p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
            }
        }
    }

private:
    QColor m_fill;
};

int g_windows = 0;
bool g_opened = false;
bool g_exitWhenDone = false;

void exitIfDone() {
    if (!g_exitWhenDone || !g_opened || g_windows > 0) {
        return;
    }
    if (!OperationRunner::instance()->isBusy()) {
        QCoreApplication::quit();
    }
}

QAction* addCommand(QWidget* window, const QList<QKeySequence>& keys, const QString& text) {
    auto* action = new QAction(text, window);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
    return action;
}

} // namespace

Window::Window(WindowGroup* group, QWidget* content, bool hiddenTitleBar, bool contentSize)
    : m_group(group)
    , m_content(content)
    , m_hiddenTitleBar(hiddenTitleBar) {
    setObjectName(QStringLiteral("window"));
    ++g_windows;
    g_opened = true;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    if (contentSize) {
        layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    }

    if (hiddenTitleBar) {
        setWindowFlag(Qt::FramelessWindowHint);
        auto* close = new ChromeButton(QColor(0xff, 0x5f, 0x57), this);
        close->setObjectName(QStringLiteral("windowClose"));
        close->setToolTip(tr("Close"));
        close->setAccessibleName(close->toolTip());
        connect(close, &QToolButton::clicked, this, &QWidget::close);
        auto* minimise = new ChromeButton(QColor(0xfe, 0xbc, 0x2e), this);
        minimise->setObjectName(QStringLiteral("windowMinimise"));
        minimise->setToolTip(tr("Minimise"));
        minimise->setAccessibleName(minimise->toolTip());
        connect(minimise, &QToolButton::clicked, this, &QWidget::showMinimized);
        m_controls = {close, minimise};
    }

    OperationRunner* runner = OperationRunner::instance();
    m_spinner = new BusySpinner(runner, this);
    auto showBusy = [this](bool busy) {
        placeOverlays();
        if (busy) {
            setCursor(Qt::BusyCursor);
        } else {
            unsetCursor();
        }
    };
    connect(runner, &OperationRunner::busyChanged, this, showBusy);

    const QList<QKeySequence> closeKeys{QKeySequence(Qt::CTRL | Qt::Key_W)};
    connect(addCommand(this, {QKeySequence(Qt::CTRL | Qt::Key_N)}, tr("New Window")),
            &QAction::triggered, this, [this] {
                if (m_group) {
                    m_group->openWindow();
                }
            });
    connect(addCommand(this, closeKeys, tr("Close Window")), &QAction::triggered, this,
            &QWidget::close);
    // The chrome buttons take no focus: the keyboard has these commands instead.
    connect(addCommand(this, {QKeySequence(Qt::CTRL | Qt::Key_M)}, tr("Minimise")),
            &QAction::triggered, this, &QWidget::showMinimized);
    connect(addCommand(this, {QKeySequence(Qt::CTRL | Qt::Key_Q)}, tr("Quit")), &QAction::triggered,
            this, &quitApplication);
    showBusy(runner->isBusy());
}

Window::~Window() {
    --g_windows;
    exitIfDone();
}

// The window goes at once, but it lives on until what was asked in it has ended, so that its
// results are still recorded; its alerts close with it and no new one opens.
void Window::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (m_closing) {
        return;
    }
    m_closing = true;
    for (Alert* alert : Alert::presented(this)) {
        alert->reject();
    }
    deleteWhenDone();
}

void Window::deleteWhenDone() {
    OperationRunner* runner = OperationRunner::instance();
    if (!runner->hasWorkFor(this)) {
        deleteLater();
        return;
    }
    connect(runner, &OperationRunner::workChanged, this, [this, runner] {
        if (!runner->hasWorkFor(this)) {
            disconnect(runner, &OperationRunner::workChanged, this, nullptr);
            deleteLater();
        }
    });
}

void Window::placeOverlays() {
    const int margin = qMax(6, fontMetrics().height() / 2);
    int x = margin;
    for (QAbstractButton* control : m_controls) {
        control->resize(control->sizeHint());
        control->move(x, margin);
        control->raise();
        x += control->width() + margin / 2 + 2;
    }
    m_spinner->resize(m_spinner->sizeHint());
    // A content may keep a place for it where its result will show; else the top right corner.
    const auto* slot = m_content->findChild<QWidget*>(QStringLiteral("busySpinnerSlot"));
    if (slot && slot->isVisibleTo(this)) {
        const QRect place(slot->mapTo(this, QPoint(0, 0)), slot->size());
        m_spinner->move(place.center() - m_spinner->rect().center());
    } else {
        m_spinner->move(width() - m_spinner->width() - margin, margin);
    }
    m_spinner->raise();
}

void Window::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

void Window::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeOverlays();
}

void Window::mousePressEvent(QMouseEvent* event) {
    // A press that no control took moves a window that has no title bar to drag.
    if (m_hiddenTitleBar && event->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

WindowGroup::WindowGroup(ContentFactory content, QObject* parent)
    : QObject(parent)
    , m_factory(std::move(content)) {}

WindowGroup::~WindowGroup() {
    for (const QPointer<Window>& w : m_windows) {
        delete w.data();
    }
}

WindowGroup& WindowGroup::windowResizabilityContentSize() {
    m_contentSize = true;
    return *this;
}

WindowGroup& WindowGroup::hiddenTitleBar() {
    m_hiddenTitleBar = true;
    return *this;
}

Window* WindowGroup::openWindow() {
    auto* window = new Window(this, m_factory(), m_hiddenTitleBar, m_contentSize);
    // A new window of the group steps down and right from the window it was asked from.
    QWidget* from = QApplication::activeWindow();
    if (auto* previous = qobject_cast<Window*>(from); previous && previous->group() == this) {
        const int step = previous->fontMetrics().height() * 3 / 2;
        window->move(previous->pos() + QPoint(step, step));
    }
    m_windows.removeAll(nullptr);
    m_windows.append(window);
    window->show();
    Q_EMIT windowOpened(window);
    return window;
}

QList<Window*> WindowGroup::windows() const {
    QList<Window*> open;
    for (const QPointer<Window>& w : m_windows) {
        if (w && !w->isClosing()) {
            open.append(w);
        }
    }
    return open;
}

void quitApplication() {
    QApplication::closeAllWindows();
    exitIfDone();
}

void exitWhenLastWindowEnds() {
    QGuiApplication::setQuitOnLastWindowClosed(false);
    g_exitWhenDone = true;
    OperationRunner* runner = OperationRunner::instance();
    QObject::connect(runner, &OperationRunner::busyChanged, runner, [](bool busy) {
        if (!busy) {
            exitIfDone();
        }
    });
}

} // namespace toolkit
