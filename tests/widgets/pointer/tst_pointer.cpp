/*
 * Clicks through the window's own hit-testing to check that buttons, link, window controls and
 * background menu each receive what is aimed at them. Positions are worked out in window
 * coordinates from the live widgets. URLs opened by a click land in the catcher, which shows
 * whether the link was hit. Its list is emptied before each case and the windows are closed after
 * it, so cases do not see each other's clicks.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "standin/testkit/standinworld.h"
#include "tests/support/programwindows.h"
#include "tests/support/urlcatcher.h"
#include "toolkit/link.h"

using namespace Qt::StringLiterals;

namespace {

// The buttons a person sees: visible, not a link, in the window.
QList<QAbstractButton*> visibleButtons(QWidget* window) {
    // Searches the whole window, so its own close and minimise controls count too. Unnamed buttons
    // are left out because the click test finds each button again by name.
    QList<QAbstractButton*> found;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (b->isVisible() && !qobject_cast<toolkit::Link*>(b) && !b->objectName().isEmpty()) {
            found << b;
        }
    }
    return found;
}

// Clicks go to the window, so a widget's centre has to be expressed in the window's coordinates.
QPoint centreIn(QWidget* window, const QWidget* w) {
    return w->mapTo(window, w->rect().center());
}

QRect placeIn(QWidget* window, const QWidget* w) {
    return {w->mapTo(window, QPoint(0, 0)), w->size()};
}

// The panels with a hidden title bar that draw over their own background.
void panelsOnTheirOwnBackground() {
    QTest::addColumn<QString>("program");
    QTest::newRow("control panel") << u"ZORVApp"_s;
    QTest::newRow("alert panel") << u"zorvAlert"_s;
}

// A click delivered through the window, so the window's hit-testing picks the receiver.
void clickAt(QWidget* window, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    // windowHandle() is null until the native window exists, so callers wait for exposure first.
    QTest::mouseClick(window->windowHandle(), button, {}, at);
}

} // namespace

class TestPointer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(standin::inSandbox(), "runs inside the stand-in world");
        // Installed once for the whole run; only the list of caught URLs is cleared between cases.
        m_catcher.install({"http", "https"});
    }
    void init() {
        QVERIFY(standin::reset());
        m_catcher.urls.clear();
    }
    void cleanup() { QVERIFY(m_windows.closeAll()); }

    void everyButtonTakesAClickAtItsCentre_data() {
        QTest::addColumn<QString>("program");
        // The status window has no buttons.
        for (const QString& program : {u"ZORVApp"_s, u"zorvAlert"_s, u"zorvAlert-compact"_s}) {
            QTest::newRow(qPrintable(program)) << program;
        }
    }
    // A button connected to its click directly would act ahead of the presses that wait.
    void everyButtonPressesThroughTheRunner() {
        QFETCH(QString, program);
        toolkit::Window* window = m_windows.open(program);
        // Without any buttons the list of offenders below would be empty as well, and the check
        // would prove nothing.
        QVERIFY(!window->content()->findChildren<QAbstractButton*>().isEmpty());
        QCOMPARE(paneltest::pressesBypassingTheRunner(window->content()), QStringList());
    }
    void everyButtonPressesThroughTheRunner_data() { everyButtonTakesAClickAtItsCentre_data(); }

    void everyButtonTakesAClickAtItsCentre() {
        QFETCH(QString, program);
        toolkit::Window* first = m_windows.open(program);
        QVERIFY(QTest::qWaitForWindowExposed(first));
        // Names are kept instead of pointers because this first window is closed before the
        // presses begin.
        QStringList names;
        for (QAbstractButton* b : visibleButtons(first)) {
            names << b->objectName();
        }
        first->close();
        QVERIFY(!names.isEmpty());
        // A fresh window for each button: a press may open an alert over its window.
        for (const QString& name : std::as_const(names)) {
            toolkit::Window* window = m_windows.open(program);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            auto* button = window->findChild<QAbstractButton*>(name);
            // The spy has to be listening before the click, or the signal would be missed.
            QSignalSpy clicked(button, &QAbstractButton::clicked);
            clickAt(window, centreIn(window, button));
            // Exactly one: none means something else lay on top, and two would mean the press was
            // handled twice.
            QVERIFY2(clicked.count() == 1, qPrintable(name));
            // A caught URL would show that the link had taken a click meant for the button.
            QVERIFY2(m_catcher.urls.isEmpty(), qPrintable(name));
            QVERIFY(m_windows.closeAll());
        }
    }

    // Where nothing but the background lies under the link, the link takes the click.
    void linkAnswersWhereNoButtonLiesUnder_data() { panelsOnTheirOwnBackground(); }
    void linkAnswersWhereNoButtonLiesUnder() {
        QFETCH(QString, program);
        toolkit::Window* window = m_windows.open(program);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* link = window->findChild<toolkit::Link*>();
        QVERIFY(link && link->isVisible());
        const QRect drawn = placeIn(window, link);
        QList<QRect> buttons;
        for (QAbstractButton* b : visibleButtons(window)) {
            buttons << placeIn(window, b);
        }
        // The negative x marks "nothing found yet" and also ends the search loop once a point is
        // set.
        QPoint free(-1, -1);
        // Walks down the link's middle column, keeping off its edges. A link with top 100 and
        // height 20 has bottom 119, so y runs from 102 to 117.
        for (int y = drawn.top() + 2; y < drawn.bottom() - 1 && free.x() < 0; ++y) {
            const QPoint at(drawn.center().x(), y);
            if (std::none_of(buttons.cbegin(), buttons.cend(),
                             [&](const QRect& r) { return r.contains(at); })) {
                free = at;
            }
        }
        QVERIFY2(free.x() >= 0, "some of the link lies over no button");
        clickAt(window, free);
        // One URL, equal to the link's own, shows both that the click arrived and that it opened
        // the address only once.
        QCOMPARE(m_catcher.urls.size(), 1);
        QCOMPARE(m_catcher.urls.first(), link->url());
    }

    // The window's own close and minimise controls cover no button of its content.
    void windowControlsCoverNoButton_data() { panelsOnTheirOwnBackground(); }
    void windowControlsCoverNoButton() {
        QFETCH(QString, program);
        toolkit::Window* window = m_windows.open(program);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(window->hasHiddenTitleBar());
        for (const char* name : {"windowClose", "windowMinimise"}) {
            auto* control = window->findChild<QToolButton*>(QLatin1String(name));
            QVERIFY(control && control->isVisible());
            QVERIFY(!control->icon().isNull());
            const QRect place = placeIn(window, control);
            QVERIFY(window->rect().contains(place));
            // Searches the content only; a search of the whole window would compare each control
            // with itself.
            for (QAbstractButton* b : window->content()->findChildren<QAbstractButton*>()) {
                if (b->isVisible()) {
                    QVERIFY2(!placeIn(window, b).intersects(place),
                             qPrintable(u"%1 over %2"_s.arg(QLatin1String(name), b->objectName())));
                }
            }
        }
    }

    // A right click on the background offers the window commands with their shortcuts; New
    // Window from the menu opens a window.
    void backgroundMenuOffersTheWindowCommands_data() {
        QTest::addColumn<QString>("program");
        for (const QString& program :
             {u"ZORVApp"_s, u"zorvAlert"_s, u"zorvAlert-compact"_s, u"zorvinfo"_s}) {
            QTest::newRow(qPrintable(program)) << program;
        }
    }
    void backgroundMenuOffersTheWindowCommands() {
        QFETCH(QString, program);
        toolkit::Window* window = m_windows.open(program);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The point is looked up in the live window, so the test does not depend on a fixed
        // layout.
        const QPoint at = backgroundPoint(window);
        QVERIFY2(at.x() >= 0, "the window shows some background");
        clickAt(window, at, Qt::RightButton);
        QMenu* menu = nullptr;
        // The menu may not exist until the click is handled, so the lookup is repeated inside the
        // retried condition.
        QTRY_VERIFY((menu = window->findChild<QMenu*>(u"windowMenu"_s)) && menu->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QStringList offered;
        for (QAction* action : menu->actions()) {
            // toString() gives the portable form, such as Ctrl+N, whatever the desktop's own
            // notation is.
            offered << action->text() + u' ' + action->shortcut().toString();
        }
        QCOMPARE(offered,
                 (QStringList{u"New Window Ctrl+N"_s, u"Close Window Ctrl+W"_s, u"Quit Ctrl+Q"_s}));
        const qsizetype before = openWindows();
        // The comparison above has established that the first action is New Window.
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {},
                          menu->actionGeometry(menu->actions().first()).center());
        QTRY_COMPARE(openWindows(), before + 1);
    }

private:
    static qsizetype openWindows() {
        const QWidgetList all = QApplication::topLevelWidgets();
        // Counts visible windows only, so one that is closed but not yet deleted does not distort
        // the difference. The menu is a top-level widget too and is ruled out by the cast.
        return std::count_if(all.cbegin(), all.cend(), [](QWidget* w) {
            return qobject_cast<toolkit::Window*>(w) && w->isVisible();
        });
    }

    // A point of the window where only its background lies: no control, no text.
    static QPoint backgroundPoint(QWidget* window) {
        // Tries a grid of points 10 pixels apart, row by row from (10, 10), and returns the first
        // that fits.
        for (int y = 10; y < window->height(); y += 10) {
            for (int x = 10; x < window->width(); x += 10) {
                QWidget* under = window->childAt(x, y);
                const QByteArray type = under ? under->metaObject()->className() : "";
                // No child means the window itself lies there. The class name is compared exactly,
                // so a subclass of QWidget such as a label does not pass as background.
                if (!under || type == "QWidget" || type == "toolkit::TintedArea" ||
                    type == "toolkit::NavigationArea") {
                    return {x, y};
                }
            }
        }
        return {-1, -1};
    }

    ProgramWindows m_windows;
    UrlCatcher m_catcher;
};

QTEST_MAIN(TestPointer)
#include "tst_pointer.moc"
