#include "toolkit/displaced.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>

namespace toolkit {

namespace {
constexpr char kOnTop[] = "zorvDisplacedOnTop";
}

void raiseUnderOverlays(QWidget* widget) {
    widget->raise();
    if (widget->property(kOnTop).toBool() || !widget->parentWidget()) {
        return;
    }
    const QObjectList siblings = widget->parentWidget()->children();
    for (QObject* sibling : siblings) {
        auto* w = qobject_cast<QWidget*>(sibling);
        if (w && w != widget && w->property(kOnTop).toBool()) {
            w->raise();
        }
    }
}

Displaced::Displaced(QWidget* slot, QWidget* face, QPoint offset, QWidget* canvas, Fit fit,
                     Pointer pointer)
    : QObject(slot)
    , m_slot(slot)
    , m_face(face)
    , m_offset(offset)
    , m_canvas(canvas)
    , m_fit(fit)
    , m_pointer(pointer) {
    face->setParent(canvas);
    if (pointer == Pointer::Uncovered) {
        // Presses go to what lies under the face; those nobody takes reach the canvas, which
        // hands them to the face.
        face->setAttribute(Qt::WA_TransparentForMouseEvents);
        face->setProperty(kOnTop, true);
    }
    // Every widget between slot and canvas can move the slot without the slot moving itself.
    for (QWidget* w = slot; w && w != canvas; w = w->parentWidget()) {
        w->installEventFilter(this);
    }
    canvas->installEventFilter(this);
    reposition();
}

Displaced::~Displaced() {
    delete m_face.data();
}

void Displaced::reposition() {
    if (!m_slot || !m_face || !m_canvas) {
        return;
    }
    QRect area(m_slot->mapTo(m_canvas, QPoint(0, 0)) + m_offset, m_slot->size());
    if (m_fit != Fit::Slot) {
        const QSize hint = m_face->sizeHint();
        const QSize size =
            m_fit == Fit::FaceHint ? hint.boundedTo(area.size()) : hint.expandedTo(area.size());
        const QPoint centre = area.center();
        area.setSize(size);
        area.moveCenter(centre);
    }
    m_face->setGeometry(area);
    m_face->setVisible(m_slot->isVisibleTo(m_canvas));
    raiseUnderOverlays(m_face);
}

bool Displaced::forwardToFace(QMouseEvent* event) {
    const bool press =
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    if (press) {
        m_pressed = m_face->isVisible() && m_face->isEnabled() &&
                    m_face->geometry().contains(event->position().toPoint());
    }
    // Moves and the release follow the press they belong to.
    if (!m_pressed) {
        return false;
    }
    QMouseEvent forwarded(event->type(), m_face->mapFrom(m_canvas, event->position()),
                          event->scenePosition(), event->globalPosition(), event->button(),
                          event->buttons(), event->modifiers(), event->pointingDevice());
    QCoreApplication::sendEvent(m_face, &forwarded);
    // A press the face does not want (another button) goes on to the canvas's parents.
    if (press && !forwarded.isAccepted()) {
        m_pressed = false;
        return false;
    }
    m_pressed = event->type() != QEvent::MouseButtonRelease;
    event->accept();
    return true;
}

bool Displaced::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutRequest:
        reposition();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        // A press that reached the canvas was taken by nothing drawn under the face.
        if (m_pointer == Pointer::Uncovered && watched == m_canvas && m_face &&
            forwardToFace(static_cast<QMouseEvent*>(event))) {
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace toolkit
