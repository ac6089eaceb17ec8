#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <span>
#include <string>

#include "alertpanel/mybuttonstyle.h"
#include "alertpanel/systemcheck.h"
#include "toolkit/change.h"
#include "toolkit/operationrunner.h"
#include "toolkit/panelbutton.h"

class QPushButton;

namespace toolkit {
class FlagAlert;
class Link;
class NavigationArea;
class StyledButton;
class TintedArea;
} // namespace toolkit

namespace alertpanel {

// The alert panel: a column of buttons on a tinted navigation area of 700 x 400, the alerts
// that show the client's version and list output and ask for its address, the detail view
// beside the column once showDetail is up, and the site link drawn over the top of the area.
//
// objectNames: "navigationBackground", "panelColumn", "setAddressButton", "aboutButton",
// "settingsButton", "onButton", "offButton", "installButton", "reloadButton" (each styled one
// followed by its "...Gap"), "hiddenLink1".."hiddenLink4", "siteLinkSlot", "siteLink".
class ContentView : public QWidget {
    Q_OBJECT

public:
    using MyButtonStyle = alertpanel::MyButtonStyle;

    // The panel's state; each alert flag is up exactly while its alert is on screen.
    struct State {
        bool showDetail = false;           // the detail view is shown beside the column
        bool showingAlert = false;         // the Enter address alert (Set Address)
        bool displayPopupMessage4 = false; // the version alert (About)
        bool displayPopupMessage3 = false; // the list alert (Settings)
        bool showingFailure = false;       // the alert saying why a change was not made
        toolkit::Failure failure;          // what that alert says
        QString name; // the address the alert edits; also the last operation's result text
    };

    // Whether the panel starts with its detail view shown.
    enum class ShowDetail : bool { No, Yes };

    static constexpr QSize kNavigationSize{700, 400};

    // Every press and command of the panel goes through `runner`.
    ContentView(ShowDetail showDetail, const SystemCheck& check, toolkit::OperationRunner* runner,
                QWidget* parent = nullptr);

    // The panel's buttons, top to bottom.
    static std::span<const toolkit::PanelButton> buttons();

    const State& state() const { return m_state; }
    toolkit::NavigationArea* navigation() const { return m_navigation; }
    toolkit::Link* siteLink() const { return m_siteLink; }
    QWidget* siteLinkSlot() const { return m_siteSlot; }
    QWidget* column() const { return m_column; }

    // Sends the panel's name to the client as its new address.
    void submit();

private:
    toolkit::StyledButton* addCapsule(const QString& text, const QColor& color,
                                      const QString& objectName);
    void addHiddenLink(bool present);
    std::function<void()> action(const toolkit::PanelButton& button);
    void change(zorv::Operation operation);
    void apply();

    toolkit::OperationRunner* m_runner;
    State m_state;
    toolkit::TintedArea* m_background;
    QWidget* m_column;
    toolkit::NavigationArea* m_navigation;
    QWidget* m_siteSlot;
    toolkit::Link* m_siteLink;
    QList<QWidget*> m_links;
    toolkit::FlagAlert* m_addressAlert;
    toolkit::FlagAlert* m_versionAlert;
    toolkit::FlagAlert* m_listAlert;
    toolkit::FlagAlert* m_failureAlert;
};

} // namespace alertpanel
