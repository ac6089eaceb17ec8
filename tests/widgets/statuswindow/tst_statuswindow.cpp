#include <QApplication>
#include <QFile>
#include <QLayout>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <optional>

#include "command/client.h"
#include "command/shell.h"
#include "standin/testkit/standinworld.h"
#include "statuswindow/contentview.h"
#include "statuswindow/zorvinfoapp.h"
#include "tests/support/paneltest.h"
#include "toolkit/busyspinner.h"
#include "toolkit/operationrunner.h"
#include "toolkit/symbolimage.h"
#include "toolkit/verbatimtext.h"
#include "toolkit/window.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using statuswindow::ContentView;

namespace {

const QString kClient = u"/opt/local/zorv/bin/zorv"_s;

void setClientMode(const QString& mode) {
    QVERIFY(standin::setMode("client-mode", mode.toUtf8().constData()));
}

// What the command prints when run directly, stdout and stderr in one stream: the reference
// the window must show byte for byte.
QByteArray direct(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Waiting also drains the pipe into the process object, so megabytes of output can't block the
    // program. A program that doesn't start, or outlasts 30 s, yields just the bytes that have
    // arrived.
    p.waitForFinished(30000);
    return p.readAll();
}

// The calls of `zorv -s` in the stand-in client's log.
qsizetype statusCalls() {
    return paneltest::clientCalls({"-s"}).size();
}

// The child is used unchecked, so the view must be non-null and hold a VerbatimText of that name.
// Tests call this once hasStatus() is true; before that there is no answer to compare.
QString shownText(const ContentView* view) {
    return view->findChild<toolkit::VerbatimText*>(u"statusText"_s)->text();
}

} // namespace

