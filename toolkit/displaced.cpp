#include "displaced.h"

#include <QEvent>

namespace toolkit {

Displaced::Displaced(QWidget* slot, QWidget* face, QPoint offset, QWidget* canvas, Fit fit)
    : QObject(slot)
    , m_slot(slot)
    , m_face(face)
    , m_offset(offset)
    , m_canvas(canvas)
    , m_fit(fit) {
    face->setParent(canvas);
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
    if (m_fit == Fit::FaceHint) {
        const QSize size = m_face->sizeHint().boundedTo(area.size());
        area = QRect(area.topLeft() + QPoint((area.width() - size.width()) / 2,
                                             (area.height() - size.height()) / 2),
                     size);
    }
    m_face->setGeometry(area);
    m_face->setVisible(m_slot->isVisibleTo(m_canvas));
    m_face->raise();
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
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace toolkit
