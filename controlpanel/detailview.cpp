#include "controlpanel/detailview.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include "command/shell.h"
#include "toolkit/colors.h"
#include "toolkit/displaced.h"
#include "toolkit/outputtext.h"
#include "toolkit/verbatimtext.h"
#include "toolkit/verbatimview.h"

namespace controlpanel {
namespace {

// White fill with a 1-point border in the primary (text) colour along the inside. Its size
// hint is what the text needs within the slot, set by the view.
class Frame : public QWidget {
public:
    using QWidget::QWidget;
    void setFit(QSize fit) {
        m_fit = fit;
        updateGeometry();
    }
    QSize sizeHint() const override { return m_fit.isValid() ? m_fit : QWidget::sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(QPen(palette().color(QPalette::WindowText), 1));
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QSize m_fit;
};

} // namespace

DetailView::DetailView(QWidget* canvas, QWidget* parent)
    : QWidget(parent)
    , m_canvas(canvas) {
    setObjectName(QStringLiteral("detailView"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_face = new Frame(this);
    m_face->setObjectName(QStringLiteral("detailFace"));
    auto* layout = new QVBoxLayout(m_face);
    // The toolkit's default padding on all four sides.
    const int pad = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    layout->setContentsMargins(pad, pad, pad, pad);

    m_text = new toolkit::VerbatimView(m_face);
    m_text->setObjectName(QStringLiteral("detailText"));
    // The fill is white in every palette, so the text keeps a colour that reads on white.
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, toolkit::colors::readableOn(Qt::white));
    m_text->setPalette(pal);
    QFont font = QApplication::font(); // the system font, regular
    font.setPixelSize(16);
    font.setWeight(QFont::Normal);
    m_text->setFont(font);
    m_text->text()->setSelectable(true);
    m_text->text()->setAccessibleName(tr("Last output"));
    // Large output is laid out line by line as it scrolls into view, never all at once.
    m_text->setText(toolkit::fromOutput(zorv::name()));
    layout->addWidget(m_text);
}

QString DetailView::text() const {
    return m_text->text()->text();
}

QSize DetailView::sizeHint() const {
    return {200, 200};
}

// The face takes what its text needs in the slot: the whole text where it fits, and room for
// each scroll bar it needs where it does not.
void DetailView::fitFace() {
    const QMargins margins = m_face->layout()->contentsMargins();
    const QSize text = m_text->sizeWithin(size().shrunkBy(margins));
    static_cast<Frame*>(m_face)->setFit(text.grownBy(margins));
    if (m_displaced) {
        m_displaced->reposition();
    }
}

void DetailView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitFace();
}

void DetailView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitFace();
    if (!m_displaced && m_canvas && m_canvas->isAncestorOf(this)) {
        m_displaced = new toolkit::Displaced(this, m_face, QPoint(kOffsetX, 0), m_canvas,
                                             toolkit::Displaced::Fit::FaceHint);
    }
}

} // namespace controlpanel
