/*
 * Drives the toolkit's window, navigation, link, symbol and button widgets with synthetic input
 * and checks what a user would see. The window tests hand a content factory and the program-wide
 * runner to a WindowGroup, then follow each window from opening to its destruction. That runner is
 * shared by the tests, so one that starts work on it waits for idle before it returns; the work
 * also refers to the test's own locals. Content and Recorder stand in for real content and a real
 * button style, so a check can read a number or a configuration instead of comparing pixels.
 */
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <condition_variable>
#include <mutex>

#include "tests/support/paneltest.h"
#include "tests/support/urlcatcher.h"
#include "toolkit/busyspinner.h"
#include "toolkit/link.h"
#include "toolkit/navigationarea.h"
#include "toolkit/operationrunner.h"
#include "toolkit/styledbutton.h"
#include "toolkit/symbolimage.h"
#include "toolkit/window.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Content of a fixed size, numbered so a test can tell a fresh one from an old one.
class Content : public QWidget {
public:
    // The factories pass a counter that they raise on each call, so the serial is the order of
    // creation.
    explicit Content(int number)
        : serial(number) {
        // A plain QWidget without a layout has no valid size hint, so this fixed minimum and
        // maximum are what a window can take its size from.
        setFixedSize(300, 200);
    }
    int serial;
};

// Draws nothing and keeps the configuration of each paint, so a test can ask what the button told
// its style.
class Recorder : public toolkit::ButtonStyle {
public:
    // Mutable because makeBody() is const and still has to append here.
    mutable QList<toolkit::ButtonConfiguration> seen;
    void makeBody(QPainter&, const toolkit::ButtonConfiguration& c) const override { seen << c; }
    // The same ten pixels are expected later as the height of the gap widget under the button.
    int spacerBelow() const override { return 10; }
};

} // namespace

