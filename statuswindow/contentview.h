#pragma once

#include <QWidget>

#include <chrono>
#include <functional>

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
    explicit ContentView(toolkit::OperationRunner* runner, QWidget* parent = nullptr);

    // Hands the status command started ahead (at the top of main) to `runner` for the first
    // view, so that the command runs while the program loads and builds its window; that view
    // then takes the output instead of reading again.
    static void readAhead(toolkit::OperationRunner* runner, zorv::StartedProcess started);
    // `then` once the read ahead has been shown, or after `bound` when it is later than that;
    // at once when there is none.
    static void afterReadAhead(std::chrono::milliseconds bound, std::function<void()> then);

    bool hasStatus() const { return m_hasStatus; }
    toolkit::SymbolImage* globe() const { return m_globe; }

Q_SIGNALS:
    void statusShown(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showStatus(const QString& text);
    void fitStatus();
    void fitWindow();

    toolkit::SymbolImage* m_globe;
    toolkit::VerbatimView* m_area;
    toolkit::VerbatimText* m_text;
    QWidget* m_waiting;
    bool m_hasStatus = false;
    QSize m_frame; // the room left for the window's frame when the status was last fitted
};

} // namespace statuswindow
