#include "toolkit/window.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <utility>

#include "toolkit/busyspinner.h"
#include "toolkit/operationrunner.h"
#include "toolkit/symbolimage.h"

namespace toolkit {

namespace {

// Long enough for a compositor to have taken a window's new size or its last change, short
// enough not to be seen.
constexpr std::chrono::milliseconds kWholeRepaintAfter{250};

// The close and minimise controls of a window without a title bar, with the desktop style's own
// title-bar icons.
QToolButton* chromeButton(QStyle::StandardPixmap icon, const QString& name, const QString& text,
                          QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(parent->style()->standardIcon(icon, nullptr, button));
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::ArrowCursor);
    return button;
}

QAction* addCommand(QWidget* window, const QList<QKeySequence>& keys, const QString& text) {
    auto* action = new QAction(text, window);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
    return action;
}

} // namespace

Window::Window(WindowGroup* group, OperationRunner* runner, QWidget* content, bool hiddenTitleBar,
               bool contentSize)
    : m_group(group)
    , m_runner(runner)
    , m_content(content)
    , m_hiddenTitleBar(hiddenTitleBar) {
    setObjectName(QStringLiteral("window"));
    runner->addWindow(this);
    // Its alerts take it from here too.
    setWindowIcon(programIcon());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    if (contentSize) {
        layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    }

    if (hiddenTitleBar) {
        setWindowFlag(Qt::FramelessWindowHint);
        auto* close = chromeButton(QStyle::SP_TitleBarCloseButton, QStringLiteral("windowClose"),
                                   tr("Close"), this);
        connect(close, &QToolButton::clicked, this, &QWidget::close);
        auto* minimise = chromeButton(QStyle::SP_TitleBarMinButton,
                                      QStringLiteral("windowMinimise"), tr("Minimise"), this);
        connect(minimise, &QToolButton::clicked, this, &QWidget::showMinimized);
        m_controls = {minimise, close};
    }

    // An X compositor can drop a window's damage now and then (mutter 43 does, after a growth
    // and also in a window that kept its size): the spinner going away would stay on the
    // screen until something else repaints there. One whole repaint once the size has held
    // still, and once the spinner has gone, puts the screen right.
    m_wholeRepaint.setSingleShot(true);
    m_wholeRepaint.setInterval(kWholeRepaintAfter);
    connect(&m_wholeRepaint, &QTimer::timeout, this, qOverload<>(&QWidget::update));

    m_spinner = new BusySpinner(runner, this);
    auto showBusy = [this](bool busy) {
        placeOverlays();
        if (busy) {
            setCursor(Qt::BusyCursor);
        } else {
            unsetCursor();
            m_wholeRepaint.start();
        }
    };
    connect(runner, &OperationRunner::busyChanged, this, showBusy);

    const QList<QKeySequence> closeKeys{QKeySequence(Qt::CTRL | Qt::Key_W)};
    QAction* newWindow = addCommand(this, {QKeySequence(Qt::CTRL | Qt::Key_N)}, tr("New Window"));
    connect(newWindow, &QAction::triggered, this, [this] {
        if (m_group) {
            m_group->openWindow();
        }
    });
    QAction* closeWindow = addCommand(this, closeKeys, tr("Close Window"));
    connect(closeWindow, &QAction::triggered, this, &QWidget::close);
    // The chrome buttons take no focus: the keyboard has these commands instead.
    connect(addCommand(this, {QKeySequence(Qt::CTRL | Qt::Key_M)}, tr("Minimise")),
            &QAction::triggered, this, &QWidget::showMinimized);
    QAction* quit = addCommand(this, {QKeySequence(Qt::CTRL | Qt::Key_Q)}, tr("Quit"));
    // Every window closes; what they asked for still runs to its end before the program quits.
    connect(quit, &QAction::triggered, this, &QApplication::closeAllWindows);
    m_menuCommands = {newWindow, closeWindow, quit};
    showBusy(runner->isBusy());
}

// The window goes at once; the runner keeps it until what was asked in it has ended.
void Window::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (m_runner) {
        m_runner->endWindow(this);
    }
}

