#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QUrl>

class QSvgRenderer;

namespace toolkit {

// A text or an image that opens a web address with the system's handler. An address that is not
// an http(s) address with a host opens nothing: a setting cannot make it run a file or a script.
class Link : public QAbstractButton {
    Q_OBJECT

public:
    Link(const QString& text, const QUrl& url, QWidget* parent = nullptr);
    // The image is stretched to whatever size the link is given.
    Link(const QPixmap& image, const QUrl& url, QWidget* parent = nullptr);
    // A vector image (an SVG file or resource), stretched the same way and drawn at the
    // screen's own resolution, so it stays sharp at any scale.
    struct VectorImage {
        QString path;
    };
    Link(const VectorImage& image, const QUrl& url, QWidget* parent = nullptr);

    QUrl url() const { return m_url; }
    void setTextColor(const QColor& color);

    static bool isWebAddress(const QUrl& url);
    // A settings string as an address (strict parsing: a malformed one gives an invalid address).
    static QUrl address(const QString& text);

    QSize sizeHint() const override;

Q_SIGNALS:
    // After the handler was asked to open the address; not emitted for a refused one.
    void opened(const QUrl& url);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void open();

    QUrl m_url;
    QPixmap m_image;
    QSvgRenderer* m_vector = nullptr;
    QColor m_color;
};

} // namespace toolkit
