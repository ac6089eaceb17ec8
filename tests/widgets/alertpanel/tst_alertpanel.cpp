#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "alertpanel/contentview.h"
#include "alertpanel/detailview.h"
#include "alertpanel/sitelink.h"
#include "alertpanel/zorvalertapp.h"
#include "command/client.h"
#include "command/shell.h"
#include "standin/testkit/standinworld.h"
#include "tests/support/paneltest.h"
#include "toolkit/alert.h"
#include "toolkit/colors.h"
#include "toolkit/flagalert.h"
#include "toolkit/link.h"
#include "toolkit/navigationarea.h"
#include "toolkit/operationrunner.h"
#include "toolkit/outputtext.h"
#include "toolkit/styledbutton.h"
#include "toolkit/tintedarea.h"
#include "toolkit/window.h"
#include "zorv/settings.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using alertpanel::ContentView;
using alertpanel::DetailView;
using alertpanel::SystemCheck;
namespace colors = toolkit::colors;

namespace {

using paneltest::clientCalls;
using paneltest::kClient;

// SystemCheck takes a function that supplies the version, so the older layout can be tested on any
// machine. 12.6 lies below 13.0, the lowest macOS version that systemCheck_data() expects to pass.
SystemCheck olderSystem() {
    return SystemCheck(
        [] { return QOperatingSystemVersion(QOperatingSystemVersion::MacOS, 12, 6); });
}

// The one runner that the panels opened here use, so waiting for it to be idle covers the work
// started by their buttons.
toolkit::OperationRunner* runner() {
    return toolkit::OperationRunner::instance();
}

// Uses runShell, which keeps no record, so working out an expected text does not disturb the
// zorv::name() that the tests check.
QString output(const char* commandLine) {
    return QString::fromStdString(zorv::runShell(commandLine));
}

// Ordinary source-over mixing onto an opaque colour. With an alpha of 0.3, a channel of 0 over 255
// gives 0 * 0.3 + 255 * 0.7 = 178.5. The result is opaque.
QColor blend(const QColor& below, const QColor& over) {
    const qreal a = over.alphaF();
    return QColor::fromRgbF(float(over.redF() * a + below.redF() * (1 - a)),
                            float(over.greenF() * a + below.greenF() * (1 - a)),
                            float(over.blueF() * a + below.blueF() * (1 - a)));
}

// Compares channel by channel and leaves alpha out. The default of 2 absorbs rounding when colours
// are mixed.
bool near(const QColor& a, const QColor& b, int tolerance = 2) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

QString describe(const QColor& c) {
    return c.name();
}

} // namespace

class TestAlertPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(standin::inSandbox(), "runs inside the stand-in world"); }
    void init() { QVERIFY(paneltest::PanelFixture::startCase()); }
    void cleanup() {
        // endCase() is given the group while it still exists, so it has to come before reset().
        // The pointer is null when a test opened no group.
        QVERIFY(paneltest::PanelFixture::endCase(m_group.get()));
        m_group.reset();
    }

    void layoutInOrder_data() {
        QTest::addColumn<bool>("current");
        QTest::newRow("system with the features") << true;
        QTest::newRow("older system") << false;
    }
    void layoutInOrder() {
        QFETCH(bool, current);
        ContentView* panel = open(current ? SystemCheck() : olderSystem());

        QStringList order;
        // Reads the order from the layout and not from positions; items that hold no widget are
        // passed over.
        QLayout* column = panel->column()->layout();
        for (int i = 0; i < column->count(); ++i) {
            if (QWidget* w = column->itemAt(i)->widget()) {
                order << w->objectName();
            }
        }
        QStringList expected{u"setAddressButton"_s, u"aboutButton"_s,    u"aboutButtonGap"_s,
                             u"hiddenLink1"_s,      u"settingsButton"_s, u"settingsButtonGap"_s,
                             u"hiddenLink2"_s,      u"onButton"_s,       u"onButtonGap"_s,
                             u"hiddenLink3"_s,      u"offButton"_s,      u"offButtonGap"_s,
                             u"hiddenLink4"_s,      u"installButton"_s,  u"installButtonGap"_s,
                             u"reloadButton"_s,     u"reloadButtonGap"_s};
        // Without the features the four hidden links are not created at all, which leaves 13 of
        // the 17 names in the same order.
        if (!current) {
            expected.removeIf([](const QString& n) { return n.startsWith(u"hiddenLink"_s); });
        }
        QCOMPARE(order, expected);
        // The lookup may find nothing, as on the older system; a link that does exist must not
        // show.
        for (int i = 1; i <= 4; ++i) {
            if (auto* link = panel->findChild<QWidget*>(u"hiddenLink%1"_s.arg(i))) {
                QVERIFY(!link->isVisible());
            }
        }

        auto* setAddress = panel->findChild<QPushButton*>(u"setAddressButton"_s);
        // The address button is a plain push button, so it is checked here and kept out of the
        // capsule table below.
        QVERIFY(!qobject_cast<toolkit::StyledButton*>(setAddress));
        QCOMPARE(setAddress->text(), u"Set Address"_s);

        const QImage shot = panel->grab().toImage();
        const QColor base = panel->palette().color(QPalette::Window);
        // The column lies on the tinted area, so teal is mixed over the result of blue over the
        // window colour. Swapping the two would give another colour.
        const QColor blueArea = blend(base, colors::withOpacity(colors::blue(), 0.3));
        const QColor tealArea = blend(blueArea, colors::withOpacity(colors::teal(), 0.3));
        const struct {
            const char* name;
            const char* text;
            QColor color;
        } capsules[] = {{"aboutButton", "About", colors::gray()},
                        {"settingsButton", "Settings", colors::gray()},
                        {"onButton", "ON", colors::green()},
                        {"offButton", "OFF", colors::red()},
                        {"installButton", "Install", colors::cyan()},
                        {"reloadButton", "Reload", colors::orange()}};
        // Carries the lower edge of the previous item down the column, so each capsule has to
        // start below the gap of the one before it.
        int lastBottom = setAddress->geometry().bottom();
        for (const auto& c : capsules) {
            auto* b = panel->findChild<toolkit::StyledButton*>(QLatin1String(c.name));
            QVERIFY(b);
            QCOMPARE(b->text(), QLatin1String(c.text));
            const auto* style = dynamic_cast<const ContentView::MyButtonStyle*>(b->buttonStyle());
            QVERIFY(style);
            QCOMPARE(style->color, c.color);
            auto* gap = panel->findChild<QWidget*>(QLatin1String(c.name) + u"Gap"_s);
            QCOMPARE(gap->height(), 10);
            const QRect face(b->mapTo(panel, QPoint(0, 0)), b->size());
            QVERIFY(face.top() > lastBottom);
            lastBottom = gap->mapTo(panel, QPoint(0, gap->height() - 1)).y();
            // One pixel of slack, because QRect::center() rounds when a width is even.
            QVERIFY(qAbs(face.center().x() -
                         panel->column()->mapTo(panel, panel->column()->rect().center()).x()) <= 1);

            // Filled to the ends in its colour; the corners stay the area's; white text. (The
            // site label lies over the top of the first capsules, so the lower corner.)
            const QPoint fillAt(face.left() + 3, face.center().y());
            QVERIFY2(near(shot.pixelColor(fillAt), c.color),
                     qPrintable(describe(shot.pixelColor(fillAt))));
            // bottomLeft() is a pixel inside the button's rectangle, so a capsule filled out to
            // square corners would fail here. The tolerance of 6 leaves room for a smoothed edge.
            QVERIFY2(near(shot.pixelColor(face.bottomLeft()), tealArea, 6),
                     qPrintable(describe(shot.pixelColor(face.bottomLeft()))));
            int white = 0;
            // Looks along the middle row for the text. Letters have soft edges, so near-white
            // counts, and one such pixel is enough.
            for (int x = face.left(); x <= face.right(); ++x) {
                white += near(shot.pixelColor(x, face.center().y()), Qt::white, 40) ? 1 : 0;
            }
            QVERIFY2(white > 0, c.name);
        }

        // The tinted area: 700 x 400, blue under teal under the column, blue alone beside it.
        auto* background = panel->findChild<toolkit::TintedArea*>(u"navigationBackground"_s);
        QCOMPARE(background->size(), QSize(700, 400));
        QCOMPARE(background->tint(), colors::withOpacity(colors::blue(), 0.3));
        auto* columnArea = qobject_cast<toolkit::TintedArea*>(panel->column());
        QCOMPARE(columnArea->tint(), colors::withOpacity(colors::teal(), 0.3));
        // Three pixels in from the lower left corner of the column, clear of the centred capsules.
        const QPoint inColumn =
            panel->column()->mapTo(panel, QPoint(3, panel->column()->height() - 3));
        QVERIFY2(near(shot.pixelColor(inColumn), tealArea),
                 qPrintable(describe(shot.pixelColor(inColumn))));
        // Inside the 700 x 400 area, close to its lower right corner and so outside the narrower
        // column.
        const QPoint beside = background->mapTo(panel, QPoint(697, 397));
        QVERIFY2(near(shot.pixelColor(beside), blueArea),
                 qPrintable(describe(shot.pixelColor(beside))));

        // The site link: its label white and large, drawn 50 left of and 350 above its slot,
        // which keeps its 350 x 1 place under the area.
        toolkit::Link* link = panel->siteLink();
        QWidget* slot = panel->siteLinkSlot();
        QCOMPARE(link->text(), QString::fromUtf8(zorv::settings::siteLabel));
        QCOMPARE(link->url(), QUrl(QString::fromUtf8(zorv::settings::siteUrl)));
        QCOMPARE(slot->size(), QSize(350, 1));
        // QRectF keeps half pixels: the centre of the slot, one pixel high, lies half a pixel
        // below its top, which QRect would round away.
        const QRectF slotArea(slot->mapTo(panel, QPoint(0, 0)), slot->size());
        QVERIFY(slotArea.top() > background->geometry().bottom());
        QCOMPARE(slotArea.center().x(), QRectF(background->geometry()).center().x());
        // The link is a child of the panel but in no layout, so it takes no room and can lie over
        // other widgets; the slot holds its place in the layout.
        QCOMPARE(link->parentWidget(), panel);
        QVERIFY(panel->layout()->indexOf(link) < 0);
        QCOMPARE(link->font().pixelSize(), 40);
        QCOMPARE(link->font().weight(), QFont::Bold);
        // Measured from centre to centre: the expected shift is (-50, -350), so adding 50 and 350
        // must leave at most one pixel.
        const QPointF shift = QRectF(link->geometry()).center() - slotArea.center();
        QVERIFY2(qAbs(shift.x() + 50) <= 1 && qAbs(shift.y() + 350) <= 1,
                 qPrintable(u"%1,%2"_s.arg(shift.x()).arg(shift.y())));
        // Counts exact white here, with no tolerance: strokes of a bold 40 pixel font are wide
        // enough to have fully covered pixels.
        int labelWhite = 0;
        for (int x = link->x(); x < link->geometry().right(); ++x) {
            labelWhite += shot.pixelColor(x, link->geometry().center().y()) == Qt::white ? 1 : 0;
        }
        QVERIFY(labelWhite >= 10);

        // Sized to its content where the system has that, with no title bar either way.
        toolkit::Window* window = m_group->windows().first();
        QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
        if (current) {
            // Equal minimum and maximum sizes are what keeps the window from being resized by the
            // user.
            QCOMPARE(window->minimumSize(), window->maximumSize());
            QCOMPARE(window->size(), panel->sizeHint());
            QCOMPARE(window->width(), 700);
        } else {
            // QWIDGETSIZE_MAX is Qt's value for no upper limit. The window can then grow to 900
            // while the tinted area keeps its 700 x 400.
            QCOMPARE(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
            window->resize(900, 600);
            QTRY_COMPARE(window->width(), 900);
            QCOMPARE(background->size(), QSize(700, 400));
        }
    }

    void roundedFamilyIsPreferred_data() {
        QTest::addColumn<QStringList>("families");
        QTest::addColumn<QString>("chosen");
        // With no rounded family installed the answer is an empty string, not the first family of
        // the list.
        QTest::newRow("none") << QStringList{u"DejaVu Sans"_s, u"Noto Mono"_s} << QString();
        QTest::newRow("one") << QStringList{u"DejaVu Sans"_s, u"M PLUS Rounded 1c"_s}
                             << u"M PLUS Rounded 1c"_s;
        // "Nunito Rounded Condensed" comes first in the list and also matches, so taking the first
        // match would fail this row.
        QTest::newRow("plainest of several")
            << QStringList{u"Nunito Rounded Condensed"_s, u"Nunito Rounded"_s, u"Arial"_s}
            << u"Nunito Rounded"_s;
        // The match ignores case, and the name comes back spelled as it was in the list.
        QTest::newRow("any case") << QStringList{u"VarelaROUNDED"_s} << u"VarelaROUNDED"_s;
    }
    void roundedFamilyIsPreferred() {
        QFETCH(QStringList, families);
        QFETCH(QString, chosen);
        QCOMPARE(alertpanel::roundedFamily(families), chosen);
    }

    void systemCheck_data() {
        QTest::addColumn<QOperatingSystemVersion>("version");
        QTest::addColumn<bool>("passes");
        using V = QOperatingSystemVersion;
        QTest::newRow("macOS 12.6") << V(V::MacOS, 12, 6) << false;
        QTest::newRow("macOS 13.0") << V(V::MacOS, 13, 0, 0) << true;
        QTest::newRow("macOS 14.1") << V(V::MacOS, 14, 1) << true;
        // Converted: newer Qt returns its base class here, which is not the column's type.
        QTest::newRow("this system") << V(V::current()) << true;
    }
    void systemCheck() {
        QFETCH(QOperatingSystemVersion, version);
        QFETCH(bool, passes);
        // The version is captured by value in the function handed over, so the check is
        // independent of the machine it runs on, except in the last row, which reads the real
        // version.
        QCOMPARE(SystemCheck([version] { return version; }).passes(), passes);
    }

    void capsuleKeepsItsLookHeldDownAndFitsItsText() {
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        // One style object serves both buttons, so the differences checked below come from the
        // text alone.
        auto style = std::make_shared<ContentView::MyButtonStyle>(colors::green());
        auto* shortOne = new toolkit::StyledButton(u"ON"_s, style, &host);
        auto* longOne = new toolkit::StyledButton(u"A much longer button text"_s, style, &host);
        shortOne->addToColumn(column, Qt::AlignHCenter);
        longOne->addToColumn(column, Qt::AlignHCenter);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // The width follows the text while the height stays the same, which keeps the round ends
        // alike.
        QVERIFY(longOne->width() > shortOne->width() * 2);
        QCOMPARE(longOne->height(), shortOne->height());
        QCOMPARE(ContentView::MyButtonStyle().color, QColor(0xFF, 0x95, 0x00));

        const QImage rest = shortOne->grab().toImage();
        QTest::mousePress(shortOne, Qt::LeftButton);
        // Without this check the two pictures could match merely because the press had not
        // registered.
        QVERIFY(shortOne->isDown());
        const QImage held = shortOne->grab().toImage();
        QTest::mouseRelease(shortOne, Qt::LeftButton);
        QCOMPARE(held, rest);
        // Round ends on both: the corner pixel is not filled, the middle of the end is.
        for (auto* b : {shortOne, longOne}) {
            const QImage img = b->grab().toImage();
            // A corner outside the capsule may come out transparent or in some background colour,
            // depending on how it is grabbed; either is accepted as long as it is not the fill.
            QVERIFY(img.pixelColor(0, 0).alpha() < 128 || img.pixelColor(0, 0) != colors::green());
            QVERIFY(near(img.pixelColor(2, b->height() / 2), colors::green(), 30));
        }
    }

    void addressAlertStartsEmptyAndEchoesTyping() {
        ContentView* panel = open();
        toolkit::TextFieldAlert* alert = openAddressAlert(panel);
        QCOMPARE(alert->title(), u"Enter address"_s);
        QCOMPARE(alert->field()->placeholderText(), u"Enter address"_s);
        QCOMPARE(alert->text(), QString());
        QCOMPARE(alert->message(), QString());

        // Spaces, quotes, a semicolon and a $ would be split, run or expanded by a shell. The call
        // logged further down must hold the text as one unchanged argument.
        const QString typed = u"10.0.0.7 'a b'; echo $HOME"_s;
        QTest::keyClicks(alert->field(), typed);
        QCOMPARE(alert->message(), typed);
        QCOMPARE(panel->state().name, typed);

        QTest::mouseClick(alert->button(), Qt::LeftButton);
        QVERIFY(!panel->state().showingAlert);
        QVERIFY(toolkit::Alert::presented(panel).isEmpty());
        QVERIFY(paneltest::waitForIdle(runner(), 60s));
        // The whole argument list is compared: the program, -ga and the typed text, in a single
        // call.
        QCOMPARE(clientCalls({"-ga"}),
                 (QList<QList<QByteArray>>{{kClient, "-ga", typed.toUtf8()}}));

        // Opened again, it holds what was left in it.
        alert = openAddressAlert(panel);
        QCOMPARE(alert->text(), typed);
        QTest::keyClick(alert, Qt::Key_Escape);
        QVERIFY(!panel->state().showingAlert);
        QVERIFY(paneltest::waitForIdle(runner(), 60s));
        // Escape closes the alert without sending anything, so the count stays at the one call
        // from before.
        QCOMPARE(clientCalls({"-ga"}).size(), 1);
    }

    void operationsChangeNothingOnScreen_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QByteArray>("clientCall");
        QTest::newRow("ON") << u"onButton"_s << u"ZORV ON"_s << QByteArray("on");
        QTest::newRow("OFF") << u"offButton"_s << u"ZORV OFF"_s << QByteArray();
        QTest::newRow("Install") << u"installButton"_s << u"ZORV Installed"_s << QByteArray();
        QTest::newRow("Reload") << u"reloadButton"_s << u"ZORV ON"_s << QByteArray("reload");
    }
    void operationsChangeNothingOnScreen() {
        QFETCH(QString, button);
        QFETCH(QString, result);
        QFETCH(QByteArray, clientCall);
        // A marker in the record: the buttons tested here must not overwrite it with their own
        // output.
        zorv::recordOutput("last output");
        ContentView* panel = open();
        auto* b = panel->findChild<QPushButton*>(button);
        // The click would move the focus to the button and change how it is drawn, so it gets the
        // focus before the first picture is taken.
        b->setFocus();
        const QImage before = panel->grab().toImage();

        QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(paneltest::waitForIdle(runner(), 120s));
        QCOMPARE(standin::calls("elevator.log").size(), 1);
        // The OFF and Install rows name no client call, so the client's log is not looked at for
        // them.
        if (!clientCall.isEmpty()) {
            // Polled, because the client's log entry may appear after the runner has gone idle.
            QTRY_VERIFY(!standin::calls("client.log").isEmpty());
            // value(1) is the first argument after the program name, and gives an empty array
            // instead of failing when there is none.
            QCOMPARE(standin::calls("client.log").last().argv.value(1), clientCall);
        }
        QCOMPARE(panel->grab().toImage(), before);
        QVERIFY(toolkit::Alert::presented().isEmpty());
        QCOMPARE(panel->navigation()->detailView(), nullptr);
        QCOMPARE(zorv::name(), "last output");
        // The result goes to the panel's own state and not to the shared record, which is why the
        // address alert below opens with it.
        QCOMPARE(panel->state().name, result);

        // The address alert opens with the result, and OK sends it.
        toolkit::TextFieldAlert* alert = openAddressAlert(panel);
        QCOMPARE(alert->text(), result);
        QCOMPARE(alert->message(), result);
        QTest::mouseClick(alert->button(), Qt::LeftButton);
        QVERIFY(paneltest::waitForIdle(runner(), 60s));
        QCOMPARE(clientCalls({"-ga"}),
                 (QList<QList<QByteArray>>{{kClient, "-ga", result.toUtf8()}}));
    }

    void okShowsTheDetailView_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<bool>("current");
        QTest::addColumn<bool>("clientMissing");
        QTest::newRow("About") << u"aboutButton"_s << QByteArray(zorv::kVersionCommand) << true
                               << false;
        QTest::newRow("Settings") << u"settingsButton"_s << QByteArray(zorv::kListCommand) << true
                                  << false;
        QTest::newRow("About, client missing")
            << u"aboutButton"_s << QByteArray(zorv::kVersionCommand) << true << true;
        QTest::newRow("About, older system")
            << u"aboutButton"_s << QByteArray(zorv::kVersionCommand) << false << false;
    }
    void okShowsTheDetailView() {
        QFETCH(QString, button);
        QFETCH(QByteArray, command);
        QFETCH(bool, current);
        QFETCH(bool, clientMissing);
        const QString away = QString::fromLatin1(kClient) + u".away"_s;
        if (clientMissing) {
            QVERIFY(QFile::rename(QString::fromLatin1(kClient), away));
        }
        // A failing check returns from the function early; the guard still puts the client back,
        // without which later tests would have none.
        const auto restore = qScopeGuard([&] {
            if (clientMissing) {
                QFile::rename(away, QString::fromLatin1(kClient));
            }
        });
        // Found by running the same command, and after the rename, so the missing-client row
        // expects the shell's error text.
        const QString expected = output(command.constData());
        const QString status = output(zorv::kStatusCommand);
        QVERIFY(!expected.isEmpty());
        if (clientMissing) {
            QVERIFY(expected.contains(u"no such file or directory"_s));
        }

        ContentView* panel = open(current ? SystemCheck() : olderSystem());
        auto* b = panel->findChild<QPushButton*>(button);
        // Focused before the picture is taken, so that the older-system comparison below does not
        // differ by the focus alone.
        b->setFocus();
        const QImage before = panel->grab().toImage();
        QTest::mouseClick(b, Qt::LeftButton);
        toolkit::Alert* alert = waitForAlert(panel);
        QCOMPARE(alert->title(), u"Attention"_s);
        QCOMPARE(alert->message(), expected);
        QCOMPARE(alert->button()->text(), u"OK"_s);
        QVERIFY(alert->button()->isDefault());
        QCOMPARE(QString::fromStdString(zorv::name()), expected);

        QTest::mouseClick(alert->button(), Qt::LeftButton);
        // OK raises showDetail on either kind of system; whether a detail view follows depends on
        // the system check.
        QVERIFY(panel->state().showDetail);
        QVERIFY(!panel->state().displayPopupMessage4 && !panel->state().displayPopupMessage3);
        // On the older system the raised flag has no visible effect: there is no detail view, and
        // the panel looks as it did before the press.
        if (!current) {
            QVERIFY(paneltest::waitForIdle(runner(), 60s));
            QCOMPARE(panel->navigation()->detailView(), nullptr);
            QCOMPARE(panel->grab().toImage(), before);
            return;
        }
        auto* detail = qobject_cast<DetailView*>(panel->navigation()->detailView());
        QVERIFY(detail);
        // The placeholder comes from the status command, which finishes later than the view
        // appears.
        QTRY_VERIFY(detail->hasPlaceholder());
        QVERIFY(detail->isVisible());
        // The field keeps the output that the alert showed, although the status has since replaced
        // it in zorv::name(). The view takes its text once and does not follow the record.
        QCOMPARE(detail->field()->text(), expected);
        QCOMPARE(paneltest::placeholderProblem(detail->field(), status), QString());
        QCOMPARE(QString::fromStdString(zorv::name()), status);
    }

    void closingTheVersionAlertLowersItsFlag_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("OK") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("window close") << 2;
    }
    void closingTheVersionAlertLowersItsFlag() {
        QFETCH(int, how);
        ContentView* panel = open();
        auto* about = panel->findChild<QPushButton*>(u"aboutButton"_s);
        // The second round shows that the alert can open again after being closed in this way,
        // with one more client call for each press.
        for (int round = 1; round <= 2; ++round) {
            QTest::mouseClick(about, Qt::LeftButton);
            toolkit::Alert* alert = waitForAlert(panel);
            QVERIFY(panel->state().displayPopupMessage4);
            QCOMPARE(clientCalls({"-v"}).size(), round);
            if (how == 0) {
                QTest::mouseClick(alert->button(), Qt::LeftButton);
            } else if (how == 1) {
                QTest::keyClick(alert, Qt::Key_Escape);
            } else {
                alert->close();
            }
            QVERIFY(!panel->state().displayPopupMessage4);
            // Of the three ways to close the alert, OK alone asks for the detail view; Escape and
            // closing the window leave it unset.
            QCOMPARE(panel->state().showDetail, how == 0);
            QVERIFY(paneltest::waitForIdle(runner(), 60s));
        }
    }

    void hugeStatusLeavesTheFieldAnswering_data() {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("placeholder");
        // The first line followed by an ellipsis, which tells that more lines follow.
        QTest::newRow("a million lines") << QByteArray("lines") << u"line 0\u2026"_s;
        // This output is one very long line, so the cut falls inside it: 1023 characters and the
        // ellipsis make 1024.
        QTest::newRow("100 MiB") << QByteArray("huge")
                                 << QString(1023, QLatin1Char('x')) + QChar(0x2026);
    }
    void hugeStatusLeavesTheFieldAnswering() {
        QFETCH(QByteArray, mode);
        QFETCH(QString, placeholder);
        QVERIFY(standin::setMode("client-mode", mode.constData()));
        DetailView* detail = detailAfterAbout(open());
        QVERIFY(detail);
        QTRY_VERIFY_WITH_TIMEOUT(detail->hasPlaceholder(), 60000);
        const QString status = QString::fromStdString(zorv::name());
        QVERIFY(status.size() > 1000000);

        // Cleared as a person does, the field shows its placeholder while the window answers.
        QLineEdit* field = detail->field();
        // A line edit draws its placeholder just while it is empty, so the text has to go before
        // the drawing is tested.
        clear(field);
        QVERIFY(field->text().isEmpty());
        // A 1 ms timer ticks only while the event loop turns. Three ticks after the repaint show
        // that drawing the placeholder does not block the window.
        int ticks = 0;
        QTimer probe;
        connect(&probe, &QTimer::timeout, this, [&] { ++ticks; });
        probe.start(1);
        field->repaint();
        QTRY_VERIFY(ticks >= 3);
        // The first line, cut, also for a screen reader, which reads a description out whole.
        QCOMPARE(field->placeholderText(), placeholder);
        // chopped(1) drops the ellipsis, as the tool tip may carry on where the placeholder was
        // cut.
        QVERIFY(field->toolTip().startsWith(placeholder.chopped(1)));
        // An upper bound on the tool tip as a whole: per line the shown characters and 2 more,
        // enough for an ellipsis and a line break.
        QVERIFY(field->toolTip().size() <=
                DetailView::kToolTipLines * (DetailView::kShownChars + 2));
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(field);
        QVERIFY(node);
        const QString described = node->text(QAccessible::Description);
        QVERIFY2(described.size() <= toolkit::kSpokenChars + 1,
                 qPrintable(u"%1 characters"_s.arg(described.size())));
        QVERIFY(described.endsWith(QChar(0x2026)));
        // The description may be cut shorter than the placeholder, so without its ellipsis it is
        // checked as a beginning of it.
        QVERIFY(placeholder.startsWith(described.chopped(1)));
    }

    // A status of a few lines, emptied from the keyboard: readable in the one-line field.
    void clearedFieldShowsTheStatusReadably_data() {
        QTest::addColumn<QByteArray>("mode");
        QTest::newRow("five lines") << QByteArray("normal");
        QTest::newRow("a line wider than the field") << QByteArray("wide");
    }
    void clearedFieldShowsTheStatusReadably() {
        QFETCH(QByteArray, mode);
        QVERIFY(standin::setMode("client-mode", mode.constData()));
        // The mode has to be set first, so that this run and the one made by the detail view get
        // the same status.
        const QString status = output(zorv::kStatusCommand);
        // Makes sure that the output really has several lines; a single line would not test how
        // breaks are shown.
        QVERIFY(status.count(QLatin1Char('\n')) >= 5);
        DetailView* detail = detailAfterAbout(open());
        QVERIFY(detail);
        QTRY_VERIFY(detail->hasPlaceholder());
        QLineEdit* field = detail->field();
        clear(field);
        QVERIFY(field->text().isEmpty());
        QCOMPARE(paneltest::placeholderProblem(field, status), QString());
    }

    void detailViewField_data() {
        QTest::addColumn<QByteArray>("lastOutput");
        QTest::addColumn<QByteArray>("clientMode");
        QTest::newRow("nothing run yet") << QByteArray() << QByteArray("normal");
        QTest::newRow("after the version alert")
            << QByteArray("zorv 3.1.4 (build 77)\nline two\n") << QByteArray("normal");
        // hasPlaceholder() has to become true even when the status is empty, and the record is
        // then replaced by an empty text.
        QTest::newRow("status prints nothing") << QByteArray("kept") << QByteArray("empty");
    }
    void detailViewField() {
        QFETCH(QByteArray, lastOutput);
        QFETCH(QByteArray, clientMode);
        QVERIFY(standin::setMode("client-mode", clientMode.constData()));
        const QString status = output(zorv::kStatusCommand);
        // Comes after output() and before the view is made: the view reads the record as it is
        // built, and its own status run overwrites it afterwards.
        zorv::recordOutput(lastOutput.toStdString());

        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* detail = new DetailView(toolkit::OperationRunner::instance());
        // The layout makes window the parent of the view, so the view is deleted along with it at
        // the end of the function.
        layout->addWidget(detail);
        window.show();
        QCOMPARE(detail->state().TextValue, QString::fromUtf8(lastOutput));
        QCOMPARE(detail->field()->text(), QString::fromUtf8(lastOutput));
        QTRY_VERIFY(detail->hasPlaceholder());
        QCOMPARE(paneltest::placeholderProblem(detail->field(), status), QString());
        QCOMPARE(QString::fromStdString(zorv::name()), status);
        QCOMPARE(detail->field()->font().pixelSize(), 16);
        QCOMPARE(detail->field()->font().weight(), QFont::ExtraBold);
        QCOMPARE(detail->layout()->contentsMargins(), QMargins(20, 0, 20, 0));

        // Counted after the status has arrived, so a call made because of typing would be the one
        // thing to raise the number.
        const int calls = standin::calls("client.log").size();
        detail->field()->clear();
        QTest::keyClicks(detail->field(), u"typed"_s);
        QCOMPARE(detail->state().TextValue, u"typed"_s);
        QCOMPARE(QString::fromStdString(zorv::name()), status);
        QVERIFY(!runner()->isBusy());
        QCOMPARE(standin::calls("client.log").size(), calls);
    }

    void showDetailInitializerOpensTheDetailView() {
        zorv::recordOutput("earlier");
        // The group is built by hand because the scene() used by open() has no parameter for
        // ShowDetail. It still goes into m_group, so cleanup() handles it as usual.
        m_group = std::make_unique<toolkit::WindowGroup>(
            [](toolkit::OperationRunner* runner) {
                return new ContentView(ContentView::ShowDetail::Yes, SystemCheck(), runner);
            },
            toolkit::OperationRunner::instance());
        auto* panel = qobject_cast<ContentView*>(m_group->openWindow()->content());
        QVERIFY(panel->state().showDetail);
        auto* detail = qobject_cast<DetailView*>(panel->navigation()->detailView());
        QVERIFY(detail);
        // No button was pressed: the field shows the record from before the window was opened, and
        // the other flags are down.
        QCOMPARE(detail->field()->text(), u"earlier"_s);
        QVERIFY(!panel->state().showingAlert && !panel->state().displayPopupMessage3 &&
                !panel->state().displayPopupMessage4 && panel->state().name.isEmpty());
    }

    // Presses in a burst while the program is busy: alerts one after the other, none dropped,
    // and the flags say exactly which one is shown.
    void oneAlertAtATime_data() {
        QTest::addColumn<QStringList>("presses");
        QTest::addColumn<QStringList>("alerts"); // the flag up while each shows
        QTest::addColumn<int>("elevatorCalls");
        QTest::newRow("Settings twice") << QStringList{u"settingsButton"_s, u"settingsButton"_s}
                                        << QStringList{u"list"_s, u"list"_s} << 0;
        // OFF runs first, then the list alert opens and holds ON back until it is answered. The
        // elevator has thus been called once while the alert shows and twice at the end.
        QTest::newRow("OFF, Settings, then ON")
            << QStringList{u"offButton"_s, u"settingsButton"_s, u"onButton"_s}
            << QStringList{u"list"_s} << 2;
    }
    void oneAlertAtATime() {
        QFETCH(QStringList, presses);
        QFETCH(QStringList, alerts);
        QFETCH(int, elevatorCalls);
        ContentView* panel = open();
        paneltest::pressInABurst(panel, presses);
        for (const QString& flag : alerts) {
            QVERIFY(paneltest::waitForIdle(toolkit::OperationRunner::instance()));
            QCOMPARE(panel->state().displayPopupMessage3, flag == u"list"_s);
            QCOMPARE(panel->state().displayPopupMessage4, flag == u"version"_s);
            // One call at most while an alert is up; in the row without elevator work the count
            // stays at 0.
            QCOMPARE(standin::calls("elevator.log").size(), elevatorCalls > 0 ? 1 : 0);
            QCOMPARE(paneltest::answerTheAlert(panel), u"Attention"_s);
        }
        // "none" is the answer when no alert is left, which shows that the burst opened no more
        // than the listed ones.
        QCOMPARE(paneltest::answerTheAlert(panel), u"none"_s);
        QVERIFY(!panel->state().displayPopupMessage3 && !panel->state().displayPopupMessage4);
        QCOMPARE(standin::calls("elevator.log").size(), elevatorCalls);
    }

