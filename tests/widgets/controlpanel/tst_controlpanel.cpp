#include "tests/support/paneltest.h"
#include "toolkit/verbatimtext.h"
#include "toolkit/verbatimview.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTest>
#include <QTimer>

#include "command/client.h"
#include "command/shell.h"
#include "controlpanel/contentview.h"
#include "controlpanel/detailview.h"
#include "controlpanel/zorvalertapp.h"
#include "standin/testkit/standinworld.h"
#include "toolkit/alert.h"
#include "toolkit/colors.h"
#include "toolkit/link.h"
#include "toolkit/navigationarea.h"
#include "toolkit/operationrunner.h"
#include "toolkit/styledbutton.h"
#include "toolkit/window.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using controlpanel::ContentView;
using controlpanel::MyButtonStyle;
namespace colors = toolkit::colors;

namespace {

// Gives an invalid colour when the button has some other style, so a comparison with a real colour
// fails instead of crashing. The name must belong to an existing button, because the result of the
// lookup is dereferenced unchecked.
QColor faceColor(const ContentView* view, const char* button) {
    const auto* style = dynamic_cast<const MyButtonStyle*>(view->button(button)->buttonStyle());
    return style ? style->fields().color : QColor();
}

// Pixels that differ between two shots where the image covers the area entirely.
int changedInk(const QImage& before, const QImage& after, const QString& svg) {
    // The SVG is drawn alone on a transparent image of the same size and serves as a mask. Both
    // shots must have equal size and format, since pixels are compared by position and by raw
    // value.
    QImage ink(before.size(), QImage::Format_ARGB32_Premultiplied);
    ink.fill(Qt::transparent);
    QPainter p(&ink);
    QSvgRenderer(svg).render(&p, QRectF(ink.rect()));
    p.end();
    int changed = 0;
    for (int y = 0; y < ink.height(); ++y) {
        for (int x = 0; x < ink.width(); ++x) {
            // A pixel counts when its mask alpha is 255 and the shots disagree there. Partly
            // transparent edge pixels are left out because whatever lies behind the image
            // legitimately shows through them.
            changed += qAlpha(ink.pixel(x, y)) == 255 && before.pixel(x, y) != after.pixel(x, y);
        }
    }
    return changed;
}

// Scrolls a view to its end: true when its last line then lies within the rows it shows.
bool scrollsToItsLastLine(toolkit::VerbatimView* view) {
    // The maximum is read from the bar at the time of the call, so the view must already be laid
    // out for its text.
    QScrollBar* bar = view->verticalBar();
    bar->setValue(bar->maximum());
    const toolkit::VerbatimText* text = view->text();
    const QString& all = text->text();
    // Finds the last character that is not the closing newline: "ab\n" has size 3 and gives index
    // 1, the b, and "ab" has size 2 and also gives index 1. The text must hold at least one such
    // character.
    const QRect last = text->characterRect(int(all.size()) - (all.endsWith(u'\n') ? 2 : 1));
    const QPoint top = text->mapTo(view->viewport(), last.topLeft());
    // The whole height of the character has to fit, so a last line cut off at the bottom edge
    // fails. The horizontal position is not looked at, because a wide line may end outside the
    // viewport.
    return !last.isNull() && top.y() >= 0 && top.y() + last.height() <= view->viewport()->height();
}

} // namespace

// Qt Test calls init and cleanup around each test function and each of its data rows, and a slot
// whose name ends in _data supplies the rows for its namesake.
class TestControlPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The sandbox check comes first because the cases rename the client, write below /opt/local
    // and run operations as root. When it fails, no case is run.
    void initTestCase() {
        QVERIFY2(standin::inSandbox(), "runs inside the stand-in world");
        m_group = controlpanel::zorvAlertApp::scene(toolkit::OperationRunner::instance());
    }
    // Opens the window the case works on after the fixture has started the case. Waiting for
    // exposure matters because later steps send mouse events to the window and grab its pixels.
    void init() {
        QVERIFY(paneltest::PanelFixture::startCase());
        m_window = m_group->openWindow();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_view = qobject_cast<ContentView*>(m_window->content());
        QVERIFY(m_view);
    }
    // Runs after a failed case too, so a case that returns early from a check still reaches the
    // fixture's ending. The group is lent here and stays owned by m_group.
    void cleanup() { QVERIFY(paneltest::PanelFixture::endCase(m_group.get())); }

    void buttonsInOrderAndColoursFollowPresses();
    void dismissedAuthenticationChangesNothing();
    void reloadStoresResultAndChangesNoColour();
    void aboutRunsTheCommandEachTime();
    void clientMissingShowsShellMessageThenDetailStays();
    void largeOutputIsShownWhole_data();
    void largeOutputIsShownWhole();
    void detailShowsEveryLineAndOnlyTheBarsItNeeds_data();
    void detailShowsEveryLineAndOnlyTheBarsItNeeds();
    void setAddressAlertFollowsName();
    void typedAddressReachesClientUnchanged();
    void newWindowStartsFresh();
    void windowIsFixedToContentSize();
    void pressAnimationScalesAndReturns();
    void heldFaceGrowsOutsideItsPlace();
    void logoIsSharpAtAnyScale_data();
    void logoIsSharpAtAnyScale();
    void installRequestsThisBuildsArchive();
    void oneAlertAtATime_data();
    void oneAlertAtATime();
    void anotherWindowsAlertHoldsNothingUp();
    void closingLosesNothing_data();
    void closingLosesNothing();

