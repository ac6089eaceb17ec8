#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTranslator>

#include "alertpanel/contentview.h"
#include "command/client.h"
#include "command/shell.h"
#include "compactpanel/contentview.h"
#include "controlpanel/contentview.h"
#include "standin/testkit/standinworld.h"
#include "tests/support/paneltest.h"
#include "tests/support/programwindows.h"
#include "toolkit/accessibility.h"
#include "toolkit/alert.h"
#include "toolkit/colors.h"
#include "toolkit/verbatimtext.h"
#include "toolkit/verbatimview.h"

using namespace Qt::StringLiterals;
namespace colors = toolkit::colors;

namespace {

// What root's side meets, set up in the stand-in world before the press.
enum class World {
    // Nothing is altered: the operation is expected to succeed.
    Run,
    // The authentication is called off by the person. That counts as neither success nor failure:
    // no alert, and the panel stays as it was.
    Dismiss,
    Deny,
    NoAgent,
    NoAuthority,
    ClientMissing,
    // This and the next two concern what the server delivers, so in the tables below they make an
    // install fail while the other operations still succeed.
    MemberOutOfPlace,
    BadSignature,
    Unreachable
};

// World::ClientMissing moves both aside under the same path plus ".away". prepare() and
// bringBackTheClient() have to agree on that suffix, or the client would not come back.
const QString kClientPrograms[] = {u"/opt/local/zorv/bin/zorv"_s,
                                   u"/opt/local/zorv/bin/zorv_macos_inst"_s};

// Called after cases of whatever world: a program without an ".away" copy is left alone. It also
// mends a half-done move, where the first program was put aside and the second could not be.
void bringBackTheClient() {
    for (const QString& program : kClientPrograms) {
        if (QFile::exists(program + u".away"_s)) {
            // QFile::rename() does not overwrite, so a file now standing at the path, such as a
            // client installed during the case, has to go first.
            QFile::remove(program);
            QFile::rename(program + u".away"_s, program);
        }
    }
}

// The server offers a signed client archive that also holds a file stored as `member`.
bool serveArchiveWith(const QString& member) {
    const QString dist = QLatin1String(standin::kControl) + u"/dist/custom/"_s;
    QDir().mkpath(dist);
    QProcess make;
    // The archive is stored under the arm64 name, which is also the name the long-reason test
    // expects in the refusal.
    make.start(QStringLiteral(ZORV_SOURCE_DIR "/standin/make-world"),
               {u"--keys"_s, QStringLiteral(ZORV_BUILD_DIR "/standin-keys"), u"--archive"_s,
                dist + QLatin1String(zorv::kArchiveArm64), u"--file"_s, member});
    // The server is switched to the custom archive after make-world has ended with exit code 0.
    // waitForFinished() is false when the process did not start or outlasts Qt's default timeout,
    // and the mode then stays untouched.
    return make.waitForFinished() && make.exitCode() == 0 &&
           standin::setMode("server-mode", "custom");
}

// False means the world could not be set up. Callers check it before opening a window, so a row
// stops there instead of judging the program in the wrong world.
bool prepare(World world) {
    switch (world) {
    case World::Run:
        return true;
    case World::Dismiss:
        return standin::setMode("elevator-mode", "dismiss");
    case World::Deny:
        return standin::setMode("elevator-mode", "deny");
    case World::NoAgent:
        // Asking with no dialog to ask in, as pkexec without an agent.
        return QFile::remove(QLatin1String(standin::kControl) + u"/agent"_s) ||
                       !QFile::exists(QLatin1String(standin::kControl) + u"/agent"_s)
                   ? standin::setMode("elevator-mode", "ask")
                   : false;
    case World::NoAuthority:
        return standin::setMode("elevator-mode", "no-authority");
    case World::ClientMissing:
        // Put aside, and back after the case: the world's reset keeps the client it finds.
        for (const QString& program : kClientPrograms) {
            // An ".away" file left from before would make the rename below fail, as
            // QFile::rename() refuses an existing target.
            QFile::remove(program + u".away"_s);
            if (!QFile::rename(program, program + u".away"_s)) {
                return false;
            }
        }
        return true;
    case World::MemberOutOfPlace:
        return serveArchiveWith(u"/root/planted"_s);
    case World::BadSignature:
        return standin::setMode("server-mode", "tampered");
    case World::Unreachable:
        return standin::setMode("server-mode", "unreachable");
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators points at a
    // World added without a case. This line serves a value outside the enum.
    return false;
}

// The panel's last output: the control and alert panels' own text, the compact panel's the
// program's.
QString lastOutput(const QString& program, QWidget* content) {
    // `program` and `content` must belong together: the name picks the class that the content is
    // cast to.
    if (program == u"ZORVApp"_s) {
        return qobject_cast<controlpanel::ContentView*>(content)->state().name;
    }
    if (program == u"zorvAlert"_s) {
        return qobject_cast<alertpanel::ContentView*>(content)->state().name;
    }
    // This text belongs to the process, not to a window, so `content` plays no part here.
    return QString::fromStdString(zorv::name());
}

// The control panel's three faces that tell what the client is: install, ON, OFF.
QList<QColor> faces(const QString& program, QWidget* content) {
    // The other programs give an empty list, which lets the callers compare without asking which
    // program they have: empty equals empty.
    if (program != u"ZORVApp"_s) {
        return {};
    }
    const auto& s = qobject_cast<controlpanel::ContentView*>(content)->state();
    // The order is a contract with Op::faces in the data below, where {gray, green, gray} means
    // that ON is lit.
    return {s.installcolor, s.oncolor, s.offcolor};
}

// Whether a screen reader finds `text` as a name or the text of something in the tree.
bool readsAloud(QAccessibleInterface* node, const QString& text) {
    // Qt returns null for an object without an accessible interface, so both the root and a child
    // may be null here.
    if (!node) {
        return false;
    }
    // The whole string has to match. A node that merely contains the text does not count, so a
    // headline run together with other words is not found.
    if (node->text(QAccessible::Name) == text || node->text(QAccessible::Value) == text) {
        return true;
    }
    for (int i = 0; i < node->childCount(); ++i) {
        if (readsAloud(node->child(i), text)) {
            return true;
        }
    }
    return false;
}

} // namespace

// QTest::addColumn() and QFETCH keep values in a QVariant, which needs the type declared. The
// macro specialises a Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(World)

class TestOutcomes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(standin::inSandbox(), "runs inside the stand-in world");
        // What a screen reader meets in the programs.
        toolkit::installAccessibility();
    }
    void init() { QVERIFY(paneltest::PanelFixture::startCase()); }
    // Qt Test calls this after each data row, a failed one included. Closing comes first, so no
    // window is open while the client's files move back.
    void cleanup() {
        QVERIFY(m_windows.closeAll());
        bringBackTheClient();
    }

    void aChangeSaysWhatHappened_data();
    void aChangeSaysWhatHappened();
    void setAddressSaysWhatHappened_data();
    void setAddressSaysWhatHappened();
    void aLongReasonShowsWholeInItsAlert_data();
    void aLongReasonShowsWholeInItsAlert();

