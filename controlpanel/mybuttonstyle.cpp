#include "controlpanel/mybuttonstyle.h"

#include <QPainter>
#include <QPainterPath>

namespace controlpanel {

MyButtonStyle::MyButtonStyle() = default;

MyButtonStyle::MyButtonStyle(const Fields& fields)
    : m_f(fields) {}

QFont MyButtonStyle::font(const QFont& base) const {
    QFont f = base; // the system font, default design
    f.setPixelSize(qRound(m_f.fontSize));
    f.setWeight(m_f.weight);
    return f;
}

QSize MyButtonStyle::bodySize(const QString& label, const QFont& font) const {
    const QFontMetrics fm(font);
    return {fm.horizontalAdvance(label) + qCeil(2 * m_f.textSidePadding), qRound(m_f.height)};
}

void MyButtonStyle::makeBody(QPainter& p, const toolkit::ButtonConfiguration& c) const {
    const QRectF face(c.bounds.x(), c.bounds.y(), c.bounds.width(),
                      qMin<qreal>(c.bounds.height(), m_f.height));
    p.save();
    QPainterPath outer;
    outer.addRoundedRect(face, m_f.cornerRadius, m_f.cornerRadius);
    p.setClipPath(outer);
    QPainterPath inner;
    inner.addRoundedRect(face, 8, 8);
    // The fill's black shadow of radius 2 lies under the opaque fill and inside its clip, so
    // none of it shows.
    p.fillPath(inner, m_f.color);

    p.setPen(m_f.textColor);
    const QRectF text = face.adjusted(m_f.textSidePadding, 0, -m_f.textSidePadding, 0);
    p.drawText(text, Qt::AlignCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(c.label, Qt::ElideRight, qFloor(text.width())));
    p.restore();
}

} // namespace controlpanel
