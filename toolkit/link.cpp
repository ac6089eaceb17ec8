/*
 * Shows a text, a pixmap or an SVG as a button whose click opens a URL. The image constructors
 * delegate to the text one with an empty label, then fill the member that sizeHint() and
 * paintEvent() both test in the same order: vector, pixmap, text. A click leads to open(), which
 * checks the address before handing it on.
 */
#include "toolkit/link.h"

#include <QDesktopServices>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QSvgRenderer>

#include "toolkit/symbolimage.h"

namespace toolkit {

Link::Link(const QString& text, const QUrl& url, QWidget* parent)
    : QAbstractButton(parent)
    , m_url(url) {
    setObjectName(QStringLiteral("link"));
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setToolTip(url.toDisplayString());
    connect(this, &QAbstractButton::clicked, this, &Link::open);
}

Link::Link(const QPixmap& image, const QUrl& url, QWidget* parent)
    : Link(QString(), url, parent) {
    m_image = image;
}

Link::Link(const VectorImage& image, const QUrl& url, QWidget* parent)
    : Link(QString(), url, parent) {
    m_vector = new QSvgRenderer(image.path, this);
}

void Link::setTextColor(const QColor& color) {
    m_color = color;
    update();
}

bool Link::isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

QUrl Link::address(const QString& text) {
    return QUrl(text, QUrl::StrictMode);
}

void Link::open() {
    if (!isWebAddress(m_url)) {
        return;
    }
    QDesktopServices::openUrl(m_url);
    Q_EMIT opened(m_url);
}

QSize Link::sizeHint() const {
    if (m_vector) {
        return m_vector->defaultSize();
    }
    if (!m_image.isNull()) {
        // Pixels divided by the pixmap's device pixel ratio: 200 x 100 pixels at ratio 2 give a
        // hint of 100 x 50.
        return m_image.deviceIndependentSize().toSize();
    }
    return fontMetrics().size(Qt::TextSingleLine, text()) + QSize(2, 2);
}

void Link::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_vector) {
        p.setRenderHint(QPainter::Antialiasing);
        m_vector->render(&p, QRectF(rect()));
    } else if (!m_image.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(rect(), m_image);
    } else {
        // A colour that was not set is invalid; the accent is then taken from the current palette
        // at each paint.
        p.setPen(m_color.isValid() ? m_color : accentColor(palette()));
        // Not clipped to a small frame: the label may be larger than the slot it was given.
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, text());
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

} // namespace toolkit
