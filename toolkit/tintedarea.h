#pragma once

#include <QColor>
#include <QWidget>

namespace toolkit {

// A colour laid over whatever is behind the widget: a background at an opacity.
class TintedArea : public QWidget {
    Q_OBJECT

public:
    explicit TintedArea(const QColor& tint, QWidget* parent = nullptr);
    QColor tint() const { return m_tint; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_tint;
};

} // namespace toolkit