private:
    // Shared by the three tests: each opens its window through it by program name, and cleanup()
    // closes whatever is open.
    ProgramWindows m_windows;
};

// Crosses each program's operations with nine worlds: 4 + 4 + 2 operations make 10, times 9 gives
// 90 rows.
void TestOutcomes::aChangeSaysWhatHappened_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<World>("world");
    QTest::addColumn<QString>("headline");        // of the alert; empty: none opens
    QTest::addColumn<QString>("reason");          // a part of its message
    QTest::addColumn<QString>("result");          // the last output when done
    QTest::addColumn<QList<QColor>>("donefaces"); // the control panel's faces when done

    struct Op {
        // The object name by which the test finds the button, also used in the row's tag.
        const char* button;
        const char* headline;
        const char* result;
        QList<QColor> faces;
    };
    const QColor gray = colors::gray();
    // The faces are those after success, in the order of faces(): after an install the first is
    // cyan and the two others are gray.
    const Op install{
        "installButton", "ZORV was not installed", "ZORV Installed", {colors::cyan(), gray, gray}};
    // A reload reports "ZORV ON" just as switching on does, but lights none of the three faces.
    const Op reload{"reloadButton", "ZORV was not reloaded", "ZORV ON", {gray, gray, gray}};
    const Op on{"onButton", "ZORV was not switched on", "ZORV ON", {gray, colors::green(), gray}};
    const Op off{"offButton", "ZORV was not switched off", "ZORV OFF", {gray, gray, colors::red()}};
    struct Case {
        const char* tag;
        World world;
        // Needed beside `reason`, which is empty for a cancelled case as well as for a successful
        // one.
        bool cancelled;
        const char* reason; // empty: done
    };
    // Root never started: the program's own calm words, never pkexec's "incident".
    const char* denied = "The authentication did not succeed";
    const char* noAgent = "No authentication agent is running";
    // The reason has to name the program by its path. It is matched as a part of the message, so
    // the longer path of the second client program would satisfy it too.
    const char* missing = "/opt/local/zorv/bin/zorv";
    const std::pair<const char*, QList<Op>> programs[] = {
        {"ZORVApp", {install, reload, on, off}},
        {"zorvAlert", {on, off, install, reload}},
        {"zorvAlert-compact", {on, off}},
    };
    for (const auto& [program, ops] : programs) {
        for (const Op& op : ops) {
            // These compare pointers, not characters. It works because the Ops in `programs` are
            // copies of the four above and keep the same literal's address.
            const bool isInstall = op.button == install.button;
            // Switching on and reloading need the installed client. With the client missing,
            // switching off and installing are still expected to succeed.
            const bool usesClient = op.button == on.button || op.button == reload.button;
            // Where a world does not touch the operation its reason is empty, and the row demands
            // plain success. The bad signature, for instance, must not disturb the off button.
            const Case cases[] = {
                {"done", World::Run, false, ""},
                {"cancelled", World::Dismiss, true, ""},
                {"not authorised", World::Deny, false, denied},
                {"no agent", World::NoAgent, false, noAgent},
                {"polkit not running", World::NoAuthority, false,
                 "authorization service (polkit) is not running"},
                {"client missing", World::ClientMissing, false, usesClient ? missing : ""},
                {"member out of place", World::MemberOutOfPlace, false,
                 isInstall ? "member \"/root/planted\"" : ""},
                {"bad signature", World::BadSignature, false,
                 isInstall ? "its signature is missing or is not for this archive" : ""},
                {"server unreachable", World::Unreachable, false,
                 isInstall ? "zorv_macos_dist_arm64.tgz failed: (" : ""},
            };
            for (const Case& c : cases) {
                // Take "offButton, client missing": not cancelled and no reason, so done is true,
                // the headline stays empty, and "ZORV OFF" with the red face is expected. A
                // cancelled row has no headline either, but a null result and three gray faces. A
                // failing row still carries the operation's result and faces, which the test does
                // not read, because it compares with the state before the press.
                const bool done = !c.cancelled && !*c.reason;
                QTest::addRow("%s %s, %s", program, op.button, c.tag)
                    << QString::fromLatin1(program) << QByteArray(op.button) << c.world
                    << (done || c.cancelled ? QString() : QString::fromLatin1(op.headline))
                    << QString::fromLatin1(c.reason)
                    << (c.cancelled ? QString() : QString::fromLatin1(op.result))
                    << (c.cancelled ? QList<QColor>{gray, gray, gray} : op.faces);
            }
        }
    }
}

