#include "alertpanel/contentview.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

#include "alertpanel/detailview.h"
#include "alertpanel/sitelink.h"
#include "command/client.h"
#include "toolkit/alert.h"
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

namespace alertpanel {

namespace colors = toolkit::colors;

ContentView::ContentView(ShowDetail showDetail, const SystemCheck& check,
                         toolkit::OperationRunner* runner, QWidget* parent)
    : QWidget(parent)
    , m_runner(runner) {
    setObjectName(QStringLiteral("contentView"));
    // Only stored here, as the navigation area does not exist yet; the apply() at the end of the
    // constructor passes it on.
    m_state.showDetail = showDetail == ShowDetail::Yes;
    // The check is asked once per panel, so its links are either all made or all left out.
    const bool linksPresent = check.passes();

    // The column, inset by the default padding, centred in all the room it is given.
    m_column = new toolkit::TintedArea(colors::withOpacity(colors::teal(), 0.3));
    m_column->setObjectName(QStringLiteral("panelColumn"));
    auto* column = new QVBoxLayout(m_column);
    column->setAlignment(Qt::AlignCenter);

    // The column top to bottom; Set Address keeps the toolkit's own button look, the others are
    // capsules, and a hidden link follows About, Settings, ON and OFF.
    for (const toolkit::PanelButton& b : buttons()) {
        // Both branches set this, so the plain button and the capsules get their press action in
        // the same way below.
        QPushButton* button = nullptr;
        if (b.color) {
            button = addCapsule(tr(b.label), b.color(), QLatin1String(b.objectName));
        } else {
            button = new QPushButton(tr(b.label), m_column);
            button->setObjectName(QLatin1String(b.objectName));
            column->addWidget(button, 0, Qt::AlignHCenter);
        }
        toolkit::onPress(button, action(b), m_runner);
        // The link number is only tested for being non-zero; the number in the hidden link's name
        // is counted in addHiddenLink(). The two agree as long as the table lists its links in
        // order.
        if (b.link) {
            addHiddenLink(linksPresent);
        }
    }

    // Without the links, showDetail shows nothing.
    m_navigation = new toolkit::NavigationArea(m_column, [this]() -> QWidget* {
        // Looks at m_links when the area asks for the view, after the loop above has filled it.
        // Each call makes a new DetailView, which copies the last output as it is at that moment.
        return m_links.isEmpty() ? nullptr : new DetailView(m_runner);
    });

    m_background = new toolkit::TintedArea(colors::withOpacity(colors::blue(), 0.3), this);
    m_background->setObjectName(QStringLiteral("navigationBackground"));
    m_background->setFixedSize(kNavigationSize);
    auto* backing = new QVBoxLayout(m_background);
    backing->setContentsMargins(0, 0, 0, 0);
    backing->addWidget(m_navigation);

    // Nothing in the root stretches: the content is exactly as large as its two parts.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_background);

    // The link keeps a 350 x 1 slot, centred below the area, and is drawn over the area's top.
    auto* slotRow = new QWidget(this);
    slotRow->setObjectName(QStringLiteral("siteLinkRow"));
    // As wide as the area, so the 350 wide slot centres at x = (700 - 350) / 2 = 175. The offset
    // of -50 then moves the link's place to x = 125.
    slotRow->setFixedSize(kNavigationSize.width(), kSiteLinkFrame.height());
    auto* row = new QHBoxLayout(slotRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_siteSlot = new QWidget(slotRow);
    m_siteSlot->setObjectName(QStringLiteral("siteLinkSlot"));
    m_siteSlot->setFixedSize(kSiteLinkFrame);
    // The slot only reserves room, so mouse events over it go to whatever lies beneath.
    m_siteSlot->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_siteSlot, 0, Qt::AlignHCenter);
    root->addWidget(slotRow);

    m_siteLink =
        new toolkit::Link(tr(zorv::settings::siteLabel),
                          toolkit::Link::address(QString::fromUtf8(zorv::settings::siteUrl)));
    m_siteLink->setObjectName(QStringLiteral("siteLink"));
    m_siteLink->setTextColor(colors::white());
    m_siteLink->setFont(siteLinkFont());
    new toolkit::Displaced(m_siteSlot, m_siteLink, kSiteLinkOffset, this,
                           toolkit::Displaced::Fit::AtLeastSlot,
                           toolkit::Displaced::Pointer::Uncovered);

    const auto applyState = [this] { apply(); };
    // Confirming the version alert or the list alert leads to the same detail view, so both are
    // given this one action.
    const auto openDetail = toolkit::raising(m_state.showDetail, applyState);
    // The alert reads and writes m_state.name through the two lambdas. This is why submit() takes
    // no argument: the edited text is already in the state when it runs.
    m_addressAlert =
        (new toolkit::FlagAlert(
             this, tr("Enter address"), tr("Enter address"), [this] { return m_state.name; },
             [this](const QString& text) { m_state.name = text; }, m_runner))
            ->bind(m_state.showingAlert, applyState, [this] { submit(); });
    m_versionAlert =
        (new toolkit::FlagAlert(this, tr("Attention"), zorv::kVersionCommand, m_runner))
            ->bind(m_state.displayPopupMessage4, applyState, openDetail);
    m_listAlert = (new toolkit::FlagAlert(this, tr("Attention"), zorv::kListCommand, m_runner))
                      ->bind(m_state.displayPopupMessage3, applyState, openDetail);
    m_failureAlert =
        toolkit::failureAlert(this, m_state.failure, m_state.showingFailure, applyState, m_runner);

    // Brings the new widgets to the starting state; with ShowDetail::Yes this is the call that
    // asks for the detail view.
    apply();
}

// The table is a function static, so the returned span stays valid after the call. An entry has an
// operation, a command or neither, and action() picks the press behaviour from that. An entry
// without a colour becomes a plain QPushButton. QT_TR_NOOP only marks a label for translation; the
// constructor translates it with tr().
std::span<const toolkit::PanelButton> ContentView::buttons() {
    static const toolkit::PanelButton kButtons[] = {
        {"setAddressButton", QT_TR_NOOP("Set Address")},
        {"aboutButton", QT_TR_NOOP("About"), nullptr, zorv::kVersionCommand, &colors::gray, 1},
        {"settingsButton", QT_TR_NOOP("Settings"), nullptr, zorv::kListCommand, &colors::gray, 2},
        {"onButton", QT_TR_NOOP("ON"), &zorv::zorvon, nullptr, &colors::green, 3},
        {"offButton", QT_TR_NOOP("OFF"), &zorv::zorvoff, nullptr, &colors::red, 4},
        {"installButton", QT_TR_NOOP("Install"), &zorv::zorvupdate, nullptr, &colors::cyan},
        {"reloadButton", QT_TR_NOOP("Reload"), &zorv::zorvreload, nullptr, &colors::orange},
    };
    return kButtons;
}

// Tests the operation first, then the command, and falls back to the address alert. ON carries
// zorvon and so runs a change, About carries only kVersionCommand and so gets the
// displayPopupMessage4 flag, and Set Address carries neither and toggles showingAlert.
std::function<void()> ContentView::action(const toolkit::PanelButton& b) {
    if (b.operation) {
        // The function pointer is copied because b is a reference that the stored action should
        // not depend on. It is called at each press, so each change gets an operation of its own.
        return [this, operation = b.operation] { change(operation()); };
    }
    if (b.command) {
        // Comparing with a string_view compares the characters, not the pointers. Any command
        // other than the list command ends up with the version alert's flag, so a button with a
        // third command needs a case here.
        bool& flag = b.command == std::string_view(zorv::kListCommand)
                         ? m_state.displayPopupMessage3
                         : m_state.displayPopupMessage4;
        return toolkit::raising(flag, [this] { apply(); });
    }
    return [this] {
        m_state.showingAlert = !m_state.showingAlert;
        apply();
    };
}

toolkit::StyledButton* ContentView::addCapsule(const QString& text, const QColor& color,
                                               const QString& objectName) {
    auto* button =
        new toolkit::StyledButton(text, std::make_shared<MyButtonStyle>(color), m_column);
    button->setObjectName(objectName);
    // The cast relies on the constructor having given m_column a QVBoxLayout before the first
    // capsule is added.
    button->addToColumn(static_cast<QBoxLayout*>(m_column->layout()), Qt::AlignHCenter);
    return button;
}

// A link that nothing shows: the detail view opens through showDetail alone.
void ContentView::addHiddenLink(bool present) {
    // Without links m_links stays empty, which is what makes the navigation area's factory return
    // null.
    if (!present) {
        return;
    }
    auto* link = new QWidget(m_column);
    // The size is read before the append, so names start at hiddenLink1; the OFF link finds three
    // entries and becomes hiddenLink4.
    link->setObjectName(QStringLiteral("hiddenLink%1").arg(m_links.size() + 1));
    link->setFixedSize(0, 0);
    link->setFocusPolicy(Qt::NoFocus);
    // A child hidden explicitly stays hidden when its parent is shown, and a box layout gives it
    // neither room nor spacing.
    link->hide();
    m_column->layout()->addWidget(link);
    m_links.append(link);
}

// The result text when it did its work; the alert saying why when it was refused or failed, the
// last output left as it was (the next Set Address offers it); nothing when the person
// cancelled.
void ContentView::change(zorv::Operation operation) {
    toolkit::change(
        m_runner, this, std::move(operation),
        [this](const QString& result) {
            m_state.name = result;
            apply();
        },
        [this](const toolkit::Failure& failure) {
            m_state.failure = failure;
            m_state.showingFailure = true;
            apply();
        });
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

// Has to be called after a flag in m_state changes, as nothing watches the struct. It passes on
// every flag each time, changed or not, so the receivers are often told a value they already have.
// The name is not passed on: the address alert fetches it through its callback.
void ContentView::apply() {
    m_navigation->setShowDetail(m_state.showDetail);
    m_addressAlert->follow(m_state.showingAlert);
    m_versionAlert->follow(m_state.displayPopupMessage4);
    m_listAlert->follow(m_state.displayPopupMessage3);
    m_failureAlert->follow(m_state.showingFailure);
}

} // namespace alertpanel
