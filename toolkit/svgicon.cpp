#include "toolkit/svgicon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <memory>

namespace toolkit {

namespace {

class SvgIconEngine final : public QIconEngine {
public:
    explicit SvgIconEngine(const QString& path)
        : m_renderer(std::make_shared<QSvgRenderer>(path)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        if (m_renderer->isValid()) {
            m_renderer->render(painter, fitted(rect.size(), rect.topLeft()));
        }
    }

    // For window icons and the like: `size` in pixels, as QIcon asks for it at scale 1. Drawn
    // at other scales through paint(), which leaves the scale to the painter.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (!m_renderer->isValid() || size.isEmpty()) {
            return {};
        }
        QPixmap image(size);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            paint(&p, QRect(QPoint(0, 0), size), mode, state);
        }
        return image;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        return fitted(size, QPoint(0, 0)).size().toSize();
    }

    bool isNull() override { return !m_renderer->isValid(); }
    QString key() const override { return QStringLiteral("zorv-svg"); }
    QIconEngine* clone() const override { return new SvgIconEngine(*this); }

private:
    // The drawing's aspect kept, centred in the box.
    QRectF fitted(const QSize& box, QPoint at) const {
        QSizeF drawn = m_renderer->defaultSize();
        if (drawn.isEmpty()) {
            drawn = box;
        }
        drawn.scale(box, Qt::KeepAspectRatio);
        return {QPointF(at) + QPointF((box.width() - drawn.width()) / 2,
                                      (box.height() - drawn.height()) / 2),
                drawn};
    }

    // Shared by clones: the parsed drawing does not change.
    std::shared_ptr<QSvgRenderer> m_renderer;
};

} // namespace

QIcon svgIcon(const QString& path) {
    return QIcon(new SvgIconEngine(path));
}

} // namespace toolkit
