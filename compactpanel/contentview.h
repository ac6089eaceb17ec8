#pragma once

#include <QWidget>

#include <functional>
#include <span>
#include <string>

#include "toolkit/change.h"
#include "toolkit/operationrunner.h"
#include "toolkit/panelbutton.h"

class QPushButton;

namespace toolkit {
class FlagAlert;
class NavigationArea;
} // namespace toolkit

namespace compactpanel {

// The compact alert panel: About and Settings, each with its alert and a link to the detail
// view, then ON and OFF, which keep their result as the program's last output (`name`).
//
// objectNames: "panelColumn", "aboutButton", "navigationLink1", "settingsButton",
// "navigationLink2", "onButton", "offButton".
class ContentView : public QWidget {
    Q_OBJECT

public:
    // The panel's state; each alert flag is up exactly while its alert is on screen. The panel
    // keeps no text: ON and OFF write the program's last output.
    struct State {
        bool showDetail = false;           // the detail view is shown beside the column
        bool displayPopupMessage3 = false; // the list alert (Settings)
        bool displayPopupMessage4 = false; // the version alert (About)
        bool showingFailure = false;       // the alert saying why a change was not made
        toolkit::Failure failure;          // what that alert says
    };

    // Every press and command of the panel goes through `runner`.
    explicit ContentView(toolkit::OperationRunner* runner, QWidget* parent = nullptr);

    // The panel's buttons, top to bottom.
    static std::span<const toolkit::PanelButton> buttons();

    const State& state() const { return m_state; }
    toolkit::NavigationArea* navigation() const { return m_navigation; }
    QWidget* column() const { return m_column; }

private:
    QPushButton* addButton(const QString& text, const QColor& background,
                           const QString& objectName);
    void addLink(int number);
    std::function<void()> action(const toolkit::PanelButton& button);
    void recordResultOf(zorv::Operation operation);
    void apply();

    toolkit::OperationRunner* m_runner;
    State m_state;
    QWidget* m_column;
    toolkit::NavigationArea* m_navigation;
    toolkit::FlagAlert* m_versionAlert;
    toolkit::FlagAlert* m_listAlert;
    toolkit::FlagAlert* m_failureAlert;
};

} // namespace compactpanel
