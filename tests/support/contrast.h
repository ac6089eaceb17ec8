#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QRect>

#include "toolkit/colors.h"

// Contrast of text as drawn: measured on the pixels of a rendering, not on the colours the code
// asks for. Shared by the offscreen palette test and the checks in real sessions.
namespace contrast {

struct Measured {
    QColor ink;        // the text's colour: the pixel farthest from the background
    QColor background; // the commonest colour in the area
    qreal ratio = 1;   // WCAG contrast ratio of the two
};

// What lies behind a text and the text itself in `area` of `image`. Anti-aliased edges blend
// ink into background, so the farthest pixel is the ink where a glyph's stem covers it whole.
// Pixels in `skip` (a text cursor, say) are left out.
inline Measured measure(const QImage& image, const QRect& area, const QRect& skip = {}) {
    const QRect r = area.intersected(image.rect());
    Measured m;
    if (r.isEmpty()) {
        return m;
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            if (!skip.contains(x, y)) {
                ++counts[line[x] | 0xff000000u];
            }
        }
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    m.background = QColor(background);
    m.ink = m.background;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const qreal ratio = toolkit::colors::contrastRatio(QColor(it.key()), m.background);
        if (ratio > m.ratio) {
            m.ratio = ratio;
            m.ink = QColor(it.key());
        }
    }
    return m;
}

// WCAG AA for body text.
constexpr qreal kMinimumRatio = 4.5;

// KDE's Breeze Dark colour scheme, as a kdeglobals file holds it and as a QPalette.
inline QByteArray breezeDarkKdeglobals() {
    return QByteArrayLiteral("[General]\n"
                             "ColorScheme=BreezeDark\n"
                             "\n"
                             "[Colors:Button]\n"
                             "BackgroundNormal=49,54,59\n"
                             "ForegroundNormal=252,252,252\n"
                             "ForegroundInactive=161,169,177\n"
                             "\n"
                             "[Colors:Selection]\n"
                             "BackgroundNormal=61,174,233\n"
                             "ForegroundNormal=252,252,252\n"
                             "\n"
                             "[Colors:Tooltip]\n"
                             "BackgroundNormal=49,54,59\n"
                             "ForegroundNormal=252,252,252\n"
                             "\n"
                             "[Colors:View]\n"
                             "BackgroundAlternate=49,54,59\n"
                             "BackgroundNormal=35,38,41\n"
                             "ForegroundNormal=252,252,252\n"
                             "ForegroundInactive=161,169,177\n"
                             "ForegroundLink=29,153,243\n"
                             "ForegroundVisited=155,89,182\n"
                             "\n"
                             "[Colors:Window]\n"
                             "BackgroundNormal=49,54,59\n"
                             "ForegroundNormal=252,252,252\n"
                             "ForegroundInactive=161,169,177\n"
                             "\n"
                             "[WM]\n"
                             "activeBackground=49,54,59\n"
                             "activeForeground=252,252,252\n");
}

inline QPalette breezeDark() {
    const QColor window(49, 54, 59), view(35, 38, 41), text(252, 252, 252);
    const QColor inactive(161, 169, 177), selection(61, 174, 233);
    QPalette p(text, window);
    p.setColor(QPalette::Base, view);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(Qt::white));
    p.setColor(QPalette::Highlight, selection);
    p.setColor(QPalette::HighlightedText, text);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, inactive);
    p.setColor(QPalette::Link, QColor(29, 153, 243));
    p.setColor(QPalette::LinkVisited, QColor(155, 89, 182));
    p.setColor(QPalette::Disabled, QPalette::WindowText, inactive);
    p.setColor(QPalette::Disabled, QPalette::Text, inactive);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, inactive);
    return p;
}

} // namespace contrast
