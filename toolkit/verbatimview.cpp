/*
 * Shows the text through a clip widget, with two scroll bars that work in different units. The
 * vertical bar counts lines and tells the text which one to draw first, so the text needs only the
 * clip's height. The horizontal bar counts pixels and slides the text, laid out at full width,
 * sideways under the clip. The text's size hint and line count decide the bars in barsFor(), and
 * relayout() turns that into geometry and ranges, so it has to run again when the text or the
 * view's size changes.
 */
#include "toolkit/verbatimview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "toolkit/verbatimtext.h"

namespace toolkit {

VerbatimView::VerbatimView(QWidget* parent)
    : QWidget(parent)
    , m_clip(new QWidget(this))
    , m_text(new VerbatimText(m_clip))
    , m_vertical(new QScrollBar(Qt::Vertical, this))
    , m_horizontal(new QScrollBar(Qt::Horizontal, this)) {
    m_text->installEventFilter(this);
    // These two connections form a loop, which ends because a scroll bar emits valueChanged only
    // when its value really changes.
    connect(m_vertical, &QScrollBar::valueChanged, m_text, &VerbatimText::setTopLine);
    connect(m_text, &VerbatimText::topLineChanged, m_vertical, &QScrollBar::setValue);
    // The text keeps its caret's line in view; across, the view does.
    connect(m_text, &VerbatimText::cursorMoved, this, [this] {
        const QRect caret = m_text->cursorRect();
        const int shown = m_clip->width();
        const int left = m_horizontal->value();
        // The caret is in the text's own coordinates, which sliding the text does not alter, so it
        // compares directly with the bar's value. With 300 pixels shown and a caret ending at 350,
        // the value becomes 51 and pixels 51 to 350 show.
        if (caret.left() < left) {
            m_horizontal->setValue(caret.left());
        } else if (caret.right() >= left + shown) {
            m_horizontal->setValue(caret.right() - shown + 1);
        }
    });
    connect(m_horizontal, &QScrollBar::valueChanged, this, [this](int x) { m_text->move(-x, 0); });
    relayout();
}

void VerbatimView::setText(const QString& text) {
    m_text->setText(text);
    // relayout() only clamps the bars to their new ranges, so without this a new text would open
    // at the old one's position.
    m_vertical->setValue(0);
    m_horizontal->setValue(0);
    updateGeometry();
    relayout();
}

QSize VerbatimView::sizeHint() const {
    return m_text->sizeHint();
}

QSize VerbatimView::minimumSizeHint() const {
    // One line stays in view whatever the room, with the bar that scrolls along it.
    const QSize content = m_text->sizeHint();
    const int line = m_text->lineCount() > 0 ? m_text->lineHeight() : 0;
    return {qMin(content.width(), m_vertical->sizeHint().width() + line),
            line + (content.width() > line ? m_horizontal->sizeHint().height() : 0)};
}

VerbatimView::Bars VerbatimView::barsFor(QSize area) const {
    const QSize content = m_text->sizeHint();
    // In 64 bits, as 200 million lines of 16 pixels already pass the range of int.
    const qint64 height = qint64(m_text->lineCount()) * qMax(1, m_text->lineHeight());
    // Whether each bar is needed depends on the other one taking room.
    Bars bars;
    // The second pass sees the room taken by a bar found in the first. For content 95 by 120 in an
    // area of 100 by 100 with bars 10 thick, the first pass finds only the vertical bar; the
    // second has 90 pixels of width left and adds the horizontal one.
    for (int pass = 0; pass < 2; ++pass) {
        const int w = area.width() - (bars.vertical ? m_vertical->sizeHint().width() : 0);
        const int h = area.height() - (bars.horizontal ? m_horizontal->sizeHint().height() : 0);
        bars.horizontal = content.width() > w;
        bars.vertical = height > h;
    }
    return bars;
}

QSize VerbatimView::sizeWithin(QSize bound) const {
    const Bars bars = barsFor(bound);
    const QSize content = m_text->sizeHint();
    const QSize wanted(content.width() + (bars.vertical ? m_vertical->sizeHint().width() : 0),
                       content.height() +
                           (bars.horizontal ? m_horizontal->sizeHint().height() : 0));
    // One line stays in view whatever the bound, with the bar that scrolls along it.
    const int line = m_text->lineCount() > 0 ? m_text->lineHeight() : 0;
    const int least = line + (bars.horizontal ? m_horizontal->sizeHint().height() : 0);
    // The minimum is applied last, so the height may exceed the bound, but the width never does.
    return wanted.boundedTo(bound).expandedTo(QSize(0, least));
}

void VerbatimView::relayout() {
    const QSize content = m_text->sizeHint();
    const int lineHeight = qMax(1, m_text->lineHeight());
    const int barWidth = m_vertical->sizeHint().width();
    const int barHeight = m_horizontal->sizeHint().height();
    const Bars bars = barsFor(size());
    const bool needV = bars.vertical, needH = bars.horizontal;
    const QRect area(0, 0, width() - (needV ? barWidth : 0), height() - (needH ? barHeight : 0));
    m_clip->setGeometry(area);
    m_text->resize(qMax(content.width(), area.width()), area.height());
    // Rounded down, so a line cut off at the bottom does not count and the last line can be
    // scrolled fully into view: 105 pixels at 16 a line give 6, and 100 lines a maximum of 94.
    const int visibleLines = qMax(1, area.height() / lineHeight);
    m_vertical->setVisible(needV);
    m_vertical->setGeometry(area.right() + 1, 0, barWidth, area.height());
    m_vertical->setRange(0, qMax(0, m_text->lineCount() - visibleLines));
    m_vertical->setPageStep(visibleLines);
    m_horizontal->setVisible(needH);
    m_horizontal->setGeometry(0, area.bottom() + 1, area.width(), barHeight);
    m_horizontal->setRange(0, qMax(0, content.width() - area.width()));
    m_horizontal->setPageStep(area.width());
    m_horizontal->setSingleStep(lineHeight);
}

void VerbatimView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void VerbatimView::wheelEvent(QWheelEvent* event) {
    // Only a purely sideways turn goes to the horizontal bar; a diagonal one scrolls lines.
    QScrollBar* bar =
        event->angleDelta().x() != 0 && event->angleDelta().y() == 0 ? m_horizontal : m_vertical;
    QApplication::sendEvent(bar, event);
}

void VerbatimView::keyPressEvent(QKeyEvent* event) {
    const bool rtl = isRightToLeft();
    if (event == QKeySequence::MoveToPreviousPage) {
        m_vertical->triggerAction(QScrollBar::SliderPageStepSub);
    } else if (event == QKeySequence::MoveToNextPage) {
        m_vertical->triggerAction(QScrollBar::SliderPageStepAdd);
    } else if (event->key() == Qt::Key_Up) {
        m_vertical->triggerAction(QScrollBar::SliderSingleStepSub);
    } else if (event->key() == Qt::Key_Down) {
        m_vertical->triggerAction(QScrollBar::SliderSingleStepAdd);
    } else if (event->key() == Qt::Key_Left) {
        m_horizontal->triggerAction(rtl ? QScrollBar::SliderSingleStepAdd
                                        : QScrollBar::SliderSingleStepSub);
    } else if (event->key() == Qt::Key_Right) {
        m_horizontal->triggerAction(rtl ? QScrollBar::SliderSingleStepSub
                                        : QScrollBar::SliderSingleStepAdd);
    } else {
        QWidget::keyPressEvent(event);
    }
}

bool VerbatimView::eventFilter(QObject* watched, QEvent* event) {
    // Taken before the text sees it, so the wheel scrolls the same over the text as elsewhere in
    // the view.
    if (watched == m_text && event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace toolkit