private:
    ContentView* open(const SystemCheck& check = SystemCheck()) {
        // Assigning the new group destroys the one held before, so pointers into an earlier panel
        // are no longer valid after a second call.
        m_group = alertpanel::zorvAlertApp::scene(toolkit::OperationRunner::instance(), check);
        return paneltest::open<ContentView>(*m_group);
    }

    toolkit::Alert* waitForAlert(ContentView* panel) { return paneltest::waitForAlert(panel); }

    // About, then OK: the detail view it brings, or null.
    DetailView* detailAfterAbout(ContentView* panel) {
        QTest::mouseClick(panel->findChild<QPushButton*>(u"aboutButton"_s), Qt::LeftButton);
        toolkit::Alert* alert = waitForAlert(panel);
        if (!alert) {
            return nullptr;
        }
        QTest::mouseClick(alert->button(), Qt::LeftButton);
        // Null as well when the panel shows no detail view, since qobject_cast passes null
        // through.
        return qobject_cast<DetailView*>(panel->navigation()->detailView());
    }

    // Emptied as a person does: a click, Ctrl+A, Backspace.
    static void clear(QLineEdit* field) {
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
    }

    toolkit::TextFieldAlert* openAddressAlert(ContentView* panel) {
        QTest::mouseClick(panel->findChild<QPushButton*>(u"setAddressButton"_s), Qt::LeftButton);
        // The cast gives null when no alert opened or when it has no text field.
        return qobject_cast<toolkit::TextFieldAlert*>(waitForAlert(panel));
    }

    // Owns the windows, and through them the panel and views that the tests point to.
    std::unique_ptr<toolkit::WindowGroup> m_group;
};

QTEST_MAIN(TestAlertPanel)
#include "tst_alertpanel.moc"
