#pragma once

#include <QColor>

#include "toolkit/styledbutton.h"

namespace alertpanel {

// The alert panel's capsule: the label in the default font and white, inset by the default
// padding, on a fill of `color`, clipped to a rounded rectangle of radius 100 (so fully round
// ends), with a 10-high gap below. Held down it looks the same.
class MyButtonStyle : public toolkit::ButtonStyle {
public:
    // The "Orange" of the program's colour assets.
    static QColor assetOrange() { return QColor(0xFF, 0x95, 0x00); }

    explicit MyButtonStyle(QColor fill = assetOrange())
        : color(fill) {}

    QColor color;

    static constexpr qreal kCornerRadius = 100;
    static constexpr int kGapBelow = 10;
    // The toolkit's default padding: the style's margin inside a widget.
    static int defaultPadding();

    void makeBody(QPainter& painter,
                  const toolkit::ButtonConfiguration& configuration) const override;
    QSize bodySize(const QString& label, const QFont& font) const override;
    int spacerBelow() const override { return kGapBelow; }
};

} // namespace alertpanel