private:
    // Sends press and release at once and returns while the operation may still be running. Follow
    // it with waitForIdle before checking results.
    void press(const char* button) { QTest::mouseClick(m_view->button(button), Qt::LeftButton); }

    // Lives for the whole run, so windows of successive cases come from the same group.
    std::unique_ptr<toolkit::WindowGroup> m_group;
    // Not owned here. This pointer and m_view are set anew by init and must not be used once the
    // window is gone, which closingLosesNothing brings about within its case.
    toolkit::Window* m_window = nullptr;
    ContentView* m_view = nullptr;
};

void TestControlPanel::buttonsInOrderAndColoursFollowPresses() {
    // Eight visible buttons, top to bottom, in this order.
    int lastY = -1;
    // Starting from -1 lets the first button sit at y 0, and the strict comparison rejects two
    // buttons at the same height.
    for (const toolkit::PanelButton& button : ContentView::buttons()) {
        const char* name = button.objectName;
        const char* label = button.label;
        toolkit::StyledButton* b = m_view->button(name);
        QVERIFY2(b && b->isVisible(), name);
        QCOMPARE(b->text(), QLatin1String(label));
        QVERIFY(b->y() > lastY);
        lastY = b->y();
        QCOMPARE(faceColor(m_view, name), colors::gray());
    }
    // Holds one press and what must be true after it: the faces of the three buttons that change
    // colour, and the panel's name.
    struct Step {
        const char* press;
        QColor install, on, off;
        const char* result;
    };
    // The steps build on each other in one window. Install stays cyan through the later presses, a
    // second ON leaves the colours as they were, and OFF turns its own face red while returning ON
    // to gray. Reordering the rows changes what each must expect.
    const Step steps[] = {
        {"installButton", colors::cyan(), colors::gray(), colors::gray(), "ZORV Installed"},
        {"onButton", colors::cyan(), colors::green(), colors::gray(), "ZORV ON"},
        {"onButton", colors::cyan(), colors::green(), colors::gray(), "ZORV ON"},
        {"offButton", colors::cyan(), colors::gray(), colors::red(), "ZORV OFF"},
    };
    for (const Step& s : steps) {
        press(s.press);
        QVERIFY(paneltest::waitForIdle(toolkit::OperationRunner::instance()));
        QCOMPARE(faceColor(m_view, "installButton"), s.install);
        QCOMPARE(faceColor(m_view, "onButton"), s.on);
        QCOMPARE(faceColor(m_view, "offButton"), s.off);
        QCOMPARE(m_view->state().name, QString::fromLatin1(s.result));
        // These five buttons keep their resting colour whatever the other three do, so they are
        // checked again after each step.
        for (const char* other : {"aboutButton", "reloadButton", "setAddressButton",
                                  "settingsButton", "zorvIpButton"}) {
            QCOMPARE(faceColor(m_view, other), colors::gray());
        }
    }
    // The control panel's on and off results are also the last output.
    QCOMPARE(zorv::name(), std::string("ZORV OFF"));
    QVERIFY(toolkit::Alert::presented().isEmpty());
}

void TestControlPanel::dismissedAuthenticationChangesNothing() {
    // Has to be set before the press, so that the authentication this press asks for is the one
    // that gets dismissed.
    QVERIFY(standin::setMode("elevator-mode", "dismiss"));
    // Puts a known text in place, so the later check can tell output left alone from output
    // cleared or overwritten.
    zorv::recordOutput("earlier output");
    press("onButton");
    QVERIFY(paneltest::waitForIdle(toolkit::OperationRunner::instance()));
    QCOMPARE(faceColor(m_view, "onButton"), colors::gray());
    QCOMPARE(faceColor(m_view, "offButton"), colors::gray());
    QCOMPARE(m_view->state().name, QString());
    QCOMPARE(zorv::name(), std::string("earlier output"));
    QVERIFY(toolkit::Alert::presented().isEmpty());
    // Nothing ran as root: the client was not called and no marker exists.
    QVERIFY(paneltest::clientCalls({"on"}).isEmpty());
    QVERIFY(!QFile::exists(u"/tmp/hello"_s));
    QVERIFY(standin::edgePids().isEmpty());
}

void TestControlPanel::reloadStoresResultAndChangesNoColour() {
    // Reload reports its result in the panel's state alone. The shared output keeps this text,
    // unlike with ON and OFF, whose results land in both places.
    zorv::name() = "earlier output";
    press("reloadButton");
    QVERIFY(paneltest::waitForIdle(toolkit::OperationRunner::instance()));
    QCOMPARE(m_view->state().name, u"ZORV ON"_s);
    QCOMPARE(zorv::name(), std::string("earlier output"));
    for (const toolkit::PanelButton& b : ContentView::buttons()) {
        QCOMPARE(faceColor(m_view, b.objectName), colors::gray());
    }
    // The newest log entry is the one examined. Its first argument is the program's path, compared
    // by its ending, the rest must be exactly "reload", and uid 0 shows that it ran as root.
    const QList<standin::Call> reloads = standin::calls("client.log");
    QVERIFY(!reloads.isEmpty());
    QVERIFY(reloads.last().argv.first().endsWith("zorv_macos_inst"));
    QCOMPARE(reloads.last().argv.mid(1), QList<QByteArray>{"reload"});
    QCOMPARE(reloads.last().uid, 0);
}

