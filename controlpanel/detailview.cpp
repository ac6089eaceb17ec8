#include "detailview.h"

#include <QApplication>
#include <QTextDocument>

#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QVBoxLayout>
#include <functional>

#include "shell.h"
#include "toolkit/displaced.h"
#include "toolkit/text.h"

namespace controlpanel {
namespace {

// White fill with a 1-point border in the primary (text) colour along the inside; as large as
// its text asks for.
class Frame : public QWidget {
public:
    using QWidget::QWidget;
    std::function<QSize()> hint;
    QSize sizeHint() const override { return hint ? hint() : QWidget::sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(QPen(palette().color(QPalette::WindowText), 1));
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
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

    m_text = new QPlainTextEdit(m_face);
    m_text->setObjectName(QStringLiteral("detailText"));
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->viewport()->setAutoFillBackground(false);
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, pal.color(QPalette::WindowText));
    m_text->setPalette(pal);
    QFont font = QApplication::font(); // the system font, regular
    font.setPixelSize(16);
    font.setWeight(QFont::Normal);
    m_text->setFont(font);
    m_text->setAccessibleName(tr("Last output"));
    m_text->setPlainText(toolkit::fromOutput(zorv::name()));
    layout->addWidget(m_text);

    static_cast<Frame*>(m_face)->hint = [this, pad] {
        // Beyond a few screens of text the block takes all the room it is given.
        constexpr qsizetype kMeasured = 20000;
        const QString shown = m_text->toPlainText();
        if (shown.size() > kMeasured) {
            return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        }
        const int chrome = 2 * pad + 2 * int(m_text->document()->documentMargin()) + 2;
        const int maxWidth = qMax(1, width() - chrome);
        const QRect r = QFontMetrics(m_text->font())
                            .boundingRect(QRect(0, 0, maxWidth, QWIDGETSIZE_MAX),
                                          Qt::TextWordWrap | Qt::TextExpandTabs, shown);
        // Slack for the editor's own cursor and line layout, so short texts neither wrap nor
        // scroll.
        return QSize(r.width() + chrome + 12, r.height() + chrome + 8);
    };
}

QString DetailView::text() const {
    return m_text->toPlainText();
}

QSize DetailView::sizeHint() const {
    return {200, 200};
}

void DetailView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_displaced && m_canvas && m_canvas->isAncestorOf(this)) {
        m_displaced = new toolkit::Displaced(this, m_face, QPoint(kOffsetX, 0), m_canvas,
                                             toolkit::Displaced::Fit::FaceHint);
    }
}

} // namespace controlpanel
