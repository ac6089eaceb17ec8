#pragma once

#include <QColor>

#include <algorithm>
#include <cmath>

// The platform's standard named colours (light appearance), as the panels name them.
namespace toolkit::colors {

inline QColor gray() {
    return QColor(0x8E, 0x8E, 0x93);
}
inline QColor cyan() {
    return QColor(0x32, 0xAD, 0xE6);
}
inline QColor green() {
    return QColor(0x34, 0xC7, 0x59);
}
inline QColor red() {
    return QColor(0xFF, 0x3B, 0x30);
}
inline QColor orange() {
    return QColor(0xFF, 0x95, 0x00);
}
inline QColor teal() {
    return QColor(0x30, 0xB0, 0xC7);
}
inline QColor blue() {
    return QColor(0x00, 0x7A, 0xFF);
}
inline QColor black() {
    return QColor(Qt::black);
}
inline QColor white() {
    return QColor(Qt::white);
}

inline QColor withOpacity(QColor c, qreal opacity) {
    c.setAlphaF(float(opacity));
    return c;
}

// WCAG 2 relative luminance and contrast ratio (1 to 21).
inline qreal relativeLuminance(const QColor& c) {
    const auto channel = [](qreal v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

inline qreal contrastRatio(const QColor& a, const QColor& b) {
    const qreal la = relativeLuminance(a);
    const qreal lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Text on a fill of fixed colour: black or white, whichever reads better on it, whatever the
// palette says.
inline QColor readableOn(const QColor& fill) {
    return contrastRatio(black(), fill) >= contrastRatio(white(), fill) ? black() : white();
}

} // namespace toolkit::colors