void TestControlPanel::aboutRunsTheCommandEachTime() {
    const QString versionFile = u"/opt/local/zorv/share/dist-arch"_s;
    QVERIFY(QDir().mkpath(u"/opt/local/zorv/share"_s));
    // The version file changes between two otherwise equal presses. An answer kept from the first
    // press would still say "first" in the second round and fail the comparison.
    for (const QByteArray& arch : {QByteArray("first"), QByteArray("second")}) {
        QFile f(versionFile);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(arch + '\n');
        // Closing flushes the text to disk, which must happen before the press makes the client
        // print it.
        f.close();
        press("aboutButton");
        QVERIFY(paneltest::waitForIdle(toolkit::OperationRunner::instance()));
        toolkit::Alert* alert = paneltest::onlyAlert(m_window);
        QVERIFY(alert);
        QCOMPARE(alert->title(), u"Attention"_s);
        const QString expected = u"zorv 3.2.1 (stand-in, "_s + QString::fromLatin1(arch) + u")\n"_s;
        QCOMPARE(alert->message(), expected);
        QCOMPARE(QString::fromStdString(zorv::name()), expected);
        QVERIFY(m_view->state().displayPopupMessage4);
        // Escape puts the flag down without opening the detail view. Clicking the alert's button
        // is the way that opens it.
        QTest::keyClick(alert, Qt::Key_Escape);
        QVERIFY(!m_view->state().displayPopupMessage4);
        QVERIFY(!m_view->state().showDetail);
    }
    // One client call per round shows that the second alert came from a new run.
    QCOMPARE(paneltest::clientCalls({"-v"}).size(), 2);
}

void TestControlPanel::clientMissingShowsShellMessageThenDetailStays() {
    // Moved away before the press so that the shell finds nothing to run. The message then becomes
    // the operation's output and is shown like any other output.
    QVERIFY(QFile::rename(u"/opt/local/zorv/bin/zorv"_s, u"/opt/local/zorv/bin/zorv.away"_s));
    press("zorvIpButton");
    QVERIFY(paneltest::waitForIdle(toolkit::OperationRunner::instance()));
    toolkit::Alert* alert = paneltest::onlyAlert(m_window);
    QVERIFY(alert);
    QVERIFY2(alert->message().contains(u"no such file or directory: /opt/local/zorv/bin/zorv"_s),
             qPrintable(alert->message()));
    QCOMPARE(m_view->navigation()->detailView(), nullptr);
    // Answering by the button lowers the alert's flag and raises showDetail; until then there is
    // no detail view.
    QTest::mouseClick(alert->button(), Qt::LeftButton);
    QVERIFY(m_view->state().showDetail);
    QVERIFY(!m_view->state().displayPopupMessage5);
    auto* detail = qobject_cast<controlpanel::DetailView*>(m_view->navigation()->detailView());
    QVERIFY(detail);
    // Compared before the next press, because a later operation may replace the shared output
    // while the detail view stays up.
    QCOMPARE(detail->text(), QString::fromStdString(zorv::name()));
    QVERIFY(detail->textView()->text()->isSelectable());
    QTRY_VERIFY(detail->face()->isVisible());
    // Drawn 50 to the left of its place; the place itself stays in the detail column.
    const QPoint slot = detail->mapTo(m_view, QPoint(0, 0));
    // The face is a child of the content view and not of the detail view, so it can be drawn
    // outside its column. Its x is therefore in the same coordinates as slot.
    QCOMPARE(detail->face()->parentWidget(), m_view);
    // Subtracts the centred position from the real one. With the slot at 300, a detail width of
    // 400 and a face width of 200, centred would be 400, so the face must be at 350.
    QCOMPARE(detail->face()->x() - (slot.x() + (detail->width() - detail->face()->width()) / 2),
             -50);
    // Later operations leave it presented.
    press("onButton");
    QVERIFY(paneltest::waitForIdle(toolkit::OperationRunner::instance()));
    QVERIFY(m_view->state().showDetail);
    QVERIFY(m_view->navigation()->detailView());
    QVERIFY(QFile::rename(u"/opt/local/zorv/bin/zorv.away"_s, u"/opt/local/zorv/bin/zorv"_s));
}

void TestControlPanel::largeOutputIsShownWhole_data() {
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<QString>("lastLine");
    qsizetype lines = 0;
    for (int i = 0; i < 1000000; ++i) {
        lines += qsizetype(QByteArray::number(i).size()) + 6;
    }
    // The last line is 1023 characters, and its newline brings it to 1024 bytes.
    QTest::newRow("100 MiB") << QByteArray("huge") << qsizetype(100) * 1024 * 1024
                             << QString(1023, QLatin1Char('x'));
    QTest::newRow("a million lines") << QByteArray("lines") << lines << u"line 999999"_s;
}

