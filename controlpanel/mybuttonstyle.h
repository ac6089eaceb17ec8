#pragma once

#include <QColor>
#include <QFont>

#include "toolkit/styledbutton.h"

namespace controlpanel {

// The look of every control panel button: a full-width face at most `height` high, white
// semibold text, grown to 1.2 while pressed, and a 10-high gap below.
class MyButtonStyle : public toolkit::ButtonStyle {
public:
    struct Fields {
        QColor color = QColor(0xFF, 0x95, 0x00); // "Orange": no panel button relies on it
        QColor textColor = QColor(Qt::white);
        qreal height = 40;
        qreal cornerRadius = 15;
        qreal fontSize = 12;
        qreal textSidePadding = 10;
        QFont::Weight weight = QFont::DemiBold;
    };

    // Any subset by name: MyButtonStyle({.color = toolkit::colors::cyan()}).
    MyButtonStyle();
    explicit MyButtonStyle(const Fields& fields);
    const Fields& fields() const { return m_f; }

    static constexpr qreal kPressedScale = 1.2;
    static qreal scaleFor(qreal pressAmount) { return 1.0 + (kPressedScale - 1.0) * pressAmount; }

    void makeBody(QPainter& painter,
                  const toolkit::ButtonConfiguration& configuration) const override;
    QSize bodySize(const QString& label, const QFont& font) const override;
    QFont font(const QFont& base) const override;
    int spacerBelow() const override { return 10; }
    int pressAnimationMsecs() const override { return 200; }
    bool fillsWidth() const override { return true; }
    qreal pressedScale(qreal pressAmount) const override { return scaleFor(pressAmount); }

private:
    Fields m_f;
};

} // namespace controlpanel
