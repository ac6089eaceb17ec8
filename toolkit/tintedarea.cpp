#include "toolkit/tintedarea.h"

#include <QPainter>

namespace toolkit {

TintedArea::TintedArea(const QColor& tint, QWidget* parent)
    : QWidget(parent)
    , m_tint(tint) {}

void TintedArea::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), m_tint);
}

} // namespace toolkit