void TestControlPanel::largeOutputIsShownWhole() {
    QFETCH(QByteArray, mode);
    QFETCH(qsizetype, size);
    QFETCH(QString, lastLine);
    QVERIFY(standin::setMode("client-mode", mode.constData()));
    // The logo's rectangle is taken in window coordinates and shot before any output exists, to
    // serve as the reference for the comparison at the end.
    const QRect logo(m_view->logo()->mapTo(m_window, QPoint(0, 0)), m_view->logo()->size());
    // Both shots are converted to RGB32 so that they share one format and alpha plays no part in
    // the comparison.
    const QImage logoAlone = m_window->grab(logo).toImage().convertToFormat(QImage::Format_RGB32);
    // The window keeps handling events while the output is read and shown.
    int ticks = 0;
    QTimer probe;
    connect(&probe, &QTimer::timeout, this, [&] { ++ticks; });
    // Ticks can arrive only when the event loop runs, so even one of them after the press shows
    // that reading the output did not block it throughout.
    probe.start(10);
    press("zorvIpButton");
    // Still busy right after the click, which shows that the press did not wait for the output.
    QVERIFY(toolkit::OperationRunner::instance()->isBusy());
    QVERIFY(paneltest::waitForIdle(toolkit::OperationRunner::instance()));
    QVERIFY(ticks > 0);
    toolkit::Alert* alert = paneltest::onlyAlert(m_window);
    QVERIFY(alert);
    // Sizes are compared instead of contents, with the expected text never built. One character
    // per byte is what makes the byte count usable here.
    QCOMPARE(alert->message().size(), size);
    // The alert reaches its last line as the detail view does.
    QVERIFY(scrollsToItsLastLine(alert->messageArea()));
    QTest::mouseClick(alert->button(), Qt::LeftButton);
    auto* detail = qobject_cast<controlpanel::DetailView*>(m_view->navigation()->detailView());
    QVERIFY(detail);
    QCOMPARE(detail->text().size(), size);
    toolkit::VerbatimText* text = detail->textView()->text();
    QTRY_VERIFY(detail->textView()->isVisible());
    // Every line is reachable: the last one scrolls into view.
    detail->textView()->verticalBar()->setValue(detail->textView()->verticalBar()->maximum());
    // A top line above 0 proves that the view really scrolled, so the check for the end below
    // cannot pass just because everything fitted.
    QVERIFY(text->topLine() > 0);
    // The output ends in a newline, so the section at -1 is empty and the last real line is at -2.
    // For "a\nb\n" the sections are a, b and an empty one, and -2 picks b.
    QCOMPARE(text->text().section(QLatin1Char('\n'), -2, -2), lastLine);
    // The first visible line plus a page must reach the end: with 100 lines and a page of 30, the
    // top line has to be at least 70.
    QVERIFY(text->topLine() + detail->textView()->verticalBar()->pageStep() >= text->lineCount());
    // However large the detail view is, the logo is drawn over it.
    const QImage now = m_window->grab(logo).toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(changedInk(logoAlone, now, u":/controlpanel/zorvlogo2.svg"_s), 0);
}

// The rows cover the four combinations of wide and tall, since one bar takes room from the text
// area and can affect whether the other is needed.
void TestControlPanel::detailShowsEveryLineAndOnlyTheBarsItNeeds_data() {
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<bool>("clientMissing");
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<bool>("wide"); // a line wider than the column
    QTest::addColumn<bool>("tall"); // more lines than the column holds
    QTest::newRow("one line") << QByteArray("normal") << false << QByteArray("aboutButton") << false
                              << false;
    QTest::newRow("a few lines") << QByteArray("normal") << false << QByteArray("zorvIpButton")
                                 << false << false;
    QTest::newRow("a one-line error")
        << QByteArray("normal") << true << QByteArray("zorvIpButton") << true << false;
    QTest::newRow("one wide line of a few")
        << QByteArray("wide") << false << QByteArray("zorvIpButton") << true << false;
    QTest::newRow("a million short lines")
        << QByteArray("lines") << false << QByteArray("zorvIpButton") << false << true;
    QTest::newRow("100 MiB of wide lines")
        << QByteArray("huge") << false << QByteArray("zorvIpButton") << true << true;
}

