#include "alertpanel/detailview.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "command/client.h"
#include "command/shell.h"
#include "toolkit/outputtext.h"
#include "toolkit/placeholder.h"

namespace alertpanel {

DetailView::DetailView(toolkit::OperationRunner* runner, QWidget* parent)
    : DetailView(toolkit::fromOutput(zorv::name()), runner, parent) {}

DetailView::DetailView(const QString& TextValue, toolkit::OperationRunner* runner, QWidget* parent)
    : QWidget(parent)
    , m_state{TextValue} {
    setObjectName(QStringLiteral("detailView"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(kSideInset, 0, kSideInset, 0);
    stack->setAlignment(Qt::AlignVCenter);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("detailField"));
    m_field->setAccessibleName(tr("Last output"));
    QFont font = QApplication::font();
    font.setPixelSize(kFontPixelSize);
    font.setWeight(QFont::ExtraBold);
    m_field->setFont(font);
    toolkit::keepPlaceholderReadable(m_field);
    m_field->setMinimumWidth(kMinimumFieldWidth);
    m_field->setText(m_state.TextValue);
    m_field->setCursorPosition(0);
    stack->addWidget(m_field);
    connect(m_field, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_state.TextValue = text; });

    runner->shell(this, zorv::kStatusCommand, [this](const std::string& output) {
        const QString text = toolkit::fromOutput(output);
        // A one-line field draws every line of its placeholder into one line's height:
        // it shows the first, and the whole status is the tooltip and the description.
        m_field->setPlaceholderText(bounded(text, 1));
        m_field->setToolTip(bounded(text, kToolTipLines));
        m_field->setAccessibleDescription(text);
        m_hasPlaceholder = true;
        Q_EMIT placeholderShown(text);
    });
}

QString DetailView::bounded(const QString& text, int lines) {
    if (text.size() <= kShownChars && text.count(QLatin1Char('\n')) < lines) {
        return text;
    }
    QString shown;
    qsizetype from = 0;
    for (int n = 0; n < lines && from < text.size(); ++n) {
        const QStringView rest = QStringView(text).mid(from, kShownChars + 1);
        qsizetype end = rest.indexOf(QLatin1Char('\n'));
        const bool cut = end < 0 && rest.size() > kShownChars;
        if (end < 0) {
            end = qMin<qsizetype>(rest.size(), kShownChars);
        }
        if (n > 0) {
            shown += QLatin1Char('\n');
        }
        shown += rest.left(end);
        if (cut) {
            shown += QChar(0x2026);
            // The rest of a cut line is skipped, up to where the next one starts.
            const qsizetype next = text.indexOf(QLatin1Char('\n'), from + end);
            from = next < 0 ? text.size() : next + 1;
        } else {
            from += end + 1;
        }
    }
    if (from < text.size() && !shown.endsWith(QChar(0x2026))) {
        shown += QChar(0x2026);
    }
    return shown;
}

void DetailView::fitFieldToText() {
    const QString line = bounded(m_state.TextValue, 1);
    const QMargins margins = m_field->textMargins();
    // The frame and the field's own inner margin on both sides, then the text.
    const int frame = 2 * (style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 2);
    const int wanted =
        m_field->fontMetrics().horizontalAdvance(line.section(QLatin1Char('\n'), 0, 0)) +
        margins.left() + margins.right() + frame + 1;
    const int most = screen() ? screen()->availableGeometry().width() / 2 : wanted;
    m_field->setMinimumWidth(qBound(kMinimumFieldWidth, wanted, qMax(kMinimumFieldWidth, most)));
}

} // namespace alertpanel