// The controls go to a top corner where they cover no button, the right one first; the spinner
// beside them, or where the content keeps a place for it.
void Window::placeOverlays() {
    const int margin = qMax(6, fontMetrics().height() / 2);
    int across = 0;
    int high = 0;
    for (QAbstractButton* control : std::as_const(m_controls)) {
        control->resize(control->sizeHint());
        across += control->width() + margin / 2;
        high = qMax(high, control->height());
    }
    QList<QRect> buttons;
    for (QAbstractButton* b : m_content->findChildren<QAbstractButton*>()) {
        if (b->isVisibleTo(this)) {
            buttons.append(QRect(b->mapTo(this, QPoint(0, 0)), b->size()));
        }
    }
    const auto free = [&](const QRect& r) {
        return std::none_of(buttons.cbegin(), buttons.cend(),
                            [&](const QRect& b) { return b.intersects(r); });
    };
    QRect corner(width() - margin - across, margin, across, high);
    if (!free(corner)) {
        const QRect left(margin, margin, across, high);
        if (free(left)) {
            corner = left;
        }
    }
    int x = corner.left();
    for (QAbstractButton* control : std::as_const(m_controls)) {
        control->move(x, margin);
        control->raise();
        x += control->width() + margin / 2;
    }
    m_spinner->resize(m_spinner->sizeHint());
    const auto* slot = m_content->findChild<QWidget*>(QStringLiteral("busySpinnerSlot"));
    if (slot && slot->isVisibleTo(this)) {
        const QRect place(slot->mapTo(this, QPoint(0, 0)), slot->size());
        m_spinner->move(place.center() - m_spinner->rect().center());
    } else if (m_controls.isEmpty() || corner.left() < width() / 2) {
        m_spinner->move(width() - m_spinner->width() - margin, margin);
    } else {
        m_spinner->move(corner.left() - margin - m_spinner->width(),
                        margin + (high - m_spinner->height()) / 2);
    }
    m_spinner->raise();
}

void Window::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
    m_wholeRepaint.start();
}

void Window::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeOverlays();
}

// A window without a title bar moves when its background is dragged: only once the pointer has
// gone the platform's drag distance with the button held, so a click is only a click.
void Window::mousePressEvent(QMouseEvent* event) {
    if (m_hiddenTitleBar && event->button() == Qt::LeftButton) {
        m_dragFrom = event->globalPosition().toPoint();
        m_dragArmed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void Window::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragArmed && (event->buttons() & Qt::LeftButton) &&
        (event->globalPosition().toPoint() - m_dragFrom).manhattanLength() >=
            QApplication::startDragDistance()) {
        m_dragArmed = false;
        if (windowHandle()) {
            windowHandle()->startSystemMove();
        }
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void Window::mouseReleaseEvent(QMouseEvent* event) {
    m_dragArmed = false;
    QWidget::mouseReleaseEvent(event);
}

void Window::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("windowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addActions(m_menuCommands);
    menu->popup(event->globalPos());
    event->accept();
}

WindowGroup::WindowGroup(ContentFactory content, OperationRunner* runner, QObject* parent)
    : QObject(parent)
    , m_factory(std::move(content))
    , m_runner(runner) {}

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

WindowGroup&
WindowGroup::showFirstWindowWhen(std::function<void(std::function<void()> show)> gate) {
    m_firstShow = std::move(gate);
    return *this;
}

Window* WindowGroup::openWindow() {
    auto* window = new Window(this, m_runner, m_factory(m_runner), m_hiddenTitleBar, m_contentSize);
    // A new window of the group steps down and right from the window it was asked from.
    QWidget* from = QApplication::activeWindow();
    if (auto* previous = qobject_cast<Window*>(from); previous && previous->group() == this) {
        const int step = previous->fontMetrics().height() * 3 / 2;
        window->move(previous->pos() + QPoint(step, step));
    }
    m_windows.removeAll(nullptr);
    m_windows.append(window);
    if (auto gate = std::exchange(m_firstShow, {})) {
        // The native window is made now: its set-up runs while the gate waits, and the show
        // that follows only maps and paints it.
        window->winId();
        gate([shown = QPointer<Window>(window)] {
            if (shown) {
                shown->show();
            }
        });
    } else {
        window->show();
    }
    Q_EMIT windowOpened(window);
    return window;
}

QList<Window*> WindowGroup::windows() const {
    QList<Window*> open;
    for (const QPointer<Window>& w : m_windows) {
        if (w && !(m_runner && m_runner->isEnding(w))) {
            open.append(w);
        }
    }
    return open;
}

QRect availableArea(const QWidget* widget) {
    const QScreen* screen = widget ? widget->screen() : nullptr;
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void keepOnScreen(QWidget* window) {
    const QRect area = availableArea(window);
    const QRect frame = window->frameGeometry();
    // The top left wins where the window is larger than the area: it holds the first lines.
    const int x = std::max(area.left(), std::min(frame.left(), area.right() - frame.width() + 1));
    const int y = std::max(area.top(), std::min(frame.top(), area.bottom() - frame.height() + 1));
    if (QPoint(x, y) != frame.topLeft()) {
        window->move(window->pos() + QPoint(x, y) - frame.topLeft());
    }
}

} // namespace toolkit