void TestControlPanel::detailShowsEveryLineAndOnlyTheBarsItNeeds() {
    QFETCH(QByteArray, mode);
    QFETCH(bool, clientMissing);
    QFETCH(QByteArray, button);
    QFETCH(bool, wide);
    QFETCH(bool, tall);
    QVERIFY(standin::setMode("client-mode", mode.constData()));
    const QString client = u"/opt/local/zorv/bin/zorv"_s;
    if (clientMissing) {
        // Must come before the press. The client is put back once the alert is answered, when its
        // output has already been read.
        QVERIFY(QFile::rename(client, client + u".away"_s));
    }
    press(button.constData());
    QVERIFY(paneltest::waitForIdle(toolkit::OperationRunner::instance()));
    toolkit::Alert* alert = paneltest::onlyAlert(m_window);
    QVERIFY(alert);
    // The alert shows the output as printed too: a row for each line, however wide.
    const int alertRows = alert->messageText()->lineCount();
    QTest::mouseClick(alert->button(), Qt::LeftButton);
    if (clientMissing) {
        QVERIFY(QFile::rename(client + u".away"_s, client));
    }
    auto* detail = qobject_cast<controlpanel::DetailView*>(m_view->navigation()->detailView());
    QVERIFY(detail);
    toolkit::VerbatimView* view = detail->textView();
    QTRY_VERIFY(view->isVisible());
    // Lets pending layout and resize events take effect, so that the geometry read below is the
    // settled one.
    QCoreApplication::processEvents();

    // The geometry is taken in the coordinates of the viewport's parent, as the bars' geometry is,
    // so the rectangles can be tested for overlap.
    const QRect port(view->viewport()->geometry());
    const int lines = view->text()->lineCount();
    const int lineHeight = view->text()->lineHeight();
    const QSize content = view->text()->sizeHint();
    QCOMPARE(alertRows, lines);
    // At least one line must stay visible even when a horizontal bar takes part of the height.
    QVERIFY2(port.height() >= lineHeight, qPrintable(u"text area %1 px high"_s.arg(port.height())));
    // Confirms that the row's output really is wide or tall in this layout, so the bar checks
    // below rest on measured sizes and not on the table alone.
    QCOMPARE(content.width() > port.width(), wide);
    // Widened to 64 bits before multiplying, so a huge line count cannot overflow an int.
    QCOMPARE(qint64(lines) * lineHeight > port.height(), tall);
    // A bar is there exactly when its direction needs one, and covers none of the text.
    QCOMPARE(view->horizontalBar()->isVisible(), wide);
    QCOMPARE(view->verticalBar()->isVisible(), tall);
    for (QScrollBar* bar : {view->horizontalBar(), view->verticalBar()}) {
        if (bar->isVisible()) {
            QVERIFY(!bar->geometry().intersects(port));
            QVERIFY(view->rect().contains(bar->geometry()));
        }
    }
    // The face took the room it needed as far as the column has it.
    const QSize room = detail->size();
    if (!tall) {
        // Every line, and no blank room below them.
        QCOMPARE(port.height(), qint64(lines) * lineHeight);
    } else {
        QCOMPARE(detail->face()->height(), room.height());
    }
    if (wide) {
        QCOMPARE(detail->face()->width(), room.width());
    }
}

void TestControlPanel::setAddressAlertFollowsName() {
    for (const char* before : {"", "onButton"}) {
        // An entry without characters means that no button is pressed beforehand. The other entry
        // first gives the panel a name, which the alert must then pick up.
        if (*before) {
            press(before);
            QVERIFY(paneltest::waitForIdle(toolkit::OperationRunner::instance()));
        }
        press("setAddressButton");
        QVERIFY(paneltest::waitForIdle(toolkit::OperationRunner::instance()));
        // The cast gives null both when no alert was found and when it is of another kind, so the
        // next check covers both.
        auto* alert = qobject_cast<toolkit::TextFieldAlert*>(paneltest::onlyAlert(m_window));
        QVERIFY(alert);
        QVERIFY(m_view->state().showingAlert);
        QCOMPARE(alert->title(), u"Enter address"_s);
        QCOMPARE(alert->field()->placeholderText(), u"Enter address"_s);
        const QString expected = *before ? u"ZORV ON"_s : QString();
        QCOMPARE(alert->field()->text(), expected);
        // The alert opens with the panel's current name in the field and in the message alike.
        QCOMPARE(alert->message(), expected);
        QTest::keyClick(alert, Qt::Key_Escape);
        QVERIFY(!m_view->state().showingAlert);
    }
}

void TestControlPanel::typedAddressReachesClientUnchanged() {
    press("setAddressButton");
    QVERIFY(paneltest::waitForIdle(toolkit::OperationRunner::instance()));
    auto* alert = qobject_cast<toolkit::TextFieldAlert*>(paneltest::onlyAlert(m_window));
    QVERIFY(alert);
    // Holds a semicolon, a substitution and quotes, which a shell would act on. Parsed by one, the
    // part after the semicolon would create /tmp/pwned, which is checked for at the end.
    const QString typed = u"10.0.0.7; touch /tmp/pwned $(id) 'x'"_s;
    // Selects what the field already holds, so that typing replaces it instead of adding to it.
    alert->field()->selectAll();
    QTest::keyClicks(alert->field(), typed);
    // Message and panel name follow the field while it is edited, before anything is submitted.
    QCOMPARE(alert->message(), typed);
    QCOMPARE(m_view->state().name, typed);
    QTest::mouseClick(alert->button(), Qt::LeftButton);
    QVERIFY(paneltest::waitForIdle(toolkit::OperationRunner::instance()));
    QVERIFY(!m_view->state().showingAlert);
    QCOMPARE(m_view->state().name, typed); // submit changes nothing in the panel
    // Expects a single call in which the whole text, spaces included, is one argument.
    QCOMPARE(paneltest::clientCalls({"-ga"}),
             (QList<QList<QByteArray>>{{paneltest::kClient, "-ga", typed.toUtf8()}}));
    QVERIFY(!QFile::exists(u"/tmp/pwned"_s));
    QCOMPARE(standin::readFile(u"/opt/local/etc/zorv/address"_s), typed.toUtf8());
}

