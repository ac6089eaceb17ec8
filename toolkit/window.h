#pragma once

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "toolkit/operationrunner.h"

class QAbstractButton;
class QAction;

namespace toolkit {

class BusySpinner;
class WindowGroup;

// A window of a group: its content, the group's commands (Ctrl+N, Ctrl+W, Ctrl+Q, also in a
// context menu on the background), the busy cursor and spinner while the group's runner works,
// and, with a hidden title bar, close and minimise controls of its own and a move by dragging the
// background. Once closed it is the runner's to end (OperationRunner::endWindow).
//
// The spinner sits in the top right corner, or over a content's visible child named
// "busySpinnerSlot", where the content's result will show.
//
// objectNames: "window", "windowClose", "windowMinimise", "busySpinner", "windowMenu".
class Window : public QWidget {
    Q_OBJECT

public:
    QWidget* content() const { return m_content; }
    WindowGroup* group() const { return m_group; }
    BusySpinner* spinner() const { return m_spinner; }
    bool hasHiddenTitleBar() const { return m_hiddenTitleBar; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class WindowGroup;
    Window(WindowGroup* group, OperationRunner* runner, QWidget* content, bool hiddenTitleBar,
           bool contentSize);
    void placeOverlays();

    QPointer<WindowGroup> m_group;
    QPointer<OperationRunner> m_runner;
    QWidget* m_content;
    bool m_hiddenTitleBar;
    BusySpinner* m_spinner;
    QList<QAbstractButton*> m_controls;
    QList<QAction*> m_menuCommands;
    QPoint m_dragFrom;
    bool m_dragArmed = false;
    QTimer m_wholeRepaint;
};

// A window-group scene: every window it opens holds a fresh content from the factory, which is
// given the group's runner for what the content asks.
class WindowGroup : public QObject {
    Q_OBJECT

public:
    using ContentFactory = std::function<QWidget*(OperationRunner*)>;

    WindowGroup(ContentFactory content, OperationRunner* runner, QObject* parent = nullptr);
    ~WindowGroup() override;

    // The window's smallest and largest sizes are those of its content.
    WindowGroup& windowResizabilityContentSize();
    // No title and no title-bar backing; the content fills the window.
    WindowGroup& hiddenTitleBar();
    // The first window is built at once but shows only when `gate` calls the function it is
    // given: when what its first frame should hold has come.
    WindowGroup& showFirstWindowWhen(std::function<void(std::function<void()> show)> gate);

    // Opens a window with a new content (the new-window command does the same).
    Window* openWindow();
    // The open windows: not those closed that still wait for their work to end.
    QList<Window*> windows() const;
    OperationRunner* runner() const { return m_runner; }

Q_SIGNALS:
    void windowOpened(toolkit::Window* window);

private:
    ContentFactory m_factory;
    QPointer<OperationRunner> m_runner;
    bool m_contentSize = false;
    bool m_hiddenTitleBar = false;
    std::function<void(std::function<void()>)> m_firstShow;
    QList<QPointer<Window>> m_windows;
};

// The part of the screen that `widget` is on which windows may take (the panels and docks left
// out).
QRect availableArea(const QWidget* widget);
// Moves a window, frame and all, back inside its screen's available area where it can.
void keepOnScreen(QWidget* window);

} // namespace toolkit
