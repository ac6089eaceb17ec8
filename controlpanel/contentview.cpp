#include "controlpanel/contentview.h"

#include <QVBoxLayout>

#include <functional>

#include "command/client.h"
#include "command/shell.h"
#include "controlpanel/detailview.h"
#include "controlpanel/install.h"
#include "toolkit/change.h"
#include "toolkit/colors.h"
#include "toolkit/displaced.h"
#include "toolkit/flagalert.h"
#include "toolkit/link.h"
#include "toolkit/navigationarea.h"
#include "toolkit/outputtext.h"
#include "toolkit/styledbutton.h"
#include "toolkit/submitaddress.h"
#include "toolkit/tintedarea.h"
#include "zorv/settings.h"

// The images live in this static library; a program or test that links it loads them here.
static void loadPanelImages() {
    Q_INIT_RESOURCE(controlpanel);
}

namespace controlpanel {

namespace colors = toolkit::colors;

QColor State::defaultColor() {
    return colors::gray();
}

namespace {

std::shared_ptr<const MyButtonStyle> styleWith(const QColor& color) {
    return std::make_shared<MyButtonStyle>(MyButtonStyle::Fields{.color = color});
}

} // namespace

ContentView::ContentView(toolkit::OperationRunner* runner, QWidget* parent)
    : QWidget(parent)
    , m_runner(runner) {
    loadPanelImages();
    setObjectName(QStringLiteral("contentView"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setAlignment(Qt::AlignHCenter);
    // Every part has a fixed size, so the panel has one too: the window follows it.
    root->setSizeConstraint(QLayout::SetFixedSize);

    // The button column on teal, over the black navigation area.
    m_column = new toolkit::TintedArea(colors::withOpacity(colors::teal(), 0.3), nullptr);
    m_column->setObjectName(QStringLiteral("buttonColumn"));
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setAlignment(Qt::AlignCenter);

    for (const toolkit::PanelButton& b : buttons()) {
        const QString label = tr(b.label);
        auto* button = new toolkit::StyledButton(label, styleWith(b.color()), m_column);
        button->setObjectName(QLatin1String(b.objectName));
        button->setAccessibleName(label);
        toolkit::onPress(button, action(b), m_runner);
        // Held, it grows over the gaps and the column's edge; the logo stays over it.
        button->setPressedCanvas(this);
        button->addToColumn(column);
    }
    // The buttons whose face follows the state.
    m_installButton = m_column->findChild<toolkit::StyledButton*>(QStringLiteral("installButton"));
    m_onButton = m_column->findChild<toolkit::StyledButton*>(QStringLiteral("onButton"));
    m_offButton = m_column->findChild<toolkit::StyledButton*>(QStringLiteral("offButton"));

    m_navigation = new toolkit::NavigationArea(m_column, [this] { return new DetailView(this); });
    m_navigation->setFixedSize(kAreaWidth, kAreaHeight);
    m_navigation->setAutoFillBackground(true);
    // Black at 0.8 over the window's own background.
    QPalette areaPalette = m_navigation->palette();
    const QColor under = areaPalette.color(QPalette::Window);
    areaPalette.setColor(
        QPalette::Window,
        QColor::fromRgbF(under.redF() * 0.2f, under.greenF() * 0.2f, under.blueF() * 0.2f));
    m_navigation->setPalette(areaPalette);
    root->addWidget(m_navigation, 0, Qt::AlignHCenter);

    // The logo keeps its 200 x 50 slot below the area but is drawn over the area's top.
    auto* slot = new QWidget(this);
    slot->setObjectName(QStringLiteral("logoSlot"));
    slot->setFixedSize(200, 50);
    root->addWidget(slot, 0, Qt::AlignHCenter);
    m_logo = new toolkit::Link(
        toolkit::Link::VectorImage{QStringLiteral(":/controlpanel/zorvlogo2.svg")},
        toolkit::Link::address(QString::fromUtf8(zorv::settings::siteUrl)));
    m_logo->setObjectName(QStringLiteral("logoLink"));
    m_logo->setAccessibleName(tr("ZORV web site"));
    // Where a button lies under the logo, the button takes the click.
    new toolkit::Displaced(slot, m_logo, kLogoOffset, this, toolkit::Displaced::Fit::Slot,
                           toolkit::Displaced::Pointer::Uncovered);

    m_settingsAlert = attention(m_state.displayPopupMessage3, zorv::kListCommand);
    m_aboutAlert = attention(m_state.displayPopupMessage4, zorv::kVersionCommand);
    m_zorvIpAlert = attention(m_state.displayPopupMessage5, zorv::kStatusCommand);
    m_failureAlert = toolkit::failureAlert(
        this, m_state.failure, m_state.showingFailure, [this] { apply(); }, m_runner);
    m_addressAlert =
        (new toolkit::FlagAlert(
             this, tr("Enter address"), tr("Enter address"), [this] { return m_state.name; },
             [this](const QString& text) { m_state.name = text; }, m_runner))
            ->bind(
                m_state.showingAlert, [this] { apply(); }, [this] { submit(); });

    apply();
}

// An Attention alert: the command's output, and OK shows the detail view.
toolkit::FlagAlert* ContentView::attention(bool& flag, const char* commandLine) {
    return (new toolkit::FlagAlert(this, tr("Attention"), commandLine, m_runner))
        ->bind(
            flag, [this] { apply(); }, [this] { confirmAttention(); });
}

toolkit::StyledButton* ContentView::button(const char* objectName) const {
    return findChild<toolkit::StyledButton*>(QLatin1String(objectName));
}

std::span<const toolkit::PanelButton> ContentView::buttons() {
    static const toolkit::PanelButton kButtons[] = {
        {"installButton", QT_TR_NOOP("Install/Update"), &installUpdateOperation, nullptr,
         &colors::gray},
        {"aboutButton", QT_TR_NOOP("About"), nullptr, zorv::kVersionCommand, &colors::gray},
        {"reloadButton", QT_TR_NOOP("Reload"), &zorv::zorvreload, nullptr, &colors::gray},
        {"setAddressButton", QT_TR_NOOP("Set Address"), nullptr, nullptr, &colors::gray},
        {"settingsButton", QT_TR_NOOP("Settings"), nullptr, zorv::kListCommand, &colors::gray},
        {"zorvIpButton", QT_TR_NOOP("ZORV IP"), nullptr, zorv::kStatusCommand, &colors::gray},
        {"onButton", QT_TR_NOOP("ON"), &zorv::zorvon, nullptr, &colors::gray},
        {"offButton", QT_TR_NOOP("OFF"), &zorv::zorvoff, nullptr, &colors::gray},
    };
    return kButtons;
}

std::function<void()> ContentView::action(const toolkit::PanelButton& b) {
    if (b.operation) {
        return [this, operation = b.operation] { change(operation()); };
    }
    if (b.command) {
        bool& flag =
            b.command == std::string_view(zorv::kListCommand)      ? m_state.displayPopupMessage3
            : b.command == std::string_view(zorv::kVersionCommand) ? m_state.displayPopupMessage4
                                                                   : m_state.displayPopupMessage5;
        return toolkit::raising(flag, [this] { apply(); });
    }
    return [this] {
        m_state.showingAlert = !m_state.showingAlert;
        apply();
    };
}

// Done: the result text, and the colours that say what the client now is; on and off results
// are also the program's last output. Refused or failed: the alert saying why, which is the
// report; the last output stays as it was, as after a cancel, so that Set Address never offers
// a refusal as an address. Cancelled: nothing.
void ContentView::change(zorv::Operation operation) {
    const std::string helper = operation.helper;
    const bool records = operation.recordsOutput;
    toolkit::change(
        m_runner, this, std::move(operation),
        [this, helper, records](const QString& result) {
            m_state.name = records
                               ? toolkit::fromOutput(zorv::recordOutput(toolkit::toOutput(result)))
                               : result;
            if (zorv::isInstall(helper)) {
                m_state.installcolor = colors::cyan();
            } else if (helper == zorv::kHelperOn) {
                m_state.oncolor = colors::green();
                m_state.offcolor = colors::gray();
            } else if (helper == zorv::kHelperOff) {
                m_state.oncolor = colors::gray();
                m_state.offcolor = colors::red();
            }
            apply();
        },
        [this](const toolkit::Failure& failure) {
            m_state.failure = failure;
            m_state.showingFailure = true;
            apply();
        });
}

void ContentView::confirmAttention() {
    if (m_state.showDetail) {
        m_navigation->rebuildDetail(); // a new detail view shows the newest output
    }
    m_state.showDetail = true;
    apply();
}

// Refused or failed, the alert says why; the refusal's words never become the last output,
// which the next Set Address would offer as the address.
void ContentView::submit() {
    toolkit::submitAddress(m_state.name, m_runner, this, [this](const toolkit::Failure& failure) {
        m_state.failure = failure;
        m_state.showingFailure = true;
        apply();
    });
}

void ContentView::apply() {
    m_installButton->setButtonStyle(styleWith(m_state.installcolor));
    m_onButton->setButtonStyle(styleWith(m_state.oncolor));
    m_offButton->setButtonStyle(styleWith(m_state.offcolor));
    m_navigation->setShowDetail(m_state.showDetail);
    m_settingsAlert->follow(m_state.displayPopupMessage3);
    m_aboutAlert->follow(m_state.displayPopupMessage4);
    m_zorvIpAlert->follow(m_state.displayPopupMessage5);
    m_addressAlert->follow(m_state.showingAlert);
    m_failureAlert->follow(m_state.showingFailure);
}

} // namespace controlpanel