void TestOutcomes::aChangeSaysWhatHappened() {
    QFETCH(QString, program);
    QFETCH(QByteArray, button);
    QFETCH(World, world);
    QFETCH(QString, headline);
    QFETCH(QString, reason);
    QFETCH(QString, result);
    QFETCH(QList<QColor>, donefaces);
    // A known output goes in before the window opens. `before` is still read from the open window
    // below rather than assumed to be this text.
    zorv::recordOutput("before");
    QVERIFY(prepare(world));
    toolkit::Window* window = m_windows.open(program);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QWidget* content = window->content();
    // Read once the window is up and before the click: the baseline for rows in which nothing may
    // change.
    const QString before = lastOutput(program, content);
    const QList<QColor> facesBefore = faces(program, content);

    paneltest::click(content->findChild<QWidget*>(QLatin1String(button)));
    // Without this wait, an alert could seem absent just because the operation was still running.
    QVERIFY(ProgramWindows::idle());

    const QList<toolkit::Alert*> alerts = toolkit::Alert::presented(window);
    // No headline covers two outcomes, done and cancelled. They differ in `result`, which is null
    // when cancelled.
    if (headline.isEmpty()) {
        // value(0) gives null on an empty list, where first() may not be called, so the failure
        // text can be built whether or not an alert is there.
        QVERIFY2(alerts.isEmpty(),
                 qPrintable(alerts.value(0) ? alerts.first()->message() : QString()));
        // A cancelled row has to show the old output, a finished one its own, such as "ZORV ON".
        QCOMPARE(lastOutput(program, content), result.isEmpty() ? before : result);
        QCOMPARE(faces(program, content), program == u"ZORVApp"_s ? donefaces : QList<QColor>());
        return;
    }
    // One alert over the window: the operation's headline and the reason verbatim; the last
    // output and the faces stay as they were.
    QCOMPARE(alerts.size(), 1);
    toolkit::Alert* alert = alerts.first();
    QVERIFY(QTest::qWaitForWindowExposed(alert));
    QCOMPARE(alert->title(), headline);
    const QString message = alert->message();
    QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY2(!message.contains(u"incident"_s), qPrintable(message));
    QCOMPARE(lastOutput(program, content), before);
    QCOMPARE(faces(program, content), facesBefore);
    // A screen reader finds the headline and the reason.
    QVERIFY(readsAloud(QAccessible::queryAccessibleInterface(alert), headline));
    // OK closes it.
    QPointer<toolkit::Alert> open = alert;
    // The QPointer turns null if the alert is deleted on closing, so the wait below accepts both a
    // hidden and a deleted alert.
    paneltest::type(alert, Qt::Key_Return);
    QTRY_VERIFY(!open || !open->isVisible());
    QVERIFY(toolkit::Alert::presented(window).isEmpty());
}

