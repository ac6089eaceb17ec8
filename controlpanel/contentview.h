#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <span>

#include "command/client.h"
#include "controlpanel/mybuttonstyle.h"
#include "toolkit/change.h"
#include "toolkit/operationrunner.h"
#include "toolkit/panelbutton.h"

namespace toolkit {
class FlagAlert;
class Link;
class NavigationArea;
class StyledButton;
} // namespace toolkit

namespace controlpanel {

// What the panel shows; the widgets are only ever set from it (ContentView::apply). Each alert
// flag is up exactly while its alert is on screen.
struct State {
    bool showDetail = false;           // the detail view is shown beside the column
    bool displayPopupMessage3 = false; // the Settings alert (list output)
    bool displayPopupMessage4 = false; // the About alert (version output)
    bool displayPopupMessage5 = false; // the ZORV IP alert (status output)
    bool showingAlert = false;         // the Enter address alert
    bool showingFailure = false;       // the alert saying why a change was not made
    toolkit::Failure failure;          // what that alert says
    QString name;                      // last result text, and the address the alert edits
    QColor installcolor = defaultColor();
    QColor oncolor = defaultColor();
    QColor offcolor = defaultColor();

    static QColor defaultColor();
};

// The control panel: eight buttons over the navigation area, the detail view beside them once
// an Attention alert was confirmed, and the logo linking to the product site.
// objectNames: buttons "installButton", "aboutButton", "reloadButton", "setAddressButton",
// "settingsButton", "zorvIpButton", "onButton", "offButton"; "buttonColumn", "logoLink",
// "logoSlot"; the alerts and the navigation area use the toolkit's names.
class ContentView : public QWidget {
    Q_OBJECT

public:
    using MyButtonStyle = controlpanel::MyButtonStyle;

    // Every press and command of the panel goes through `runner`.
    explicit ContentView(toolkit::OperationRunner* runner, QWidget* parent = nullptr);

    // The panel's buttons, top to bottom.
    static std::span<const toolkit::PanelButton> buttons();

    const State& state() const { return m_state; }
    toolkit::NavigationArea* navigation() const { return m_navigation; }
    toolkit::StyledButton* button(const char* objectName) const;
    toolkit::Link* logo() const { return m_logo; }

    // The Set Address alert's OK: sends the panel's name as the client's address.
    void submit();

    static constexpr int kAreaWidth = 700;
    static constexpr int kAreaHeight = 500;
    static constexpr QPoint kLogoOffset{-80, -440};

private:
    std::function<void()> action(const toolkit::PanelButton& button);
    void change(zorv::Operation operation);
    toolkit::FlagAlert* attention(bool& flag, const char* commandLine);
    void confirmAttention();
    void apply();

    toolkit::OperationRunner* m_runner;
    State m_state;
    toolkit::NavigationArea* m_navigation;
    toolkit::StyledButton* m_installButton = nullptr;
    toolkit::StyledButton* m_onButton = nullptr;
    toolkit::StyledButton* m_offButton = nullptr;
    QWidget* m_column;
    toolkit::Link* m_logo;
    // The alerts that follow the Settings, About, ZORV IP and Enter address flags.
    toolkit::FlagAlert* m_settingsAlert;
    toolkit::FlagAlert* m_aboutAlert;
    toolkit::FlagAlert* m_zorvIpAlert;
    toolkit::FlagAlert* m_addressAlert;
    toolkit::FlagAlert* m_failureAlert;
};

} // namespace controlpanel
