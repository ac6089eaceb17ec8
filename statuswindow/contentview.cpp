#include "statuswindow/contentview.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <utility>

#include "command/client.h"
#include "toolkit/outputtext.h"
#include "toolkit/symbolimage.h"
#include "toolkit/verbatimtext.h"
#include "toolkit/verbatimview.h"
#include "toolkit/window.h"

namespace statuswindow {

namespace {

// The read started ahead for the first view: its output, once there, and the view waiting.
struct ReadAhead {
    bool started = false;
    bool claimed = false;
    bool arrived = false;
    QString output;
    QPointer<ContentView> view;
    std::function<void(const QString&)> show;
    std::function<void()> then;
};

ReadAhead& readAheadState() {
    static ReadAhead state;
    return state;
}

} // namespace

void ContentView::readAhead(toolkit::OperationRunner* runner, zorv::StartedProcess started) {
    ReadAhead& ahead = readAheadState();
    ahead = ReadAhead{};
    ahead.started = true;
    runner->readOnly(nullptr, started, [](const std::string& output) {
        ReadAhead& state = readAheadState();
        state.arrived = true;
        state.output = toolkit::fromOutput(output);
        if (state.view && state.show) {
            state.show(state.output);
        }
        // After the runner has settled, so that the window maps without the busy pointer it
        // would drop at once: an animated theme cursor, which X loads frame by frame.
        if (auto then = std::exchange(state.then, {})) {
            QTimer::singleShot(0, std::move(then));
        }
    });
}

void ContentView::afterReadAhead(std::chrono::milliseconds bound, std::function<void()> then) {
    ReadAhead& ahead = readAheadState();
    if (!ahead.started || ahead.arrived) {
        then();
        return;
    }
    ahead.then = std::move(then);
    QTimer::singleShot(bound, [] {
        if (auto late = std::exchange(readAheadState().then, {})) {
            late();
        }
    });
}

ContentView::ContentView(toolkit::OperationRunner* runner, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("contentView"));
    // The style's own spacing and margins: the toolkit's defaults.
    auto* stack = new QVBoxLayout(this);
    stack->setAlignment(Qt::AlignHCenter);

    m_globe = toolkit::makeGlobe(this);
    stack->addWidget(m_globe, 0, Qt::AlignHCenter);

    m_area = new toolkit::VerbatimView(this);
    m_area->setObjectName(QStringLiteral("statusArea"));
    m_text = m_area->text();
    m_text->setObjectName(QStringLiteral("statusText"));
    m_area->hide();
    stack->addWidget(m_area, 0, Qt::AlignHCenter);

    // Where the window's busy spinner shows until the text is there.
    m_waiting = new QWidget(this);
    m_waiting->setObjectName(QStringLiteral("busySpinnerSlot"));
    const int side = fontMetrics().height() * 2;
    m_waiting->setFixedSize(side * 2, side);
    stack->addWidget(m_waiting, 0, Qt::AlignHCenter);

    // Off the UI thread: the window shows at once, the text when the command has ended.
    ReadAhead& ahead = readAheadState();
    if (ahead.started && !ahead.claimed) {
        ahead.claimed = true;
        if (ahead.arrived) {
            showStatus(ahead.output);
        } else {
            ahead.view = this;
            ahead.show = [this](const QString& text) { showStatus(text); };
        }
        return;
    }
    runner->readOnly(this, zorv::kStatusCommand, [this](const std::string& output) {
        showStatus(toolkit::fromOutput(output));
    });
}

void ContentView::showStatus(const QString& text) {
    m_waiting->hide();
    m_area->setText(text);
    // No output: the globe alone.
    m_area->setVisible(!text.isEmpty());
    fitStatus();
    m_hasStatus = true;
    // The window takes the size of its finished content, as if it had been there from the start,
    // and stays within the screen.
    if (window() != this) {
        QMetaObject::invokeMethod(this, &ContentView::fitWindow, Qt::QueuedConnection);
    }
    Q_EMIT statusShown(text);
}

void ContentView::fitWindow() {
    QWidget* w = window();
    w->adjustSize();
    toolkit::keepOnScreen(w);
}

// A status read before the view had its window is fitted again to the window's screen.
void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (QWidget* w = window(); w != this) {
        w->installEventFilter(this);
    }
    if (m_hasStatus && m_area->isVisible()) {
        fitStatus();
    }
}

// The window manager frames the window after it has been sized, under load well after, and may
// say how large the frame is only after it has placed it: once the frame is known and is not
// the one the status was fitted for, it is fitted again, so that window and frame stay within
// the screen.
bool ContentView::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Where the frame shows: a move as the window manager places it, its activation, a resize.
    const bool framed = type == QEvent::Move || type == QEvent::Show || type == QEvent::Resize ||
                        type == QEvent::WindowActivate;
    if (watched == window() && framed && m_hasStatus && m_area->isVisible()) {
        QWidget* w = window();
        const QSize frame = w->frameGeometry().size() - w->size();
        if (frame.width() > m_frame.width() || frame.height() > m_frame.height()) {
            fitStatus();
            // Once the layout has taken the new size.
            QMetaObject::invokeMethod(this, &ContentView::fitWindow, Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The whole status where it fits on the screen, as it always showed; past that it scrolls from
// its first line, and takes the keyboard, so that the rest is a key away.
void ContentView::fitStatus() {
    const QMargins margins = layout()->contentsMargins();
    QWidget* w = window();
    // What the window holds around this view, and what its frame takes, once it has one.
    const QSize around = w == this ? QSize() : w->size() - size();
    // Before the window manager has framed the window, or says how large its frame is, room for
    // a title bar as large as the desktops' (up to three lines of text) all the same.
    m_frame =
        (w->frameGeometry().size() - w->size()).expandedTo(QSize(0, 3 * fontMetrics().height()));
    const QSize frame = m_frame;
    const QSize room = toolkit::availableArea(this).size() - around - frame -
                       QSize(margins.left() + margins.right(), margins.top() + margins.bottom() +
                                                                   m_globe->sizeHint().height() +
                                                                   layout()->spacing());
    const QSize fit = m_area->sizeWithin(room.expandedTo(QSize(0, 0)));
    m_area->setFixedSize(fit);
    const bool scrolls = fit != m_area->sizeHint();
    m_text->setSelectable(scrolls);
    if (scrolls) {
        m_text->setFocus();
    }
}

} // namespace statuswindow