// Set Address, typed into its alert and confirmed with Return: refused or failed, one alert
// says so and why; done or cancelled, none.
void TestOutcomes::setAddressSaysWhatHappened_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<World>("world");
    QTest::addColumn<QString>("reason"); // a part of the alert's message; empty: no alert
    // Kept apart from `reason` because "done" and "cancelled" both open no alert; the client's log
    // tells them apart.
    QTest::addColumn<bool>("sent");      // the client got the address
    for (const char* program : {"ZORVApp", "zorvAlert"}) {
        QTest::addRow("%s, done", program)
            << QString::fromLatin1(program) << World::Run << QString() << true;
        QTest::addRow("%s, cancelled", program)
            << QString::fromLatin1(program) << World::Dismiss << QString() << false;
        QTest::addRow("%s, not authorised", program)
            << QString::fromLatin1(program) << World::Deny
            << u"The authentication did not succeed"_s << false;
        QTest::addRow("%s, no agent", program) << QString::fromLatin1(program) << World::NoAgent
                                               << u"No authentication agent is running"_s << false;
        // There is no program to start here, so the log cannot hold the call.
        QTest::addRow("%s, client missing", program)
            << QString::fromLatin1(program) << World::ClientMissing << u"/opt/local/zorv/bin/zorv"_s
            << false;
    }
}

void TestOutcomes::setAddressSaysWhatHappened() {
    QFETCH(QString, program);
    QFETCH(World, world);
    QFETCH(QString, reason);
    QFETCH(bool, sent);
    const QString address = u"10.9.8.7"_s;
    QVERIFY(prepare(world));
    toolkit::Window* window = m_windows.open(program);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QWidget* content = window->content();

    paneltest::click(content->findChild<QWidget*>(u"setAddressButton"_s));
    toolkit::Alert* ask = paneltest::waitForAlert(content);
    QVERIFY(ask);
    QVERIFY(QTest::qWaitForWindowExposed(ask));
    auto* field = ask->findChild<QLineEdit*>(u"alertTextField"_s);
    QVERIFY(field);
    // Typed characters then replace whatever the field opened with instead of being added to it.
    field->selectAll();
    QTest::keyClicks(field, address);
    paneltest::type(ask, Qt::Key_Return);
    QVERIFY(ProgramWindows::idle());

    // Each entry is one logged command line, program first. contains() allows for other calls in
    // the log and still demands that the three arguments match exactly.
    const QList<QList<QByteArray>> calls = standin::argvs("client.log");
    const QList<QByteArray> expected{"/opt/local/zorv/bin/zorv", "-ga", address.toUtf8()};
    // Checked in both directions: a refused or cancelled request must leave no such call behind.
    QCOMPARE(calls.contains(expected), sent);
    // The alert that asked for the address has to be gone by now, or it would be counted here as
    // well.
    const QList<toolkit::Alert*> alerts = toolkit::Alert::presented(window);
    if (reason.isEmpty()) {
        QVERIFY2(alerts.isEmpty(),
                 qPrintable(alerts.value(0) ? alerts.first()->message() : QString()));
        return;
    }
    QCOMPARE(alerts.size(), 1);
    QCOMPARE(alerts.first()->title(), u"The address was not set"_s);
    QVERIFY2(alerts.first()->message().contains(reason), qPrintable(alerts.first()->message()));
}