void TestControlPanel::newWindowStartsFresh() {
    // The second press is made without waiting for the first, so both are left to the runner. The
    // first window then has colours and a name that the new one must not share.
    press("onButton");
    press("installButton");
    QVERIFY(paneltest::waitForIdle(toolkit::OperationRunner::instance()));
    QTest::keyClick(m_window, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(m_group->windows().size(), 2);
    auto* second = qobject_cast<ContentView*>(m_group->windows().last()->content());
    QVERIFY(second && second != m_view);
    QCOMPARE(second->state().name, QString());
    QVERIFY(!second->state().showDetail);
    for (const toolkit::PanelButton& b : ContentView::buttons()) {
        QCOMPARE(faceColor(second, b.objectName), colors::gray());
    }
    // Opening a second window leaves the first one's colours alone, so state belongs to the view
    // and not to the group.
    QCOMPARE(faceColor(m_view, "onButton"), colors::green());
}

void TestControlPanel::windowIsFixedToContentSize() {
    const QSize size = m_window->size();
    QCOMPARE(size.width(), 700);
    const int spacing = m_view->layout()->spacing();
    // The height is the 500 high area, the layout's spacing and the 50 high logo row. With a
    // spacing of 8 that makes 558.
    QCOMPARE(size.height(), 500 + spacing + 50);
    QCOMPARE(m_window->minimumSize(), size);
    QCOMPARE(m_window->maximumSize(), size);
    // Asks for a larger size on purpose: equal minimum and maximum sizes must hold the window
    // where it is.
    m_window->resize(900, 900);
    QCOMPARE(m_window->size(), size);
    QVERIFY(m_window->windowTitle().isEmpty());
    // The logo: 200 x 50, drawn over the area's upper part, 80 left of its centre line.
    QWidget* logo = m_view->findChild<QWidget*>(u"logoLink"_s);
    QVERIFY(logo);
    QCOMPARE(logo->size(), QSize(200, 50));
    // Half of 700 is 350, so the logo's centre is at 270 and its left edge at 170.
    QCOMPARE(logo->x() + logo->width() / 2, 350 - 80);
    // Its own row starts at 500 plus the spacing, and it is drawn 440 above that. With a spacing
    // of 8 it sits at y 68.
    QCOMPARE(logo->y(), 500 + spacing - 440);
}

void TestControlPanel::pressAnimationScalesAndReturns() {
    toolkit::StyledButton* b = m_view->button("aboutButton");
    const QRect geometry = b->geometry();
    QTest::mousePress(b, Qt::LeftButton);
    // The scale is animated, so it is polled until it arrives at its end value.
    QTRY_COMPARE(MyButtonStyle::scaleFor(b->pressAmount()), 1.2);
    QCOMPARE(b->geometry(), geometry); // a paint-time scale: the layout does not move
    QTest::mouseRelease(b, Qt::LeftButton);
    QTRY_COMPARE(MyButtonStyle::scaleFor(b->pressAmount()), 1.0);
    QVERIFY(paneltest::waitForIdle(toolkit::OperationRunner::instance()));
    // The release completed a click on About, so its alert may be up. It is closed here so that it
    // does not stand in the way of the keyboard part.
    if (toolkit::Alert* alert = paneltest::onlyAlert(m_window)) {
        alert->reject();
    }
    // Keyboard: focus and Space press it as any push button.
    QSignalSpy clicked(m_view->button("settingsButton"), &QAbstractButton::clicked);
    m_view->button("settingsButton")->setFocus();
    QTest::keyClick(m_view->button("settingsButton"), Qt::Key_Space);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(m_view->button("settingsButton")->accessibleName(), u"Settings"_s);
}

// Held by a real press, the face is drawn 1.2 times as large about its centre, over the gaps
// around it, while the layout stays; at rest its fill reaches its edge with no dark rim.
void TestControlPanel::heldFaceGrowsOutsideItsPlace() {
    toolkit::StyledButton* b = m_view->button("reloadButton");
    const QRect face(b->mapTo(m_window, QPoint(0, 0)), b->size());
    const QRect geometry = b->geometry();
    // A quarter of the width right of the centre.
    const int x = face.center().x() + face.width() / 4; // clear of the label
    // Growing to 1.2 times about the centre adds a tenth of the size on each side. A face 200 wide
    // and 30 high gains 20 pixels left and right and 3 above and below, so points 10 beside it and
    // 2 above it are outside at rest and covered while held.
    const QPoint above(x, face.top() - 2);
    const QPoint beside(face.right() + face.width() / 20, face.center().y());
    const QPoint edge(x, face.top());
    // Grabs the window anew on each call, so the colour read is that of the current animation
    // state.
    const auto colourAt = [&](QPoint at) { return m_window->grab().toImage().pixelColor(at); };
    // Allows a difference of 8 per channel, so slight blending or rounding still counts as the
    // face's gray.
    const auto isFace = [](const QColor& c) {
        const QColor gray = colors::gray();
        return qAbs(c.red() - gray.red()) <= 8 && qAbs(c.green() - gray.green()) <= 8 &&
               qAbs(c.blue() - gray.blue()) <= 8;
    };
    QVERIFY2(!isFace(colourAt(above)) && !isFace(colourAt(beside)), "at rest");
    QVERIFY2(isFace(colourAt(edge)), qPrintable(colourAt(edge).name()));

    // Sent to the native window instead of the button, so the window itself finds the widget under
    // the point. That is why the position is in window coordinates.
    QTest::mousePress(m_window->windowHandle(), Qt::LeftButton, {}, face.center());
    QTRY_COMPARE(MyButtonStyle::scaleFor(b->pressAmount()), 1.2);
    QCOMPARE(b->geometry(), geometry);
    QVERIFY2(isFace(colourAt(above)), qPrintable(colourAt(above).name()));
    QVERIFY2(isFace(colourAt(beside)), qPrintable(colourAt(beside).name()));

    QTest::mouseRelease(m_window->windowHandle(), Qt::LeftButton, {}, face.center());
    QTRY_COMPARE(MyButtonStyle::scaleFor(b->pressAmount()), 1.0);
    QTRY_VERIFY(!isFace(colourAt(above)));
    // The release was a full click on Reload, whose operation has to end before the case does.
    QVERIFY(paneltest::waitForIdle(toolkit::OperationRunner::instance()));
}

void TestControlPanel::logoIsSharpAtAnyScale_data() {
    QTest::addColumn<qreal>("scale");
    QTest::newRow("1.5") << 1.5;
    QTest::newRow("2") << 2.0;
    QTest::newRow("3") << 3.0;
}

// The logo drawn on a screen of that scale matches the image drawn at that size: no small
// raster scaled up.
void TestControlPanel::logoIsSharpAtAnyScale() {
    QFETCH(qreal, scale);
    QWidget* logo = m_view->logo();
    // A logo of 200 x 50 at scale 1.5 gives 300 x 75 pixels.
    const QSize pixels = (QSizeF(logo->size()) * scale).toSize();
    QImage drawn(pixels, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, painting uses the logo's logical size while the image holds the larger
    // number of pixels, as on a screen of that scale.
    drawn.setDevicePixelRatio(scale);
    drawn.fill(Qt::transparent);
    // Draws the children without the window background. The image stays transparent around the
    // logo, which the alpha comparison below relies on.
    logo->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    QImage wanted(pixels, QImage::Format_ARGB32_Premultiplied);
    wanted.fill(Qt::transparent);
    QPainter p(&wanted);
    QSvgRenderer(u":/controlpanel/zorvlogo2.svg"_s).render(&p, QRectF(wanted.rect()));
    p.end();
    int off = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            // Compares coverage only, and ignores differences up to 64 of 255 so that slightly
            // different edge smoothing does not count.
            off += qAbs(qAlpha(drawn.pixel(x, y)) - qAlpha(wanted.pixel(x, y))) > 64;
        }
    }
    // The limit grows with the width: at scale 1.5 fewer than 300 of 22500 pixels may be off.
    QVERIFY2(off < pixels.width(), qPrintable(u"%1 pixels off"_s.arg(off)));
}