// Apart from the fixture slots, Qt Test runs each private slot as a test, once per row where a
// slot of the same name ending in _data supplies rows, with init() before and cleanup() after
// every run.
class TestStatusWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QFile::exists(kClient), "runs inside the stand-in world");
        m_group = statuswindow::zorvinfoApp::scene(toolkit::OperationRunner::instance());
    }
    void init() { setClientMode(u"normal"_s); }
    void cleanup() {
        // Idle comes first: no command may still be running for a window when that window is
        // deleted, or when the client is moved back.
        QVERIFY(paneltest::waitForIdle(toolkit::OperationRunner::instance(), 60s));
        for (toolkit::Window* w : m_group->windows()) {
            delete w;
        }
        // Restored here and not in the test, because a failed check returns from the test at once
        // and later tests would find no client.
        if (QFile::exists(kClient + u".away"_s)) {
            QFile::rename(kClient + u".away"_s, kClient);
        }
    }

    void showsTheStatusVerbatimUnderTheGlobe() {
        const QByteArray expected = direct(kClient, {u"-s"_s});
        // Guards the comparison below: an empty reference, as from a client that failed to start,
        // would prove nothing.
        QVERIFY(expected.contains('\n'));
        toolkit::Window* w = m_group->openWindow();
        auto* view = qobject_cast<ContentView*>(w->content());
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(view->hasStatus(), 30000);
        QCOMPARE(shownText(view).toUtf8(), expected);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto* globe = view->findChild<toolkit::SymbolImage*>(u"globe"_s);
        auto* text = view->findChild<toolkit::VerbatimText*>(u"statusText"_s);
        QVERIFY(globe->isVisible() && text->isVisible());
        QVERIFY(globe->geometry().bottom() < text->mapTo(view, QPoint(0, 0)).y());
        // One pixel of slack for rounding: a globe 65 wide in a view 400 wide belongs at 167.5, so
        // its centre is at 199 or 200 while the view's is at 199.
        QVERIFY(qAbs(globe->geometry().center().x() - view->rect().center().x()) <= 1);
        // Every line shows: the window is as tall as the text asks, and nothing scrolls.
        QVERIFY(text->height() >= text->sizeHint().height());
        for (const QWidget* bar : view->findChildren<QScrollBar*>()) {
            QVERIFY(!bar->isVisible());
        }
        QVERIFY(!(w->windowFlags() & Qt::FramelessWindowHint));
    }

    // The window is there at once, busy, before the command has ended.
    void opensAtOnceWhileTheStatusIsRead() {
        // A slow answer leaves time to inspect the waiting state; in the normal mode the status
        // could arrive before the window is exposed.
        setClientMode(u"slow"_s);
        toolkit::Window* w = m_group->openWindow();
        auto* view = qobject_cast<ContentView*>(w->content());
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(!view->hasStatus());
        QVERIFY(view->globe()->isVisible());
        QVERIFY(w->spinner()->isVisible());
        QCOMPARE(w->cursor().shape(), Qt::BusyCursor);
        // Where the text will be, below the globe, not over it.
        const QRect globe(view->globe()->mapTo(w, QPoint(0, 0)), view->globe()->size());
        QVERIFY(w->spinner()->geometry().top() > globe.bottom());
        QTRY_VERIFY_WITH_TIMEOUT(view->hasStatus(), 30000);
        QVERIFY(!w->spinner()->isVisible());
        QCOMPARE(shownText(view).toUtf8(), direct(kClient, {u"-s"_s}));
    }

    // The status asked for before the window exists: the window shows once it is there, with
    // the text in its first frame, at its final size and with the pointer it keeps (not a busy
    // one it would drop at once), or after the bound without it, busy.
    void firstWindowWaitsBrieflyForTheStatusReadAhead_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("boundMs");
        QTest::addColumn<bool>("textAtShow");
        // The bound is an upper limit, not a delay: 30 s is ample for the normal client, while 100
        // ms runs out before the slow one answers.
        QTest::newRow("status within the bound") << u"normal"_s << 30000 << true;
        QTest::newRow("status later than the bound") << u"slow"_s << 100 << false;
    }
    void firstWindowWaitsBrieflyForTheStatusReadAhead() {
        QFETCH(QString, mode);
        QFETCH(int, boundMs);
        QFETCH(bool, textAtShow);
        setClientMode(mode);
        toolkit::OperationRunner* runner = toolkit::OperationRunner::instance();
        // The order matters: the read starts before group or window exist, the wait gives it up to
        // boundMs to finish, and only then is the window opened.
        ContentView::readAhead(runner, zorv::startShell(zorv::kStatusCommand));
        const auto group = statuswindow::zorvinfoApp::scene(runner);
        statuswindow::zorvinfoApp::waitForReadAhead(*group, std::chrono::milliseconds(boundMs));
        toolkit::Window* w = group->openWindow();
        auto* view = qobject_cast<ContentView*>(w->content());
        QVERIFY(!w->isVisible());

        // Records the window's state at its first Show event, before the window itself handles it;
        // a check made after waiting could see a later state. An empty hadText means not shown
        // yet, and once it is set further Show events are ignored.
        struct FirstShow : QObject {
            ContentView* view = nullptr;
            std::optional<bool> hadText;
            QSize size;
            bool busy = false;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() == QEvent::Show && !hadText) {
                    auto* window = static_cast<QWidget*>(watched);
                    hadText = view->hasStatus();
                    size = window->size();
                    busy = window->testAttribute(Qt::WA_SetCursor) &&
                           window->cursor().shape() == Qt::BusyCursor;
                }
                return false;
            }
        } first;
        first.view = view;
        w->installEventFilter(&first);
        QTRY_VERIFY_WITH_TIMEOUT(first.hadText.has_value(), 30000);
        QCOMPARE(*first.hadText, textAtShow);
        QCOMPARE(first.busy, !textAtShow);
        QTRY_VERIFY_WITH_TIMEOUT(view->hasStatus(), 30000);
        QCOMPARE(shownText(view).toUtf8(), direct(kClient, {u"-s"_s}));
        // With the text there from the start, events handled after exposure must not resize the
        // window. Without it the size may still change when the text arrives, so that row is left
        // out.
        if (textAtShow) {
            QVERIFY(QTest::qWaitForWindowExposed(w));
            QCoreApplication::processEvents();
            QCOMPARE(w->size(), first.size);
        }
        // This window belongs to the local group, which cleanup() doesn't touch, so the test
        // deletes it itself, after the runner is idle.
        QVERIFY(paneltest::waitForIdle(runner, 60s));
        w->removeEventFilter(&first);
        delete w;
    }

    void clientMissingShowsTheShellsMessage() {
        QVERIFY(QFile::rename(kClient, kClient + u".away"_s));
        // The message comes from the shell, not the client, so the reference runs the same command
        // line through zsh, after the rename.
        const QByteArray expected =
            direct(u"/bin/zsh"_s, {u"-c"_s, QString::fromLatin1(zorv::kStatusCommand)});
        QVERIFY(expected.contains("no such file or directory"));
        toolkit::Window* w = m_group->openWindow();
        auto* view = qobject_cast<ContentView*>(w->content());
        QTRY_VERIFY_WITH_TIMEOUT(view->hasStatus(), 30000);
        QCOMPARE(shownText(view).toUtf8(), expected);
        QVERIFY(w->isVisible());
    }

    void emptyOutputLeavesTheGlobeAlone() {
        setClientMode(u"empty"_s);
        toolkit::Window* w = m_group->openWindow();
        auto* view = qobject_cast<ContentView*>(w->content());
        // hasStatus() means the command has been answered, even with nothing: it turns true here
        // though the text stays empty and hidden.
        QTRY_VERIFY_WITH_TIMEOUT(view->hasStatus(), 30000);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(shownText(view), QString());
        QVERIFY(!view->findChild<toolkit::VerbatimText*>(u"statusText"_s)->isVisible());
        QVERIFY(view->globe()->isVisible());
        // Nothing but the globe and the padding: the place kept for the spinner is gone.
        QTRY_COMPARE(w->height(), view->layout()->contentsMargins().top() +
                                      view->globe()->height() +
                                      view->layout()->contentsMargins().bottom());
    }

    void invalidUtf8IsReplacedNotDropped() {
        setClientMode(u"invalid-utf8"_s);
        toolkit::Window* w = m_group->openWindow();
        auto* view = qobject_cast<ContentView*>(w->content());
        QTRY_VERIFY_WITH_TIMEOUT(view->hasStatus(), 30000);
        const QString text = shownText(view);
        QVERIFY(text.contains(QChar(0xFFFD)));
        // The client's raw bytes can't be the reference here. A stray byte 0xFF, say, is shown as
        // U+FFFD, which goes back to UTF-8 as EF BF BD, so the text is compared with runShell(),
        // which has to yield the replaced form too.
        QCOMPARE(text.toUtf8(), QByteArray::fromStdString(zorv::runShell(zorv::kStatusCommand)));
    }

    // A million lines: all of them in the one text element, none dropped.
    void everyLineOfALongStatusIsShown() {
        setClientMode(u"lines"_s);
        const QByteArray expected = direct(kClient, {u"-s"_s});
        toolkit::Window* w = m_group->openWindow();
        auto* view = qobject_cast<ContentView*>(w->content());
        QTRY_VERIFY_WITH_TIMEOUT(view->hasStatus(), 60000);
        QVERIFY(shownText(view).toUtf8() == expected); // not QCOMPARE: no 12 MB in the log
        auto* text = view->findChild<toolkit::VerbatimText*>(u"statusText"_s);
        // Breaks and lines agree in number because the last line has its break too; it ends that
        // line and starts no new one.
        QCOMPARE(text->lineCount(), int(expected.count('\n')));
        QVERIFY(text->lineCount() >= 1000000);
    }

    // Taller or wider than the screen: the window stays within the screen's available area and
    // shows the status from its first line, the rest a key away.
    void hugeStatusShowsItsStartWithinTheScreen_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("a million lines") << u"lines"_s << u"line 0"_s;
        QTest::newRow("100 MiB of wide lines") << u"huge"_s << QString(1023, u'x');
    }
    void hugeStatusShowsItsStartWithinTheScreen() {
        QFETCH(QString, mode);
        QFETCH(QString, firstLine);
        setClientMode(mode);
        toolkit::Window* w = m_group->openWindow();
        auto* view = qobject_cast<ContentView*>(w->content());
        QTRY_VERIFY_WITH_TIMEOUT(view->hasStatus(), 60000);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto* text = view->findChild<toolkit::VerbatimText*>(u"statusText"_s);
        QVERIFY(shownText(view).startsWith(firstLine + u'\n'));
        const QRect screen = w->screen()->availableGeometry();
        QTRY_VERIFY2(screen.contains(w->frameGeometry()),
                     qPrintable(u"window at %1,%2 %3x%4 on %5x%6"_s.arg(w->frameGeometry().x())
                                    .arg(w->frameGeometry().y())
                                    .arg(w->frameGeometry().width())
                                    .arg(w->frameGeometry().height())
                                    .arg(screen.width())
                                    .arg(screen.height())));
        // The globe, then the first line at the top of the text, both inside the window.
        const QRect globe(view->globe()->mapTo(w, QPoint(0, 0)), view->globe()->size());
        QVERIFY(w->rect().contains(globe));
        const QRect first = text->characterRect(0);
        const QRect shown(text->mapTo(w, first.topLeft()), first.size());
        QVERIFY(shown.top() > globe.bottom());
        QVERIFY2(w->rect().contains(shown),
                 qPrintable(u"first character at %1,%2"_s.arg(shown.x()).arg(shown.y())));
        // visibleRegion() leaves out what parent widgets clip, so this fails if the first line is
        // inside the window but scrolled out of sight.
        QVERIFY(text->visibleRegion().boundingRect().contains(first));
        // A scroll bar says that more follows, and the keyboard reaches the last line.
        QScrollBar* bar = nullptr;
        for (QScrollBar* b : view->findChildren<QScrollBar*>()) {
            if (b->orientation() == Qt::Vertical && b->isVisible()) {
                bar = b;
            }
        }
        QVERIFY(bar);
        QCOMPARE(bar->value(), 0);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_End,
                        Qt::ControlModifier);
        QCOMPARE(bar->value(), bar->maximum());
    }

    void eachWindowReadsTheStatusAnew() {
        const qsizetype before = statusCalls();
        toolkit::Window* first = m_group->openWindow();
        auto* one = qobject_cast<ContentView*>(first->content());
        QTRY_VERIFY_WITH_TIMEOUT(one->hasStatus(), 30000);
        const QString firstText = shownText(one);
        QVERIFY(!firstText.isEmpty());
        // One window, one run of the command; the second window below must add exactly one more.
        QCOMPARE(statusCalls(), before + 1);

        setClientMode(u"empty"_s); // the client's answer changes between the two windows
        QVERIFY(QTest::qWaitForWindowActive(first));
        QSignalSpy opened(m_group.get(), &toolkit::WindowGroup::windowOpened);
        QTest::keyClick(first, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(opened.count(), 1);
        auto* two = qobject_cast<ContentView*>(m_group->windows().last()->content());
        QVERIFY(two && two != one);
        QTRY_VERIFY_WITH_TIMEOUT(two->hasStatus(), 30000);
        QCOMPARE(shownText(two), QString());
        QCOMPARE(shownText(one), firstText);
        QCOMPARE(statusCalls(), before + 2);
    }

    void statusThatNeverEndsGivesTheTimeoutText() {
        setClientMode(u"hang"_s);
        const auto timeout = 1500ms;
        toolkit::OperationRunner runner(nullptr, timeout);
        const auto group = statuswindow::zorvinfoApp::scene(&runner);
        toolkit::Window* w = group->openWindow();
        auto* view = qobject_cast<ContentView*>(w->content());
        QVERIFY(!view->hasStatus());
        QTRY_VERIFY_WITH_TIMEOUT(view->hasStatus(), 20000);
        const QString notice = QString::fromStdString(zorv::timeoutNotice(timeout));
        // Output that came before the limit may precede the notice, so just the end is compared.
        QVERIFY2(shownText(view).endsWith(notice), qPrintable(shownText(view)));
        // The runner is a local object, so its work has to be over before it goes out of scope.
        QVERIFY(paneltest::waitForIdle(&runner));
    }

private:
    std::unique_ptr<toolkit::WindowGroup> m_group;
};

QTEST_MAIN(TestStatusWindow)
#include "tst_statuswindow.moc"