// A reason wider than its alert, an install refused for a member with a long name: it wraps
// inside the alert, never behind a sideways scroll bar, and keeps every character root wrote.
void TestOutcomes::aLongReasonShowsWholeInItsAlert_data() {
    QTest::addColumn<QString>("member"); // stored in the archive, named in the reason
    QTest::addColumn<bool>("german");
    QTest::addColumn<QString>("headline");
    const QString words[] = {u"installation"_s,       u"configuration"_s,   u"distribution"_s,
                             u"authentication"_s,     u"notwithstanding"_s, u"characteristically"_s,
                             u"incomprehensibility"_s};
    QString longWords = u"/root/planted"_s;
    // The name starts at 13 characters and takes the words in turn. After 19 words it has 304, one
    // short of the limit, so a twentieth brings it to 323. The spaces give the text places to
    // wrap.
    for (int i = 0; longWords.size() < 305; ++i) {
        longWords += u' ' + words[i % std::size(words)];
    }
    // Has no space in 206 characters, so wrapping has to break inside the word.
    const QString unbroken = u"/root/"_s + QString(200, u'w');
    for (const auto& [tag, member] :
         {std::pair{"long words", longWords}, {"unbroken word", unbroken}}) {
        QTest::addRow("%s, English", tag) << member << false << u"ZORV was not installed"_s;
        QTest::addRow("%s, German", tag) << member << true << u"ZORV wurde nicht installiert"_s;
    }
}

void TestOutcomes::aLongReasonShowsWholeInItsAlert() {
    QFETCH(QString, member);
    QFETCH(bool, german);
    QFETCH(QString, headline);
    QTranslator translator;
    // Installed before the window opens, so that the headline is looked up in German. The reason
    // expected below is the same in both languages.
    if (german) {
        QVERIFY(translator.load(QLocale(QLocale::German), u"zorv"_s, u"_"_s, u":/i18n"_s));
        QCoreApplication::installTranslator(&translator);
    }
    // Declared after the translator and therefore run before its destruction, also when a failed
    // check returns early.
    const auto untranslated = qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });
    QVERIFY(serveArchiveWith(member));
    toolkit::Window* window = m_windows.open(u"ZORVApp"_s);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    paneltest::click(window->content()->findChild<QWidget*>(u"installButton"_s));
    QVERIFY(ProgramWindows::idle());
    toolkit::Alert* alert = paneltest::onlyAlert(window);
    QVERIFY(alert);
    QVERIFY(QTest::qWaitForWindowExposed(alert));
    QCOMPARE(alert->title(), headline);
    // The two-argument arg() fills both places in one pass, so a "%1" inside the first value would
    // not be replaced by the second.
    const QString reason =
        u"zorv install: refused %1: member \"%2\": stored absolute outside /opt/local/"_s.arg(
            QLatin1String(zorv::kArchiveArm64), member);
    QCOMPARE(alert->message(), reason);

    // All of it in view: no sideways bar, every character drawn inside the text's viewport,
    // the alert on the screen.
    toolkit::VerbatimView* area = alert->messageArea();
    toolkit::VerbatimText* text = alert->messageText();
    const QScrollBar* across = area->horizontalBar();
    // A bar that is visible but has range 0 has nothing to scroll to and is accepted.
    QVERIFY2(!across->isVisible() || across->maximum() == 0,
             qPrintable(u"a sideways bar of range %1"_s.arg(across->maximum())));
    const QRect port = area->viewport()->rect();
    for (int i = 0; i < reason.size(); ++i) {
        // characterRect() answers in the text's own coordinates, so the corner is mapped to the
        // viewport before comparing. QRect::contains() is false for a null rectangle, so a
        // character without a drawn place fails too.
        const QRect drawn = text->characterRect(i);
        const QRect shown(text->mapTo(area->viewport(), drawn.topLeft()), drawn.size());
        QVERIFY2(port.contains(shown),
                 qPrintable(u"character %1 ('%2') at %3,%4, the viewport is %5x%6"_s.arg(i)
                                .arg(reason[i])
                                .arg(shown.left())
                                .arg(shown.top())
                                .arg(port.width())
                                .arg(port.height())));
    }
    QVERIFY(alert->frameGeometry().width() <= alert->screen()->availableGeometry().width());

    // Copied, and read by a screen reader, as root wrote it.
    QGuiApplication::clipboard()->clear();
    // Ctrl+A and Ctrl+C have to act on the message, hence the click on it first. The clipboard was
    // emptied above, so the text compared below comes from this copy.
    paneltest::click(text);
    paneltest::type(alert, Qt::Key_A, Qt::ControlModifier);
    paneltest::type(alert, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), reason);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(text);
    QVERIFY(node && node->textInterface());
    QCOMPARE(node->textInterface()->text(0, node->textInterface()->characterCount()), reason);
    QVERIFY(readsAloud(QAccessible::queryAccessibleInterface(alert), headline));
}

// Supplies main() with a QApplication. The moc output is included below because the Q_OBJECT class
// is defined in a .cpp file.
QTEST_MAIN(TestOutcomes)
#include "tst_outcomes.moc"