void TestControlPanel::installRequestsThisBuildsArchive() {
    press("installButton");
    QVERIFY(paneltest::waitForIdle(toolkit::OperationRunner::instance()));
    // The architecture is a string literal supplied by the build and joined to its neighbours at
    // compile time.
    const QByteArray mine = "/dist/zorv_macos_dist_" ZORV_TEST_ARCH ".tgz";
    const QByteArray other = QByteArray(ZORV_TEST_ARCH) == "arm64" ? "x86_64" : "arm64";
    const QList<QByteArray> requests = standin::lines("server.log");
    bool archive = false, signature = false;
    for (const QByteArray& line : requests) {
        // The space after the path keeps the two patterns apart: a request for the .sig file does
        // not match the archive's pattern. The 200 means that a refused request does not count
        // either.
        archive |= line.startsWith(QByteArray("GET " + mine + " 200"));
        signature |= line.startsWith(QByteArray("GET " + mine + ".sig 200"));
        // One request naming the other architecture is enough to fail, even if the right archive
        // was fetched as well.
        QVERIFY2(!line.contains(other), line.constData());
    }
    QVERIFY2(archive && signature, requests.join('\n').constData());
    QCOMPARE(standin::lines("kextload.log").size(), 2);
    QCOMPARE(m_view->state().name, u"ZORV Installed"_s);
}

// Supplies main with an application object. The moc output is included after it because a Q_OBJECT
// class defined in a source file needs its generated code in the same file.
QTEST_MAIN(TestControlPanel)
#include "tst_controlpanel.moc"

namespace {

// The flags of the panel that are up, by the alert they stand for.
QStringList raisedFlags(const ContentView* view) {
    const controlpanel::State& s = view->state();
    QStringList up;
    const std::pair<bool, const char*> flags[] = {{s.displayPopupMessage3, "Settings"},
                                                  {s.displayPopupMessage4, "About"},
                                                  {s.displayPopupMessage5, "ZORV IP"},
                                                  {s.showingAlert, "Enter address"}};
    for (const auto& [raised, alert] : flags) {
        if (raised) {
            up << QString::fromLatin1(alert);
        }
    }
    return up;
}

} // namespace

// Presses made in a burst, while the window is busy with the first: their alerts come one after
// the other, each after the one before was answered, and the flags say exactly what is shown.
void TestControlPanel::oneAlertAtATime_data() {
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<QStringList>("alerts"); // the flag up while each alert shows, in turn
    QTest::addColumn<int>("elevatorBefore"); // authentications asked before the first alert
    QTest::addColumn<int>("elevatorCalls");
    QTest::newRow("ZORV IP twice") << QStringList{u"zorvIpButton"_s, u"zorvIpButton"_s}
                                   << QStringList{u"ZORV IP"_s, u"ZORV IP"_s} << 0 << 0;
    QTest::newRow("ZORV IP, Settings, Set Address")
        << QStringList{u"zorvIpButton"_s, u"settingsButton"_s, u"setAddressButton"_s}
        << QStringList{u"ZORV IP"_s, u"Settings"_s, u"Enter address"_s} << 0 << 0;
    // OFF comes before any alert, so its authentication has already been asked for when the first
    // alert shows, and the count stays at 1 to the end.
    QTest::newRow("OFF, Set Address twice")
        << QStringList{u"offButton"_s, u"setAddressButton"_s, u"setAddressButton"_s}
        << QStringList{u"Enter address"_s, u"Enter address"_s} << 1 << 1;
    // ON waits behind the alert: no authentication while it shows, and one after it has been
    // answered.
    QTest::newRow("ZORV IP, then ON")
        << QStringList{u"zorvIpButton"_s, u"onButton"_s} << QStringList{u"ZORV IP"_s} << 0 << 1;
}

