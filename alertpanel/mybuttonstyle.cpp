/*
 * Measures and paints the capsule from the same padding and the same single-line and mnemonic text
 * flags, so that a label fits the size asked for it; change them in both methods together.
 */
#include "alertpanel/mybuttonstyle.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>

namespace alertpanel {

int MyButtonStyle::defaultPadding() {
    return QApplication::style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
}

QSize MyButtonStyle::bodySize(const QString& label, const QFont& font) const {
    const int padding = defaultPadding();
    // A 60 x 16 label with a padding of 9 gives 78 x 34.
    return QFontMetrics(font).size(Qt::TextSingleLine | Qt::TextShowMnemonic, label) +
           QSize(2 * padding, 2 * padding);
}

void MyButtonStyle::makeBody(QPainter& painter,
                             const toolkit::ButtonConfiguration& configuration) const {
    const QRectF face = configuration.bounds;
    // A radius past half the height gives round ends, as the continuous corner would.
    const qreal radius = std::min({kCornerRadius, face.height() / 2, face.width() / 2});
    // For a 120 x 40 face the radius is min(100, 20, 60) = 20.
    QPainterPath capsule;
    capsule.addRoundedRect(face, radius, radius);
    painter.fillPath(capsule, color);

    const qreal padding = defaultPadding();
    painter.setPen(QColor(Qt::white));
    // TextDontClip lets a label run past the inset when the face is smaller than bodySize().
    painter.drawText(face.adjusted(padding, padding, -padding, -padding),
                     Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::TextDontClip,
                     configuration.label);
}

} // namespace alertpanel
