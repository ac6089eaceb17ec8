#include "toolkit/symbolimage.h"

#include <QCoreApplication>
#include <QPainter>

#include "toolkit/svgicon.h"

static void initToolkitResources() {
    Q_INIT_RESOURCE(toolkit);
}

namespace toolkit {

QColor accentColor(const QPalette& palette) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    return palette.color(QPalette::Accent);
#else
    return palette.color(QPalette::Highlight);
#endif
}

// Our own globe on every desktop: the icon themes here have none, and looking one up costs a
// window's start-up more than drawing it.
QIcon globeIcon() {
    initToolkitResources();
    return svgIcon(QStringLiteral(":/toolkit/globe.svg"));
}

QIcon programIcon() {
    initToolkitResources();
    return svgIcon(QStringLiteral(":/toolkit/icon.svg"));
}

SymbolImage::SymbolImage(const QIcon& icon, Scale scale, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_scale(scale) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

int SymbolImage::symbolSize() const {
    const int h = fontMetrics().height();
    switch (m_scale) {
    case Scale::Small:
        return h;
    case Scale::Medium:
        return qRound(h * 1.3);
    case Scale::Large:
        break;
    }
    return qRound(h * 1.8);
}

QSize SymbolImage::sizeHint() const {
    return {symbolSize(), symbolSize()};
}

void SymbolImage::paintEvent(QPaintEvent*) {
    const int side = symbolSize();
    const qreal dpr = devicePixelRatioF();
    if (m_icon.isNull()) {
        return;
    }
    // Drawn at the screen's pixels through the icon's own painting, so a vector icon stays sharp
    // at any scale.
    QPixmap shape(QSize(side, side) * dpr);
    shape.setDevicePixelRatio(dpr);
    shape.fill(Qt::transparent);
    {
        QPainter draw(&shape);
        m_icon.paint(&draw, QRect(0, 0, side, side));
    }
    // A template image: only the shape's coverage counts, the colour is the accent.
    {
        QPainter tint(&shape);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(QRect(QPoint(0, 0), shape.size()), accentColor(palette()));
    }
    QPainter p(this);
    const QSize logical = shape.deviceIndependentSize().toSize();
    p.drawPixmap(QPoint((width() - logical.width()) / 2, (height() - logical.height()) / 2), shape);
}

SymbolImage* makeGlobe(QWidget* parent) {
    auto* globe = new SymbolImage(globeIcon(), SymbolImage::Scale::Large, parent);
    globe->setObjectName(QStringLiteral("globe"));
    globe->setAccessibleName(QCoreApplication::translate("toolkit", "Globe"));
    return globe;
}

} // namespace toolkit
