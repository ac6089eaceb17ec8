#pragma once

#include <QPointer>
#include <QPushButton>
#include <QVariantAnimation>

#include <memory>

class QBoxLayout;

namespace toolkit {

// What a button style is given for each drawing of its button.
struct ButtonConfiguration {
    QString label;
    bool pressed = false;
    // 0 at rest, 1 held down; eased between when the style animates its press.
    qreal pressAmount = 0.0;
    bool focused = false;
    QRectF bounds; // the face's slot: the widget minus the gap below
};

// A button style: how a button's face is drawn (makeBody) and how much room it wants.
class ButtonStyle {
public:
    virtual ~ButtonStyle() = default;
    virtual void makeBody(QPainter& painter, const ButtonConfiguration& configuration) const = 0;
    // The face's preferred size for a label in the font the style gives it.
    virtual QSize bodySize(const QString& label, const QFont& font) const;
    virtual QFont font(const QFont& base) const { return base; }
    // The gap under every styled button, a child of its own in a column.
    virtual int spacerBelow() const { return 0; }
    // Length of the press animation (ease-out); 0 jumps.
    virtual int pressAnimationMsecs() const { return 0; }
    // Whether the face takes the whole width a layout offers.
    virtual bool fillsWidth() const { return false; }
    // How large the face is drawn at a press amount, about its centre; makeBody draws it at 1.
    virtual qreal pressedScale(qreal /*pressAmount*/) const { return 1.0; }
};

// A push button drawn by a ButtonStyle; keyboard, focus and actions stay QPushButton's.
class StyledButton : public QPushButton {
    Q_OBJECT

public:
    StyledButton(const QString& label, std::shared_ptr<const ButtonStyle> style,
                 QWidget* parent = nullptr);

    const ButtonStyle* buttonStyle() const { return m_style.get(); }
    void setButtonStyle(std::shared_ptr<const ButtonStyle> style);
    qreal pressAmount() const { return m_pressAmount; }

    // Adds the button and, when the style asks for one, its gap below as a child of its own.
    void addToColumn(QBoxLayout* column, Qt::Alignment alignment = {});
    // Where a face that grows when pressed is drawn, over whatever lies around the button (an
    // ancestor); the button's own parent by default. The layout never moves.
    void setPressedCanvas(QWidget* canvas) { m_canvas = canvas; }
    ~StyledButton() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class PressedFace;
    void followDown(bool down);
    void showPressedFace();
    void drawFace(QPainter& painter, const QRectF& bounds) const;

    std::shared_ptr<const ButtonStyle> m_style;
    QVariantAnimation m_press;
    qreal m_pressAmount = 0.0;
    mutable QSize m_cachedHint;
    mutable QString m_cachedFor;
    QPointer<QWidget> m_canvas;
    QPointer<QWidget> m_grown;
};

} // namespace toolkit
