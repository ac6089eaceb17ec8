#pragma once

#include <QIcon>
#include <QPalette>
#include <QWidget>

namespace toolkit {

// The palette's accent colour: the tint of symbols and links.
QColor accentColor(const QPalette& palette);

// The globe symbol (our own drawing).
QIcon globeIcon();

// The programs' icon, the one their desktop files name; every window carries it.
QIcon programIcon();

// A symbol drawn as a silhouette in the accent colour, at a size that follows the font.
class SymbolImage : public QWidget {
    Q_OBJECT

public:
    enum class Scale { Small, Medium, Large };

    explicit SymbolImage(const QIcon& icon, Scale scale = Scale::Medium, QWidget* parent = nullptr);

    int symbolSize() const;
    QColor tint() const { return accentColor(palette()); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon m_icon;
    Scale m_scale;
};

// The globe symbol at the large scale (objectName "globe").
SymbolImage* makeGlobe(QWidget* parent = nullptr);

} // namespace toolkit
