/*
 * Shows a copy of the last output in an editable field and starts the status command, whose output
 * later becomes the placeholder, tooltip and accessible description. Edits flow back into m_state
 * through textChanged, while the status never touches the field's text. Text that is shown or
 * measured is first cut by bounded().
 */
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

// The last output is read as an argument, before the other constructor's body starts the status
// command, whose output would replace it.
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
    // setText() leaves the cursor at the end, which would scroll a long line to its tail; position
    // 0 shows its beginning.
    m_field->setCursorPosition(0);
    stack->addWidget(m_field);
    connect(m_field, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_state.TextValue = text; });

    runner->shell(this, zorv::kStatusCommand, [this](const std::string& output) {
        const QString text = toolkit::fromOutput(output);
        // A one-line field draws every line of its placeholder into one line's height:
        // it shows the first, the tooltip more, and a screen reader what it can read out.
        m_field->setPlaceholderText(bounded(text, 1));
        m_field->setToolTip(bounded(text, kToolTipLines));
        m_field->setAccessibleDescription(toolkit::spokenText(text));
        // Set before the signal, so a slot that asks hasPlaceholder() gets true. The signal
        // carries the whole text, not the cut one.
        m_hasPlaceholder = true;
        Q_EMIT placeholderShown(text);
    });
}

QString DetailView::bounded(const QString& text, int lines) {
    return toolkit::firstLines(text, lines, kShownChars);
}

void DetailView::fitFieldToText() {
    // Cutting first keeps the measuring cheap, however long the output is.
    const QString line = bounded(m_state.TextValue, 1);
    const QMargins margins = m_field->textMargins();
    // The frame and the field's own inner margin on both sides, then the text.
    const int frame = 2 * (style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 2);
    // With text 400 px wide, no text margins and a frame width of 1, this is 400 + 2 * (1 + 2) + 1
    // = 407.
    const int wanted =
        m_field->fontMetrics().horizontalAdvance(line.section(QLatin1Char('\n'), 0, 0)) +
        margins.left() + margins.right() + frame + 1;
    const int most = screen() ? screen()->availableGeometry().width() / 2 : wanted;
    // qBound needs its lower limit not to exceed its upper one, hence the qMax: a 480 px wide
    // screen gives most = 240, and the field keeps 260. On a 1920 px screen a wanted width of 1500
    // is held to 960.
    m_field->setMinimumWidth(qBound(kMinimumFieldWidth, wanted, qMax(kMinimumFieldWidth, most)));
}

} // namespace alertpanel
