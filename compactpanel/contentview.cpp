#include "compactpanel/contentview.h"

#include <functional>

#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

#include "alertpanel/detailview.h"
#include "command/client.h"
#include "command/shell.h"
#include "toolkit/colors.h"
#include "toolkit/flagalert.h"
#include "toolkit/navigationarea.h"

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
    struct Button {
        const char* objectName;
        QString label;
        QColor background;
        int linkBelow; // its number, 0 for none
        std::function<void()> action;
    };
    const Button buttons[] = {
        {"aboutButton", tr("About"), colors::white(), 1,
         toolkit::raising(m_state.displayPopupMessage4, [this] { apply(); })},
        {"settingsButton", tr("Settings"), colors::white(), 2,
         toolkit::raising(m_state.displayPopupMessage3, [this] { apply(); })},
        {"onButton", tr("ON"), colors::green(), 0, [this] { recordResultOf(&zorv::zorvon); }},
        {"offButton", tr("OFF"), colors::red(), 0, [this] { recordResultOf(&zorv::zorvoff); }},
    };
    for (const Button& b : buttons) {
        toolkit::onPress(addButton(b.label, b.background, QLatin1String(b.objectName)), b.action,
                         m_runner);
        if (b.linkBelow > 0) {
            addLink(b.linkBelow);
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
    apply();
}

// The result becomes the program's last output, on the UI thread, also when the window has
// closed meanwhile: it belongs to the program, not to the window.
void ContentView::recordResultOf(Operation operation) {
    m_runner->run(
        nullptr, [operation] { return operation({}, nullptr); },
        [](const std::string& result) { zorv::recordOutput(result); });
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
}

} // namespace compactpanel