void TestControlPanel::oneAlertAtATime() {
    QFETCH(QStringList, presses);
    QFETCH(QStringList, alerts);
    QFETCH(int, elevatorBefore);
    QFETCH(int, elevatorCalls);
    paneltest::pressInABurst(m_view, presses);
    for (const QString& expected : alerts) {
        QVERIFY(paneltest::waitForIdle(toolkit::OperationRunner::instance()));
        const QList<toolkit::Alert*> open = toolkit::Alert::presented(m_window);
        QCOMPARE(open.size(), 1);
        QCOMPARE(raisedFlags(m_view), QStringList{expected});
        // Nothing that waits for the alert has run: no authentication over it.
        QCOMPARE(standin::calls("elevator.log").size(), elevatorBefore);
        // Answering may delete the alert, and the guarded pointer then turns null. The check after
        // the key press accepts a deleted alert as well as a hidden one.
        QPointer<toolkit::Alert> alert = open.first();
        QVERIFY(QTest::qWaitForWindowExposed(alert));
        paneltest::type(alert, Qt::Key_Escape);
        QVERIFY(!alert || !alert->isVisible());
    }
    // Answering the last alert may let a waiting press run, as in the ON row, so the runner has to
    // go idle again before the final counts.
    QVERIFY(paneltest::waitForIdle(toolkit::OperationRunner::instance()));
    QVERIFY(toolkit::Alert::presented(m_window).isEmpty());
    QCOMPARE(raisedFlags(m_view), QStringList{});
    QCOMPARE(standin::calls("elevator.log").size(), elevatorCalls);
}

// An open alert holds back later presses of its own window only. The second window's ON must
// authenticate and finish while the first window's alert stays unanswered.
void TestControlPanel::anotherWindowsAlertHoldsNothingUp() {
    paneltest::click(m_view->button("settingsButton"));
    QVERIFY(paneltest::waitForIdle(toolkit::OperationRunner::instance()));
    QCOMPARE(toolkit::Alert::presented(m_window).size(), 1);
    auto* other = paneltest::open<ContentView>(*m_group);
    QVERIFY(other);
    paneltest::click(other->button("onButton"));
    QVERIFY(paneltest::waitForIdle(toolkit::OperationRunner::instance()));
    QCOMPARE(standin::calls("elevator.log").size(), 1);
    QCOMPARE(other->state().name, u"ZORV ON"_s);
    QCOMPARE(toolkit::Alert::presented(m_window).size(), 1);
}

// Closing the window right after the presses: what was asked still runs to its end and is
// recorded, and no alert of the closed window shows.
void TestControlPanel::closingLosesNothing_data() {
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("clientCallCount");
    QTest::newRow("ON") << QStringList{u"onButton"_s} << u"ZORV ON"_s << 1;
    // The expected count is 1 for two presses because OFF adds no entry to the client's log; the
    // one call is ZORV IP's.
    QTest::newRow("ZORV IP, then OFF")
        << QStringList{u"zorvIpButton"_s, u"offButton"_s} << u"ZORV OFF"_s << 1;
    // The name "list" is a marker and not the expected output: the test then looks for a known
    // entry within the network list instead of comparing the whole text.
    QTest::newRow("OFF, then Settings")
        << QStringList{u"offButton"_s, u"settingsButton"_s} << u"list"_s << 1;
}

void TestControlPanel::closingLosesNothing() {
    QFETCH(QStringList, presses);
    QFETCH(QString, name);
    QFETCH(int, clientCallCount);
    // The window closes before any output is back, however slowly the test runs.
    paneltest::BusyRunner busy;
    for (const QString& button : presses) {
        paneltest::click(m_view->button(button.toLatin1().constData()));
    }
    // Watches the window without owning it and turns null when it is destroyed.
    QPointer<toolkit::Window> window = m_window;
    paneltest::type(m_window, Qt::Key_W, Qt::ControlModifier);
    busy.release();
    QVERIFY(paneltest::waitForIdle(toolkit::OperationRunner::instance()));
    // Looks at the alerts of the whole program, because the closed window can no longer be used as
    // a filter here.
    QVERIFY(toolkit::Alert::presented().isEmpty());
    if (name == u"list"_s) {
        QVERIFY2(QString::fromStdString(zorv::name()).contains(u"zorv-demo"_s),
                 zorv::name().c_str());
    } else {
        QCOMPARE(QString::fromStdString(zorv::name()), name);
    }
    QCOMPARE(standin::calls("client.log").size(), clientCallCount);
    // Polled, since the window outlives its closing until its operations have ended and its
    // deletion may need another turn of the event loop.
    QTRY_VERIFY(!window); // gone once nothing of it was left to run
}
