/*
 * Draws a turning three-quarter arc that follows the runner's busy state: busyChanged drives
 * setBusy, which shows the widget and starts the timer, or hides it and stops the timer.
 */
#include "toolkit/busyspinner.h"

#include <QPainter>

#include "toolkit/operationrunner.h"
#include "toolkit/symbolimage.h"

namespace toolkit {

BusySpinner::BusySpinner(OperationRunner* runner, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("busySpinner"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setToolTip(tr("Working…"));
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Twelve ticks of 80 ms make one turn, about 0.96 s; the modulo takes 330 back to 0.
        m_angle = (m_angle + 30) % 360;
        update();
    });
    connect(runner, &OperationRunner::busyChanged, this, &BusySpinner::setBusy);
    setBusy(runner->isBusy());
}

QSize BusySpinner::sizeHint() const {
    const int side = fontMetrics().height();
    return {side, side};
}

void BusySpinner::setBusy(bool busy) {
    setVisible(busy);
    if (busy) {
        m_timer.start();
    } else {
        m_timer.stop();
    }
}

void BusySpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    const qreal pen = qMax<qreal>(2.0, side / 8.0);
    const QRectF box((width() - side) / 2 + pen, (height() - side) / 2 + pen, side - 2 * pen,
                     side - 2 * pen);
    QColor c = accentColor(palette());
    p.setPen(QPen(c, pen, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts in sixteenths of a degree, counter-clockwise when positive, so the negated
    // start turns the arc clockwise.
    p.drawArc(box, -m_angle * 16, 270 * 16);
}

} // namespace toolkit