// Qt Test calls each private slot as a test. A slot whose name ends in _data supplies the rows for
// its namesake, and cleanup() runs after each test and each row.
class TestChrome : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() {
        QApplication::closeAllWindows();
        QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty() ||
                    std::none_of(QApplication::topLevelWidgets().cbegin(),
                                 QApplication::topLevelWidgets().cend(),
                                 [](QWidget* w) { return w->isVisible(); }));
    }

    // The 300 by 200 of the content has to come back as the window's size, minimum and maximum
    // alike, which leaves no room for resizing or for an extra title row.
    void contentSizeFixesTheWindow() {
        int made = 0;
        toolkit::WindowGroup group([&](toolkit::OperationRunner*) { return new Content(++made); },
                                   toolkit::OperationRunner::instance());
        // Set before openWindow(), since the checks read both settings off the window that call
        // returns.
        group.windowResizabilityContentSize().hiddenTitleBar();
        toolkit::Window* w = group.openWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->size(), QSize(300, 200));
        QCOMPARE(w->minimumSize(), QSize(300, 200));
        QCOMPARE(w->maximumSize(), QSize(300, 200));
        QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(w->windowTitle().isEmpty());
        // Without the platform's frame the window needs its own way to close and minimise; the
        // buttons are found by object name.
        auto* close = w->findChild<QToolButton*>(u"windowClose"_s);
        auto* minimise = w->findChild<QToolButton*>(u"windowMinimise"_s);
        QVERIFY(close && close->isVisible());
        QVERIFY(minimise && minimise->isVisible());
        QVERIFY(w->rect().contains(close->geometry()));
        // A QPointer turns null when its object is destroyed, so this tells a deleted window from
        // one that is merely hidden. The deletion may wait for the event loop, hence the retrying
        // check.
        QPointer<toolkit::Window> guard(w);
        close->click();
        QTRY_VERIFY(guard.isNull());
    }

    // The counterpart of the test above: with neither setting made, the platform's frame stays and
    // no close button of the toolkit's own appears.
    void defaultWindowKeepsDecorationsAndSize() {
        toolkit::WindowGroup group(
            [](toolkit::OperationRunner*) {
                auto* label = new QLabel(u"some text"_s);
                return label;
            },
            toolkit::OperationRunner::instance());
        toolkit::Window* w = group.openWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(!(w->windowFlags() & Qt::FramelessWindowHint));
        QVERIFY(!w->findChild<QToolButton*>(u"windowClose"_s));
        // A QWidget with no limit set has a maximum width of 16777215, so a value above 10000
        // means nothing has narrowed it.
        QVERIFY(w->maximumSize().width() > 10000); // the user may resize it
        // The label's width depends on the font, so the bound is its own hint and not a fixed
        // number.
        QVERIFY(w->size().width() >= w->content()->sizeHint().width());
    }

    void newWindowCommandOpensAFreshContent() {
        int made = 0;
        toolkit::WindowGroup group([&](toolkit::OperationRunner*) { return new Content(++made); },
                                   toolkit::OperationRunner::instance());
        toolkit::Window* first = group.openWindow();
        // Qt fires a window's shortcuts only while that window is active, so waiting for exposure
        // would not be enough before the key click.
        QVERIFY(QTest::qWaitForWindowActive(first));
        // Created after the first window has opened, so the count of 1 below is the second window
        // alone.
        QSignalSpy opened(&group, &toolkit::WindowGroup::windowOpened);
        QTest::keyClick(first, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(group.windows().size(), 2);
        // The signal carries the new window as its first argument.
        auto* second = opened.at(0).at(0).value<toolkit::Window*>();
        QVERIFY(second != first);
        // The casts hold because content() gives back the very widget the factory made. Serial 2
        // beside serial 1 shows that the factory ran again and the first window kept its content.
        QCOMPARE(static_cast<Content*>(second->content())->serial, 2);
        QCOMPARE(static_cast<Content*>(first->content())->serial, 1);
        QVERIFY(QTest::qWaitForWindowActive(second));

        QPointer<toolkit::Window> guard(second);
        QTest::keyClick(second, Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(guard.isNull());
        // Closing also takes the window off the group's list, so no dangling pointer is left in
        // it.
        QCOMPARE(group.windows(), QList<toolkit::Window*>{first});
    }

    // Checks that busy state belongs to the runner and not to the window that caused it: the
    // operation has no window as context, yet each open window shows it.
    void everyWindowShowsBusy() {
        toolkit::WindowGroup group([](toolkit::OperationRunner*) { return new Content(0); },
                                   toolkit::OperationRunner::instance());
        toolkit::Window* a = group.openWindow();
        toolkit::Window* b = group.openWindow();
        QVERIFY(QTest::qWaitForWindowExposed(b));
        QVERIFY(!a->spinner()->isVisible());
        QCOMPARE(a->cursor().shape(), Qt::ArrowCursor);

        // These three keep the operation running until the test has looked at the windows. The
        // worker uses them by reference, so they must outlive it.
        std::mutex m;
        std::condition_variable cv;
        bool release = false;
        auto* runner = toolkit::OperationRunner::instance();
        runner->run(nullptr,
                    [&] {
                        std::unique_lock lock(m);
                        cv.wait(lock, [&] { return release; });
                        return std::string();
                    },
                    {});
        // Nothing waits between run() and these checks, so the windows have to turn busy before
        // run() returns.
        for (toolkit::Window* w : {a, b}) {
            QVERIFY(w->spinner()->isVisible());
            QCOMPARE(w->cursor().shape(), Qt::BusyCursor);
            QVERIFY(w->rect().contains(w->spinner()->geometry()));
        }
        // A window opened meanwhile shows it too.
        toolkit::Window* c = group.openWindow();
        // This window did not exist when the runner became busy, so it must take up the current
        // state and cannot rely on hearing the change.
        QVERIFY(c->spinner()->isVisible());
        {
            // Changing the flag under the mutex keeps the worker from testing it, missing the
            // notification and then sleeping for good.
            std::lock_guard lock(m);
            release = true;
        }
        cv.notify_all();
        QVERIFY(paneltest::waitForIdle(runner, 10s));
        for (toolkit::Window* w : {a, b, c}) {
            QVERIFY(!w->spinner()->isVisible());
            QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
        }
    }

    // The key goes to one window only, and the other must close with it.
    void quitClosesEveryWindow() {
        toolkit::WindowGroup group([](toolkit::OperationRunner*) { return new Content(0); },
                                   toolkit::OperationRunner::instance());
        QPointer<toolkit::Window> a = group.openWindow();
        QPointer<toolkit::Window> b = group.openWindow();
        QVERIFY(QTest::qWaitForWindowActive(b));
        QTest::keyClick(b, Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(a.isNull() && b.isNull());
    }

    // The detail view is built on demand: the column is there and visible from the start, but the
    // factory is not called until the detail is first asked for.
    void detailColumnStaysEmptyUntilShowDetail() {
        int made = 0;
        auto* root = new QLabel(u"root"_s);
        toolkit::NavigationArea area(root, [&] {
            ++made;
            return new QLabel(u"detail %1"_s.arg(made));
        });
        area.resize(600, 400);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QVERIFY(area.detailColumn()->isVisible());
        QVERIFY(!area.detailView());
        QCOMPARE(area.detailColumn()->findChildren<QWidget*>().size(), 0);
        QCOMPARE(made, 0);
        QVERIFY(root->isVisible());

        // Listens from before the first change, so the count covers both calls to setShowDetail().
        QSignalSpy changed(&area, &toolkit::NavigationArea::showDetailChanged);
        area.setShowDetail(true);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(made, 1);
        QVERIFY(area.detailView() && area.detailView()->isVisible());
        QVERIFY(area.detailColumn()->isAncestorOf(area.detailView()));
        QVERIFY(root->isVisible()); // beside the root column, not in its place

        area.setShowDetail(true); // already shown: nothing new
        QCOMPARE(made, 1);
        QCOMPARE(changed.count(), 1);

        // Goes back to the factory although the detail is already shown: made rises from 1 to 2,
        // and the text "detail 2" shows that the new view has replaced the old one.
        area.rebuildDetail();
        QCOMPARE(made, 2);
        QCOMPARE(static_cast<QLabel*>(area.detailView())->text(), u"detail 2"_s);
    }

    void linkOpensOnlyWebAddresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << u"https://www.zorv.example"_s << true;
        QTest::newRow("http with path") << u"http://www.zorv.example/a?b=c"_s << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("no scheme") << u"www.zorv.example"_s << false;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false;
        QTest::newRow("script") << u"javascript:alert(1)"_s << false;
        QTest::newRow("no host") << u"https://"_s << false;
        QTest::newRow("malformed") << u"https://exa mple.com/"_s << false;
    }
    void linkOpensOnlyWebAddresses() {
        QFETCH(QString, address);
        QFETCH(bool, opens);
        UrlCatcher catcher;
        // The refused schemes are caught as well, so a link that did open one would be counted
        // here and not reach the desktop.
        for (const auto scheme : {"http", "https", "file", "javascript"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
        }
        toolkit::Link text(u"site"_s, toolkit::Link::address(address));
        QPixmap pixmap(20, 10);
        pixmap.fill(Qt::red);
        toolkit::Link picture(pixmap, toolkit::Link::address(address));
        QSignalSpy openedText(&text, &toolkit::Link::opened);
        text.click();
        picture.click();
        // Done before the checks, because a failing QCOMPARE returns at once and would leave
        // handlers pointing at a catcher that is gone.
        for (const auto scheme : {"http", "https", "file", "javascript"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
        // An accepted address arrives twice, once from the text link and once from the picture; a
        // refused one leaves no URL and no opened() signal.
        QCOMPARE(catcher.urls.size(), opens ? 2 : 0);
        QCOMPARE(openedText.count(), opens ? 1 : 0);
        if (opens) {
            QCOMPARE(catcher.urls.first(), QUrl(address));
        }
        // The picture link is exactly as large as its pixmap, with no margin, whether or not its
        // address opens.
        QCOMPARE(picture.sizeHint(), QSize(20, 10));
    }

    void globeIsDrawnInTheAccentColour() {
        QWidget host;
        QPalette palette = host.palette();
        // An unusual colour, so that matching pixels are unlikely to come from the background.
        const QColor accent(0xd0, 0x20, 0x70);
        // The accent role where this Qt has one (6.6 on); before it, the highlight stands in.
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
        palette.setColor(QPalette::Accent, accent);
#else
        palette.setColor(QPalette::Highlight, accent);
#endif
        // The host gets its palette first, and the globe, as its child, inherits it.
        host.setPalette(palette);
        toolkit::SymbolImage* globe = toolkit::makeGlobe(&host);
        QCOMPARE(globe->objectName(), u"globe"_s);
        QVERIFY(globe->sizeHint().height() > host.fontMetrics().height());
        globe->resize(globe->sizeHint());
        QImage image = globe->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // Counts matching pixels instead of comparing images, since antialiasing differs between
        // platforms.
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Fully covered pixels are the accent exactly; edges blend into the background.
                if (c.alpha() == 255 && c.rgb() == accent.rgb()) {
                    ++inked;
                }
            }
        }
        // The bound grows with the image: one 40 pixels wide needs more than 80 matching pixels,
        // so a single line one pixel thick across it, 40 at most, would not pass.
        QVERIFY2(inked > image.width() * 2, qPrintable(QString::number(inked)));
    }

    // Follows one press from the mouse event to the style, and checks that the style's gap becomes
    // a widget of its own in the column.
    void styledButtonGivesItsStyleThePressAndItsGap() {
        auto style = std::make_shared<Recorder>();
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        auto* button = new toolkit::StyledButton(u"ON"_s, style, &column);
        button->addToColumn(layout);
        layout->addWidget(new QLabel(u"next"_s));
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        QCOMPARE(layout->count(), 3); // button, its gap, the next child
        QCOMPARE(layout->itemAt(1)->widget()->height(), 10);

        // Drops the configurations from the first paints, so whatever is recorded next comes after
        // the press.
        style->seen.clear();
        QTest::mousePress(button, Qt::LeftButton);
        // repaint() paints before it returns, whereas update() would leave the list empty until
        // the event loop ran.
        button->repaint();
        QVERIFY(!style->seen.isEmpty());
        QVERIFY(style->seen.last().pressed);
        QCOMPARE(style->seen.last().label, u"ON"_s);
        QCOMPARE(button->pressAmount(), 1.0); // no animation asked for
        QTest::mouseRelease(button, Qt::LeftButton);
        button->repaint();
        QVERIFY(!style->seen.last().pressed);
    }

    // A new text (a translation loaded later, a label set anew) gets a face sized for it.
    void styledButtonSizeFollowsItsText() {
        auto style = std::make_shared<Recorder>();
        toolkit::StyledButton button(u"ON"_s, style);
        // Taken before the text changes, for comparison with the longer one.
        const QSize shortHint = button.sizeHint();
        button.setText(u"Install or update the client"_s);
        QVERIFY2(button.sizeHint().width() > shortHint.width(),
                 qPrintable(QString::number(button.sizeHint().width())));
        // The hint must equal what the style computes for the current text and font, so a size
        // kept from "ON" would fail here.
        QCOMPARE(button.sizeHint(), style->bodySize(button.text(), button.font()));
    }

    void pressesThroughTheRunnerWaitTheirTurn_data() {
        QTest::addColumn<bool>("given");
        QTest::newRow("the program's runner") << false;
        QTest::newRow("a runner passed in") << true;
    }
    // A click while an operation runs must be queued behind it, both on the program's runner and
    // on one handed to onPress().
    void pressesThroughTheRunnerWaitTheirTurn() {
        QFETCH(bool, given);
        toolkit::OperationRunner own;
        auto* runner = given ? &own : toolkit::OperationRunner::instance();
        QPushButton button(u"About"_s);
        QStringList events;
        toolkit::onPress(
            &button, [&] { events << u"press"_s; }, runner);
        // The 100 ms keep the runner busy while the click below is made.
        runner->run(
            nullptr,
            [] {
                std::this_thread::sleep_for(100ms);
                return std::string("operation");
            },
            [&](const std::string& r) { events << QString::fromStdString(r); });
        button.click();
        // The click has returned without running its handler; it runs after the operation's result
        // has been delivered.
        QVERIFY(events.isEmpty());
        QVERIFY(paneltest::waitForIdle(runner, 10s));
        QCOMPARE(events, (QStringList{u"operation"_s, u"press"_s}));
        button.click(); // idle: at once
        QCOMPARE(events.size(), 3);
    }
};

// Makes the QApplication the widgets need. The moc output is included after it because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestChrome)
#include "tst_chrome.moc"
