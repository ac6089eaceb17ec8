#include <QApplication>
#include <QBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include "alertpanel/detailview.h"
#include "command/client.h"
#include "command/shell.h"
#include "compactpanel/contentview.h"
#include "compactpanel/zorvalertapp.h"
#include "standin/testkit/standinworld.h"
#include "tests/support/paneltest.h"
#include "toolkit/alert.h"
#include "toolkit/colors.h"
#include "toolkit/navigationarea.h"
#include "toolkit/operationrunner.h"
#include "toolkit/window.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using compactpanel::ContentView;
namespace colors = toolkit::colors;

namespace {

toolkit::OperationRunner* runner() {
    return toolkit::OperationRunner::instance();
}

// Gives the expected text for a comparison by running the command outside the panel, so no output
// is hard-coded in the tests.
QString output(const char* commandLine) {
    return QString::fromStdString(zorv::runShell(commandLine));
}

// A standard push button on a solid background: the colour fills the button's frame all round,
// and inside it lies the platform's own face, untinted, as a plain button of that size draws it.
QString backgroundFaults(QPushButton* button, const QColor& background) {
    // Works on a rendered picture of the button. Each mismatch adds one entry to the list, and an
    // empty return value means that the button passed.
    const QImage image = button->grab().toImage();
    const int w = image.width(), h = image.height();
    QStringList faults;
    // The four corners and the four edge midpoints. For a 100 by 30 button the midpoints are
    // (50,0), (0,15), (99,15) and (50,29).
    for (const QPoint p :
         {QPoint(0, 0), QPoint(w / 2, 0), QPoint(w - 1, 0), QPoint(0, h / 2), QPoint(w - 1, h / 2),
          QPoint(0, h - 1), QPoint(w / 2, h - 1), QPoint(w - 1, h - 1)}) {
        if (image.pixelColor(p) != background) {
            faults << u"frame at (%1,%2) is %3"_s.arg(p.x()).arg(p.y()).arg(
                image.pixelColor(p).name());
        }
    }
    // Measures the frame's thickness by walking right from the left edge at mid-height until the
    // colour changes. The walk stops at half the width, so a button filled with the background
    // colour still ends the loop.
    int inset = 0;
    while (inset < w / 2 && image.pixelColor(inset, h / 2) == background) {
        ++inset;
    }
    // In the same window, so that it is drawn in the same (active) colours.
    QPushButton plain(button->text(), button->parentWidget());
    // Font and size must match the face inside the frame, or the two pictures would differ for
    // reasons other than a tint. With a 100 by 30 button and an inset of 4, the plain button is 92
    // by 22.
    plain.setFont(button->font());
    plain.resize(w - 2 * inset, h - 2 * inset);
    const QImage face = plain.grab().toImage();
    // Points near the left, top and bottom edges, away from the centre where the label would
    // disturb the colour. In the 92 by 22 example they are (3,11), (88,3) and (46,18).
    for (const QPoint p : {QPoint(3, face.height() / 2), QPoint(face.width() - 4, 3),
                           QPoint(face.width() / 2, face.height() - 4)}) {
        // Shifts from the plain button's coordinates to the framed one's: with an inset of 4,
        // (3,11) is read at (7,15).
        const QColor seen = image.pixelColor(p + QPoint(inset, inset));
        const QColor plainFace = face.pixelColor(p);
        // Within a shade: the style's gradient may fall a little differently, a tint does not.
        if (qAbs(seen.red() - plainFace.red()) > 16 ||
            qAbs(seen.green() - plainFace.green()) > 16 ||
            qAbs(seen.blue() - plainFace.blue()) > 16) {
            faults << u"face at (%1,%2) is %3, a plain button's %4"_s.arg(p.x()).arg(p.y()).arg(
                seen.name(), face.pixelColor(p).name());
        }
    }
    // Covers both ends of the walk: 0 means no frame at the left edge, half the width means that
    // no face was met.
    if (inset == 0 || inset >= w / 2) {
        faults << u"no face inside the frame"_s;
    }
    return faults.join(u"; "_s);
}

// The state of a panel on which nothing is open: neither the detail view nor either of the two
// alerts.
bool allFlagsDown(const ContentView* panel) {
    const ContentView::State& s = panel->state();
    return !s.showDetail && !s.displayPopupMessage3 && !s.displayPopupMessage4;
}

} // namespace

class TestCompactPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the cases, and a failure here keeps all of them from running.
    void initTestCase() { QVERIFY2(standin::inSandbox(), "runs inside the stand-in world"); }
    void init() {
        QVERIFY(paneltest::PanelFixture::startCase());
        m_group = compactpanel::zorvAlertApp::scene(toolkit::OperationRunner::instance());
    }
    // The fixture gets the group while it still exists, so the reset has to come second.
    void cleanup() {
        QVERIFY(paneltest::PanelFixture::endCase(m_group.get()));
        m_group.reset();
    }

    void sixChildrenInTheDefaultWindow() {
        ContentView* panel = open();
        QVERIFY(allFlagsDown(panel));
        // Hidden widgets keep their place in the layout, so the list has six names although the
        // two links are checked as invisible below.
        QStringList order;
        QLayout* column = panel->column()->layout();
        for (int i = 0; i < column->count(); ++i) {
            order << column->itemAt(i)->widget()->objectName();
        }
        QCOMPARE(order, (QStringList{u"aboutButton"_s, u"navigationLink1"_s, u"settingsButton"_s,
                                     u"navigationLink2"_s, u"onButton"_s, u"offButton"_s}));
        QCOMPARE(column->contentsMargins(), QMargins());

        const struct {
            const char* name;
            const char* text;
            QColor background;
        } buttons[] = {{"aboutButton", "About", colors::white()},
                       {"settingsButton", "Settings", colors::white()},
                       {"onButton", "ON", colors::green()},
                       {"offButton", "OFF", colors::red()}};
        for (const auto& b : buttons) {
            auto* button = panel->findChild<QPushButton*>(QLatin1String(b.name));
            QVERIFY(button && button->isVisible());
            QCOMPARE(button->text(), QLatin1String(b.text));
            const QString faults = backgroundFaults(button, b.background);
            QVERIFY2(faults.isEmpty(), qPrintable(faults));
        }
        for (const char* link : {"navigationLink1", "navigationLink2"}) {
            QVERIFY(!panel->findChild<QWidget*>(QLatin1String(link))->isVisible());
        }
        QCOMPARE(panel->navigation()->detailView(), nullptr);

        // The platform's own window: a title bar, resizable.
        toolkit::Window* window = m_group->windows().first();
        QVERIFY(!window->hasHiddenTitleBar());
        QVERIFY(!(window->windowFlags() & Qt::FramelessWindowHint));
        // QWIDGETSIZE_MAX is Qt's default for a widget without an upper limit. A fixed size would
        // lower it and fail here.
        QCOMPARE(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    }

    void onAndOffKeepTheirResultAndShowNothing_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("elevator");
        QTest::newRow("ON") << u"onButton"_s << u"ZORV ON"_s << u"run"_s;
        QTest::newRow("OFF") << u"offButton"_s << u"ZORV OFF"_s << u"run"_s;
        // The person chose it: nothing is recorded.
        QTest::newRow("ON, authentication dismissed")
            << u"onButton"_s << u"earlier output"_s << u"dismiss"_s;
    }
    // Runs once per data row. The click must leave the expected text as the last output, reach the
    // elevator exactly once even when dismissed, and change neither flags nor pixels.
    void onAndOffKeepTheirResultAndShowNothing() {
        QFETCH(QString, button);
        QFETCH(QString, result);
        QFETCH(QString, elevator);
        QVERIFY(standin::setMode("elevator-mode", elevator.toLatin1().constData()));
        // Seeds a known last output, so the dismissed row can tell "left alone" from
        // "overwritten".
        zorv::recordOutput("earlier output");
        ContentView* panel = open();
        auto* b = panel->findChild<QPushButton*>(button);
        // Focus is set before the first picture because the click may move it, and a focus mark
        // would then make the two pictures differ.
        b->setFocus();
        const QImage before = panel->grab().toImage();
        QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(paneltest::waitForIdle(runner(), 60s));
        QCOMPARE(QString::fromStdString(zorv::name()), result);
        QCOMPARE(standin::calls("elevator.log").size(), 1);
        QVERIFY(toolkit::Alert::presented().isEmpty());
        QVERIFY(allFlagsDown(panel));
        QCOMPARE(panel->grab().toImage(), before);
    }

    // Follows one window through About, Settings and ON, each step relying on the state that the
    // previous one left. The detail view opened first must remain the same object to the end.
    void alertOkOpensTheDetailViewAndKeepsIt() {
        ContentView* panel = open();
        // Read before the first click, so the expected texts are fixed by the time the panel runs
        // its own commands.
        const QString version = output(zorv::kVersionCommand);
        const QString list = output(zorv::kListCommand);
        const QString status = output(zorv::kStatusCommand);

        QTest::mouseClick(panel->findChild<QPushButton*>(u"aboutButton"_s), Qt::LeftButton);
        toolkit::Alert* alert = waitForAlert(panel);
        QVERIFY(panel->state().displayPopupMessage4);
        QCOMPARE(alert->title(), u"Attention"_s);
        QCOMPARE(alert->message(), version);
        QCOMPARE(alert->button()->text(), u"OK"_s);
        // The flags are read straight after the click, without waiting: answering the alert has to
        // lower its flag and raise showDetail at once.
        QTest::mouseClick(alert->button(), Qt::LeftButton);
        QVERIFY(!panel->state().displayPopupMessage4);
        QVERIFY(panel->state().showDetail);
        auto* detail = qobject_cast<alertpanel::DetailView*>(panel->navigation()->detailView());
        QVERIFY(detail && detail->isVisible());
        QCOMPARE(detail->field()->text(), version);
        // The placeholder may arrive after the view is shown, so this polls, and only then is it
        // compared with the status output.
        QTRY_VERIFY(detail->hasPlaceholder());
        QCOMPARE(paneltest::placeholderProblem(detail->field(), status), QString());
        // The version shows whole in the window as it is, nobody having resized it: the
        // character at the field's right end lies past the first line.
        QLineEdit* field = detail->field();
        // Keeps the probe point inside the text area. With a frame width of 2 this gives 4, so in
        // a field 200 pixels wide the probe is at x = 195.
        const int frame = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 2;
        const qsizetype firstLine = version.indexOf(QLatin1Char('\n'));
        QTRY_VERIFY2(field->cursorPositionAt(
                         QPoint(field->width() - frame - 1, field->height() / 2)) >= firstLine,
                     qPrintable(u"%1 px for \"%2\""_s.arg(field->width()).arg(version)));

        // Settings then OK: its own output in the alert, and the detail view stays.
        QTest::mouseClick(panel->findChild<QPushButton*>(u"settingsButton"_s), Qt::LeftButton);
        alert = waitForAlert(panel);
        QVERIFY(panel->state().displayPopupMessage3);
        QCOMPARE(alert->message(), list);
        QTest::keyClick(alert, Qt::Key_Return);
        QVERIFY(!panel->state().displayPopupMessage3);
        QVERIFY(panel->state().showDetail);
        // Comparing pointers shows that the view was kept, where an equal but rebuilt one would
        // fail.
        QCOMPARE(panel->navigation()->detailView(), detail);

        // ON while it is shown changes only the last output.
        QTest::mouseClick(panel->findChild<QPushButton*>(u"onButton"_s), Qt::LeftButton);
        QVERIFY(paneltest::waitForIdle(runner(), 60s));
        QCOMPARE(zorv::name(), "ZORV ON");
        QCOMPARE(panel->navigation()->detailView(), detail);
    }

    // Escape closes the alert without opening the detail view, which leaves the panel ready for
    // the same press again.
    void aboutAgainRunsTheCommandAgain() {
        ContentView* panel = open();
        auto* about = panel->findChild<QPushButton*>(u"aboutButton"_s);
        for (int round = 1; round <= 2; ++round) {
            QTest::mouseClick(about, Qt::LeftButton);
            toolkit::Alert* alert = waitForAlert(panel);
            // Counted afresh from the whole log, which grows during the case: 1 after the first
            // round, 2 after the second. A remembered result would leave it at 1.
            int calls = 0;
            for (const standin::Call& call : standin::calls("client.log")) {
                calls += call.argv.value(1) == "-v" ? 1 : 0;
            }
            QCOMPARE(calls, round);
            QTest::keyClick(alert, Qt::Key_Escape);
            QVERIFY(!panel->state().displayPopupMessage4);
            QVERIFY(!panel->state().showDetail);
            QVERIFY(paneltest::waitForIdle(runner(), 60s));
        }
    }

    // Brings the first window to a state with the detail view and an alert both up, then checks
    // that a second window shares none of it and that the first is undisturbed.
    void newWindowStartsWithAllFlagsDown() {
        ContentView* first = open();
        QTest::mouseClick(first->findChild<QPushButton*>(u"aboutButton"_s), Qt::LeftButton);
        QTest::mouseClick(waitForAlert(first)->button(), Qt::LeftButton);
        QTest::mouseClick(first->findChild<QPushButton*>(u"settingsButton"_s), Qt::LeftButton);
        QVERIFY(waitForAlert(first));
        QVERIFY(first->state().showDetail && first->state().displayPopupMessage3);

        // The group's new-window command, while the first window shows its alert.
        auto* second = qobject_cast<ContentView*>(m_group->openWindow()->content());
        QVERIFY(second && second != first);
        QVERIFY(allFlagsDown(second));
        QCOMPARE(second->navigation()->detailView(), nullptr);
        QVERIFY(toolkit::Alert::presented(second).isEmpty());
        QVERIFY(first->state().showDetail && first->state().displayPopupMessage3);
    }

    // Presses in a burst while the program is busy: alerts one after the other, none dropped.
    void oneAlertAtATime_data() {
        // About and Settings presses each count as one alert, ON and OFF presses as one elevator
        // call. The second row has two of each.
        QTest::addColumn<QStringList>("presses");
        QTest::addColumn<int>("alerts");
        QTest::addColumn<int>("elevatorCalls");
        QTest::newRow("About twice")
            << QStringList{u"offButton"_s, u"aboutButton"_s, u"aboutButton"_s} << 2 << 1;
        QTest::newRow("About, Settings, then ON")
            << QStringList{u"offButton"_s, u"aboutButton"_s, u"settingsButton"_s, u"onButton"_s}
            << 2 << 2;
    }
    void oneAlertAtATime() {
        QFETCH(QStringList, presses);
        QFETCH(int, alerts);
        QFETCH(int, elevatorCalls);
        ContentView* panel = open();
        paneltest::pressInABurst(panel, presses);
        for (int i = 0; i < alerts; ++i) {
            // The helper's return value is compared with the alert's title, and with "none" once
            // no further alert is expected.
            QCOMPARE(paneltest::answerTheAlert(panel), u"Attention"_s);
            QCOMPARE(standin::calls("elevator.log").size(), 1); // ON waits for the alerts
        }
        QCOMPARE(paneltest::answerTheAlert(panel), u"none"_s);
        // In the second row the count goes from 1 to 2 only here, after both alerts have been
        // answered.
        QCOMPARE(standin::calls("elevator.log").size(), elevatorCalls);
    }

private:
    ContentView* open() { return paneltest::open<ContentView>(*m_group); }

    toolkit::Alert* waitForAlert(ContentView* panel) { return paneltest::waitForAlert(panel); }

    // Set in init and cleared in cleanup, so no case inherits windows from the one before.
    std::unique_ptr<toolkit::WindowGroup> m_group;
};

// Supplies main with a QApplication, which widgets need. The moc include follows because the
// Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestCompactPanel)
#include "tst_compactpanel.moc"
