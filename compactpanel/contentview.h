#pragma once

#include <QWidget>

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
    struct State {
        bool showDetail = false;
        bool displayPopupMessage3 = false;
        bool displayPopupMessage4 = false;
    };

    explicit ContentView(QWidget* parent = nullptr);

    const State& state() const { return m_state; }
    toolkit::NavigationArea* navigation() const { return m_navigation; }
    QWidget* column() const { return m_column; }
    toolkit::FlagAlert* versionAlert() const { return m_versionAlert; }
    toolkit::FlagAlert* listAlert() const { return m_listAlert; }

private:
    QPushButton* addButton(const QString& text, const QColor& background,
                           const QString& objectName);
    void addLink(int number);
    void apply();

    State m_state;
    QWidget* m_column;
    toolkit::NavigationArea* m_navigation;
    toolkit::FlagAlert* m_versionAlert;
    toolkit::FlagAlert* m_listAlert;
};

} // namespace compactpanel
