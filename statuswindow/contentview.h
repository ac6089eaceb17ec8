#pragma once

#include <QWidget>

#include "toolkit/operationrunner.h"

namespace toolkit {
class SymbolImage;
class VerbatimText;
class VerbatimView;
} // namespace toolkit

namespace statuswindow {

// The globe above the client's status output, read once when the view is made. A status taller
// or wider than the screen scrolls, from its first line, in a window that stays on the screen.
// objectNames: "globe", "statusArea" (what scrolls), "statusText".
class ContentView : public QWidget {
    Q_OBJECT

public:
    // The status is read on `runner`.
    explicit ContentView(toolkit::OperationRunner* runner = toolkit::OperationRunner::instance(),
                         QWidget* parent = nullptr);

    // Starts the status read for the first view before it is made, so that the command runs
    // while the window is built; that view then takes the output instead of reading again.
    static void readAhead(toolkit::OperationRunner* runner = toolkit::OperationRunner::instance());

    bool hasStatus() const { return m_hasStatus; }
    toolkit::SymbolImage* globe() const { return m_globe; }

Q_SIGNALS:
    void statusShown(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showStatus(const QString& text);
    void fitStatus();

    toolkit::SymbolImage* m_globe;
    toolkit::VerbatimView* m_area;
    toolkit::VerbatimText* m_text;
    QWidget* m_waiting;
    bool m_hasStatus = false;
};

} // namespace statuswindow
