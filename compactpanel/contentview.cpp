#include "compactpanel/contentview.h"

#include <functional>

#include <QPointer>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

#include "alertpanel/detailview.h"
#include "command/client.h"
#include "command/shell.h"
#include "toolkit/change.h"
#include "toolkit/colors.h"
#include "toolkit/flagalert.h"
#include "toolkit/navigationarea.h"
#include "toolkit/outputtext.h"

namespace compactpanel {

namespace colors = toolkit::colors;

namespace {

// A standard push button on a solid background that fills its frame: the colour shows round
// the platform's own face, and the label stays on that face in the palette's colours.
class BackedButton : public QPushButton {
public:
    BackedButton(const QString& text, const QColor& background, QWidget* parent)
        : QPushButton(text, parent)
        , m_background(background) {}

    QSize sizeHint() const override { return QPushButton::sizeHint().grownBy(frame()); }
    QSize minimumSizeHint() const override {
        return QPushButton::minimumSizeHint().grownBy(frame());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter p(this);
        p.fillRect(rect(), m_background);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.rect = rect().marginsRemoved(frame());
        p.drawControl(QStyle::CE_PushButton, option);
    }

private:
    QMargins frame() const {
        const int m = qMax(3, fontMetrics().height() / 5);
        return {m, m, m, m};
    }

    QColor m_background;
};

} // namespace

ContentView::ContentView(toolkit::OperationRunner* runner, QWidget* parent)
    : QWidget(parent)
    , m_runner(runner) {
    setObjectName(QStringLiteral("contentView"));

    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("panelColumn"));
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setAlignment(Qt::AlignCenter);

    // The column top to bottom; a link follows About and Settings.
    for (const toolkit::PanelButton& b : buttons()) {
        toolkit::onPress(addButton(tr(b.label), b.color(), QLatin1String(b.objectName)), action(b),
                         m_runner);
        if (b.link > 0) {
            addLink(b.link);
        }
    }

    m_navigation = new toolkit::NavigationArea(
        m_column,
        [this] {
            auto* detail = new alertpanel::DetailView(m_runner);
            detail->fitFieldToText();
            return detail;
        },
        this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_navigation);

    const auto applyState = [this] { apply(); };
    const auto openDetail = toolkit::raising(m_state.showDetail, applyState);
    m_versionAlert =
        (new toolkit::FlagAlert(this, tr("Attention"), zorv::kVersionCommand, m_runner))
            ->bind(m_state.displayPopupMessage4, applyState, openDetail);
    m_listAlert = (new toolkit::FlagAlert(this, tr("Attention"), zorv::kListCommand, m_runner))
                      ->bind(m_state.displayPopupMessage3, applyState, openDetail);
    m_failureAlert =
        toolkit::failureAlert(this, m_state.failure, m_state.showingFailure, applyState, m_runner);
    apply();
}

std::span<const toolkit::PanelButton> ContentView::buttons() {
    static const toolkit::PanelButton kButtons[] = {
        {"aboutButton", QT_TR_NOOP("About"), nullptr, zorv::kVersionCommand, &colors::white, 1},
        {"settingsButton", QT_TR_NOOP("Settings"), nullptr, zorv::kListCommand, &colors::white, 2},
        {"onButton", QT_TR_NOOP("ON"), &zorv::zorvon, nullptr, &colors::green},
        {"offButton", QT_TR_NOOP("OFF"), &zorv::zorvoff, nullptr, &colors::red},
    };
    return kButtons;
}

std::function<void()> ContentView::action(const toolkit::PanelButton& b) {
    if (b.operation) {
        return [this, operation = b.operation] { recordResultOf(operation()); };
    }
    bool& flag = b.command == std::string_view(zorv::kListCommand) ? m_state.displayPopupMessage3
                                                                   : m_state.displayPopupMessage4;
    return toolkit::raising(flag, [this] { apply(); });
}

// The result becomes the program's last output, on the UI thread, also when the window has
// closed meanwhile: it belongs to the program, not to the window. A refusal or failure says why
// over the window while it is open and records nothing, as a cancel.
void ContentView::recordResultOf(zorv::Operation operation) {
    toolkit::change(
        m_runner, nullptr, std::move(operation),
        [](const QString& result) { zorv::recordOutput(toolkit::toOutput(result)); },
        [view = QPointer<ContentView>(this)](const toolkit::Failure& failure) {
            if (view) {
                view->m_state.failure = failure;
                view->m_state.showingFailure = true;
                view->apply();
            }
        });
}

// A standard push button on a solid background that fills its frame.
QPushButton* ContentView::addButton(const QString& text, const QColor& background,
                                    const QString& objectName) {
    auto* button = new BackedButton(text, background, m_column);
    button->setObjectName(objectName);
    m_column->layout()->addWidget(button);
    static_cast<QBoxLayout*>(m_column->layout())->setAlignment(button, Qt::AlignHCenter);
    return button;
}

// A link with no label: the detail view opens through showDetail alone.
void ContentView::addLink(int number) {
    auto* link = new QWidget(m_column);
    link->setObjectName(QStringLiteral("navigationLink%1").arg(number));
    link->setFixedSize(0, 0);
    link->hide();
    m_column->layout()->addWidget(link);
}

void ContentView::apply() {
    m_navigation->setShowDetail(m_state.showDetail);
    m_versionAlert->follow(m_state.displayPopupMessage4);
    m_listAlert->follow(m_state.displayPopupMessage3);
    m_failureAlert->follow(m_state.showingFailure);
}

} // namespace compactpanel
