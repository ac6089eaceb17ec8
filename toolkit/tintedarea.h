#pragma once

#include <QColor>
#include <QWidget>

namespace toolkit {

// A colour laid over whatever is behind the widget: a background at an opacity.
//
// It paints the opaque colour that the tint gives over its background (the nearest tinted,
// self-filling or top-level ancestor), worked out once and again when the palette or the parent
// changes: a translucent fill of a large area has Qt's raster engine start its pool of painting
// threads on the first paint, an opaque one does not.
class TintedArea : public QWidget {
    Q_OBJECT

public:
    explicit TintedArea(const QColor& tint, QWidget* parent = nullptr);
    QColor tint() const { return m_tint; }
    // What the area shows: the tint over what lies behind it, opaque.
    QColor fill() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_tint;
    mutable QColor m_fill; // invalid until worked out
};

} // namespace toolkit
