#pragma once

#include <QColor>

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

} // namespace toolkit::colors
