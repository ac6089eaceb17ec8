#include "detailview.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

#include "client.h"
#include "shell.h"
#include "toolkit/operationrunner.h"
#include "toolkit/text.h"

namespace alertpanel {

DetailView::DetailView(QWidget* parent)
    : DetailView(toolkit::fromOutput(zorv::name()), parent) {}

DetailView::DetailView(const QString& TextValue, QWidget* parent)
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
    m_field->setMinimumWidth(kMinimumFieldWidth);
    m_field->setText(m_state.TextValue);
    m_field->setCursorPosition(0);
    stack->addWidget(m_field);
    connect(m_field, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_state.TextValue = text; });

    toolkit::OperationRunner::instance()->shell(
        this, zorv::kStatusCommand, [this](const std::string& output) {
            const QString text = toolkit::fromOutput(output);
            m_field->setPlaceholderText(text);
            m_hasPlaceholder = true;
            Q_EMIT placeholderShown(text);
        });
}

} // namespace alertpanel
