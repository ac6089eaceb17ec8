/*
 * Draws a push button through an exchangeable style object and falls back to QPushButton's own
 * look when there is none. Press and release drive a press amount between 0 and 1, either at once
 * or through an animation, and each new value goes to showPressedFace. That either repaints the
 * button or, when the style scales the face above 1, shows a separate widget on an ancestor
 * canvas. Both paths end in drawFace, which packs the button's state for the style.
 */
#include "toolkit/styledbutton.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

#include "toolkit/displaced.h"

namespace toolkit {

// The grown face of a held button, drawn over what lies around it; it takes no pointer events.
class PressedFace : public QWidget {
public:
    PressedFace(StyledButton* button, QWidget* canvas)
        : QWidget(canvas)
        , m_button(button) {
        setObjectName(QStringLiteral("pressedFace"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const qreal scale = m_button->m_style->pressedScale(m_button->m_pressAmount);
        const QSizeF face = QSizeF(m_button->size());
        QPainter p(this);
        // Scaling happens about the widget's centre, then the origin moves back by half the
        // unscaled face. The style therefore draws at the button's own size, whatever the scale.
        p.translate(QRectF(rect()).center());
        p.scale(scale, scale);
        p.translate(-face.width() / 2, -face.height() / 2);
        m_button->drawFace(p, QRectF(QPointF(0, 0), face));
    }

private:
    StyledButton* m_button;
};

QSize ButtonStyle::bodySize(const QString& label, const QFont& font) const {
    const QFontMetrics fm(font);
    // The padding follows the font: a font height of 16 adds 16 across and 8 down. A mnemonic's
    // ampersand is not counted as a visible character.
    return fm.size(Qt::TextShowMnemonic, label) + QSize(fm.height(), fm.height() / 2);
}

StyledButton::StyledButton(const QString& label, std::shared_ptr<const ButtonStyle> style,
                           QWidget* parent)
    : QPushButton(label, parent) {
    m_press.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_press, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_pressAmount = v.toReal();
        showPressedFace();
    });
    connect(this, &QAbstractButton::pressed, this, [this] { followDown(true); });
    connect(this, &QAbstractButton::released, this, [this] { followDown(false); });
    setButtonStyle(std::move(style));
}

void StyledButton::setButtonStyle(std::shared_ptr<const ButtonStyle> style) {
    m_style = std::move(style);
    if (m_style) {
        // The style derives its font from the parent's, not from the button's current one, so that
        // changing styles does not build on the previous style's font.
        setFont(m_style->font(parentWidget() ? parentWidget()->font() : font()));
        setSizePolicy(m_style->fillsWidth() ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                      QSizePolicy::Fixed);
    }
    m_cachedHint = {};
    updateGeometry();
    update();
}

void StyledButton::followDown(bool down) {
    const qreal target = down ? 1.0 : 0.0;
    const int msecs = m_style ? m_style->pressAnimationMsecs() : 0;
    // A running animation must end first, or its next value would overwrite the amount set by the
    // immediate jump below.
    m_press.stop();
    if (msecs <= 0) {
        m_pressAmount = target;
        showPressedFace();
        return;
    }
    m_press.setDuration(msecs);
    // Starting from the current amount avoids a jump when the direction turns midway: a release at
    // 0.6 runs from 0.6 to 0, over the full duration.
    m_press.setStartValue(m_pressAmount);
    m_press.setEndValue(target);
    m_press.start();
}

StyledButton::~StyledButton() {
    // The grown face is a child of the canvas, so Qt would not delete it with the button. The
    // QPointer is null if the canvas went first.
    delete m_grown.data();
}

// A face larger than the button is drawn on the canvas, so that it reaches past the button's
// own rect; the button draws nothing meanwhile.
void StyledButton::showPressedFace() {
    const qreal scale = m_style ? m_style->pressedScale(m_pressAmount) : 1.0;
    QWidget* canvas = m_canvas ? m_canvas.data() : parentWidget();
    // mapTo below needs the canvas to be an ancestor. Without one, or at a scale of 1 or less, the
    // button paints itself again.
    if (scale <= 1.0 || !canvas || !canvas->isAncestorOf(this)) {
        if (m_grown) {
            m_grown->hide();
        }
        update();
        return;
    }
    if (!m_grown) {
        m_grown = new PressedFace(this, canvas);
    }
    // A 100 by 40 button at scale 1.1 gets a 110 by 44 area around the same centre. toAlignedRect
    // rounds outward, so fractions of a pixel are not clipped.
    QRectF grown(QPointF(0, 0), QSizeF(size()) * scale);
    grown.moveCenter(QRectF(mapTo(canvas, QPoint(0, 0)), QSizeF(size())).center());
    m_grown->setGeometry(grown.toAlignedRect());
    m_grown->show();
    raiseUnderOverlays(m_grown);
    m_grown->update();
    update();
}

void StyledButton::drawFace(QPainter& p, const QRectF& bounds) const {
    ButtonConfiguration configuration;
    configuration.label = text();
    configuration.pressed = isDown();
    configuration.pressAmount = m_pressAmount;
    configuration.focused = hasFocus();
    configuration.bounds = bounds;
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font());
    m_style->makeBody(p, configuration);
}

void StyledButton::addToColumn(QBoxLayout* column, Qt::Alignment alignment) {
    column->addWidget(this, 0, alignment);
    if (m_style && m_style->spacerBelow() > 0) {
        auto* gap = new QWidget(column->parentWidget());
        // The gap takes its name from the button's at this moment, so an object name has to be set
        // before the call.
        gap->setObjectName(objectName().isEmpty() ? QStringLiteral("buttonGap")
                                                  : objectName() + QStringLiteral("Gap"));
        gap->setFixedHeight(m_style->spacerBelow());
        gap->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        gap->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(gap);
    }
}

QSize StyledButton::sizeHint() const {
    if (!m_style) {
        return QPushButton::sizeHint();
    }
    // setText() is not virtual and sends no event: the cache remembers the text it was made for.
    if (!m_cachedHint.isValid() || m_cachedFor != text()) {
        m_cachedHint = m_style->bodySize(text(), font());
        m_cachedFor = text();
    }
    return m_cachedHint;
}

QSize StyledButton::minimumSizeHint() const {
    return sizeHint();
}

void StyledButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // The cache compares texts alone, so a change of font or style has to empty it here.
        m_cachedHint = {};
        updateGeometry();
    }
    QPushButton::changeEvent(event);
}

void StyledButton::paintEvent(QPaintEvent* event) {
    if (!m_style) {
        QPushButton::paintEvent(event);
        return;
    }
    if (m_grown && m_grown->isVisible()) {
        return;
    }
    QStyleOptionButton option;
    initStyleOption(&option);
    QPainter p(this);
    drawFace(p, QRectF(rect()));
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

} // namespace toolkit
