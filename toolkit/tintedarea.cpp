#include "toolkit/tintedarea.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

namespace toolkit {

namespace {

// The colour behind a child of `widget`'s parent chain: what the nearest ancestor that draws a
// background of its own shows.
QColor behind(const QWidget* widget) {
    for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (const auto* tinted = qobject_cast<const TintedArea*>(up)) {
            return tinted->fill();
        }
        if (up->autoFillBackground() || up->isWindow()) {
            return up->palette().color(up->backgroundRole());
        }
    }
    // A top-level area lies on its own window background.
    return widget->palette().color(widget->backgroundRole());
}

QColor over(const QColor& under, const QColor& tint) {
    const float a = tint.alphaF();
    const auto mix = [a](float top, float bottom) { return top * a + bottom * (1.0f - a); };
    return QColor::fromRgbF(mix(tint.redF(), under.redF()), mix(tint.greenF(), under.greenF()),
                            mix(tint.blueF(), under.blueF()));
}

} // namespace

TintedArea::TintedArea(const QColor& tint, QWidget* parent)
    : QWidget(parent)
    , m_tint(tint) {
    // Every pixel is painted opaque: nothing behind needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor TintedArea::fill() const {
    if (!m_fill.isValid()) {
        m_fill = over(behind(this), m_tint);
    }
    return m_fill;
}

bool TintedArea::event(QEvent* event) {
    // A palette change reaches every tinted descendant too, so nested areas follow. (An ancestor
    // that starts or stops filling its own background says nothing: none of ours does.)
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        m_fill = QColor();
        update();
    }
    return QWidget::event(event);
}

void TintedArea::paintEvent(QPaintEvent* event) {
    QPainter(this).fillRect(event->rect(), fill());
}

} // namespace toolkit
