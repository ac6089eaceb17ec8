#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>

#include "standin/testkit/standinworld.h"
#include "tests/support/programwindows.h"
#include "toolkit/alert.h"
#include "toolkit/application.h"
#include "toolkit/outputtext.h"

// Every window of every program as a screen reader sees it, through the same accessibility
// interfaces that the platform bridge reads, and driven by the keyboard alone.
namespace {

// What a screen reader announces as something to read or use: these roles, and whatever takes
// the focus or a press. Each needs a name; what takes a press needs a role beyond Client.
bool isControl(QAccessibleInterface* node) {
    switch (node->role()) {
    case QAccessible::PushButton:
    case QAccessible::Link:
    case QAccessible::EditableText:
    case QAccessible::StaticText:
    case QAccessible::Graphic:
    case QAccessible::Animation:
    case QAccessible::Dialog:
    case QAccessible::Window:
        return true;
    default:
        // Any other role counts once it takes the focus or offers a press. The action interface
        // may be null, so it is tested before its action names are read.
        return node->state().focusable ||
               (node->actionInterface() && node->actionInterface()->actionNames().contains(
                                               QAccessibleActionInterface::pressAction()));
    }
}

// Filled by walk(), which appends to it, so several trees can be gathered in one Seen and judged
// together.
struct Seen {
    QStringList problems;
    QStringList controls; // "role name", in tree order
};

// A node need not stand for a QObject; its object name is then left empty, and the accessible name
// and role number still identify it in a failure message.
QString describe(QAccessibleInterface* node) {
    QObject* object = node->object();
    return QStringLiteral("%1 \"%2\" (role %3)")
        .arg(object ? object->objectName() : QString(), node->text(QAccessible::Name))
        .arg(int(node->role()));
}

// Visits a node before its children, which gives the order of Seen::controls. The walk goes on
// after a problem, so one failure lists them all.
void walk(QAccessibleInterface* node, Seen& seen) {
    if (!node || node->state().invisible) {
        return; // hidden: not read, and neither is anything inside it
    }
    if (isControl(node)) {
        // Trimmed, so a name made of spaces counts as missing.
        const QString name = node->text(QAccessible::Name).trimmed();
        if (name.isEmpty()) {
            seen.problems << QStringLiteral("no name: ") + describe(node);
        }
        const QAccessibleActionInterface* actions = node->actionInterface();
        // Client is the role Qt gives a plain widget. With a press action on top, a reader would
        // offer the press without saying what kind of thing is pressed.
        if (node->role() == QAccessible::Client && actions &&
            actions->actionNames().contains(QAccessibleActionInterface::pressAction())) {
            seen.problems << QStringLiteral("no role: ") + describe(node);
        }
        // The role is written as its number, the same form that reads() builds for the mustRead
        // column; the two have to stay in step.
        seen.controls << QStringLiteral("%1 %2").arg(int(node->role())).arg(name);
    }
    for (int i = 0; i < node->childCount(); ++i) {
        walk(node->child(i), seen);
    }
}

// Qt keeps the interface in its own cache and deletes it with the widget, so callers must not
// delete it.
QAccessibleInterface* accessible(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget);
}

bool idle() {
    return ProgramWindows::idle();
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void everyControlIsNamed_data();
    void everyControlIsNamed();
    void hiddenLinksAreNotRead();
    void tabReachesEveryButton_data();
    void tabReachesEveryButton();
    void spacePressesTheFocusedButton_data();
    void spacePressesTheFocusedButton();
    void windowCommandsFromTheKeyboard_data();
    void windowCommandsFromTheKeyboard();
    void alertAnswersTheKeyboard_data();
    void alertAnswersTheKeyboard();
    void alertIsAModalDialogFocusedOnItsAnswer_data();
    void alertIsAModalDialogFocusedOnItsAnswer();
    void textViewsReadThroughTheTextInterface_data();
    void textViewsReadThroughTheTextInterface();
    void hugeOutputIsNamedShortly_data();
    void hugeOutputIsNamedShortly();
    void keyboardReachesSelectsAndCopiesTheDetailText();

private:
    toolkit::Window* open(const QString& program);
    toolkit::Alert* press(toolkit::Window* window, const QString& button);
    QWidget* detailText(toolkit::Window* window);
    QWidget* reach(const QString& program, const QStringList& path, const QString& view);
    void programs();

    std::unique_ptr<ProgramWindows> m_windows;
};

void TestAccessibility::initTestCase() {
    // Checked before any window exists, because the tests press buttons that run commands. When
    // initTestCase() fails, QtTest runs none of the test functions.
    QVERIFY2(standin::inSandbox(), "runs inside the stand-in world");
    toolkit::setUpApplication(*qobject_cast<QApplication*>(QCoreApplication::instance()),
                              QStringLiteral("ZORVApp"));
    m_windows = std::make_unique<ProgramWindows>();
}

void TestAccessibility::init() {
    QVERIFY(standin::reset());
}

// QtTest calls this after a failed test function as well, so a window left open by an early return
// is closed here.
void TestAccessibility::cleanup() {
    QVERIFY(m_windows->closeAll());
}

// Gives null when the window does not become active or the program does not settle. Callers check
// the result before they send keys, since keyboard focus depends on an active window.
toolkit::Window* TestAccessibility::open(const QString& program) {
    toolkit::Window* window = m_windows->open(program);
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window) || !idle()) {
        return nullptr;
    }
    return window;
}

// Presses a button of the window by its accessible action and returns the alert that opens.
toolkit::Alert* TestAccessibility::press(toolkit::Window* window, const QString& button) {
    // A wrong button name, a widget with no accessible interface and one with no actions all end
    // in null, which the callers report as a failed check.
    auto* widget = window->findChild<QAbstractButton*>(button);
    QAccessibleInterface* node = widget ? accessible(widget) : nullptr;
    if (!node || !node->actionInterface()) {
        return nullptr;
    }
    // A push button's press animates first, then clicks; the alert opens once the output is in.
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The command behind the button runs first, so the wait allows up to 30 s for its output.
    if (!QTest::qWaitFor([window] { return !toolkit::Alert::presented(window).isEmpty(); },
                         30000)) {
        return nullptr;
    }
    const QList<toolkit::Alert*> alerts = toolkit::Alert::presented(window);
    // Exactly one alert is accepted: two at the same time also give null.
    return alerts.size() == 1 ? alerts.first() : nullptr;
}

// Shared by the tests that run once per program; it adds the one column they fetch.
void TestAccessibility::programs() {
    QTest::addColumn<QString>("program");
    for (const char* program : {"ZORVApp", "zorvAlert", "zorvAlert-compact", "zorvinfo"}) {
        QTest::newRow(program) << QString::fromLatin1(program);
    }
}

void TestAccessibility::everyControlIsNamed_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("path"); // buttons pressed in turn; "OK" answers the alert
    QTest::addColumn<QString>("mustRead"); // a "role name" that the tree must hold
    // For example, reads(A::Link, "ZORV web site") gives the number of the Link role, a space and
    // the name, which is compared as a whole with the entries made by walk().
    const auto reads = [](QAccessible::Role role, const char* name) -> QString {
        return QString::number(int(role)) + QLatin1Char(' ') + QString::fromUtf8(name);
    };
    const auto row = [](const char* tag, const char* program, QStringList path,
                        const QString& mustRead) {
        QTest::newRow(tag) << QString::fromLatin1(program) << path << mustRead;
    };
    const QStringList none;
    const QStringList about{QStringLiteral("aboutButton")};
    // Press About, then answer the alert: the walk then finds the detail view in the window, with
    // no alert open any more.
    const QStringList detail{QStringLiteral("aboutButton"), QStringLiteral("OK")};
    const QStringList address{QStringLiteral("setAddressButton")};
    using A = QAccessible;

    row("ZORVApp", "ZORVApp", none, reads(A::Link, "ZORV web site"));
    row("ZORVApp chrome", "ZORVApp", none, reads(A::PushButton, "Minimise"));
    row("ZORVApp window", "ZORVApp", none, reads(A::Window, "ZORVApp"));
    row("ZORVApp About alert", "ZORVApp", about, reads(A::Dialog, "Attention"));
    row("ZORVApp address alert", "ZORVApp", address, reads(A::EditableText, "Enter address"));
    row("ZORVApp detail", "ZORVApp", detail, reads(A::StaticText, "Last output"));
    row("zorvAlert", "zorvAlert", none, reads(A::PushButton, "Set Address"));
    row("zorvAlert site link", "zorvAlert", none, reads(A::Link, "www.zorv.example"));
    row("zorvAlert About alert", "zorvAlert", about, reads(A::PushButton, "OK"));
    row("zorvAlert address alert", "zorvAlert", address, reads(A::EditableText, "Enter address"));
    row("zorvAlert detail", "zorvAlert", detail, reads(A::EditableText, "Last output"));
    row("zorvAlert-compact", "zorvAlert-compact", none, reads(A::PushButton, "OFF"));
    row("zorvAlert-compact detail", "zorvAlert-compact", detail,
        reads(A::EditableText, "Last output"));
    row("zorvinfo", "zorvinfo", none, reads(A::Graphic, "Globe"));
}

void TestAccessibility::everyControlIsNamed() {
    QFETCH(QString, program);
    QFETCH(QStringList, path);
    QFETCH(QString, mustRead);
    toolkit::Window* window = open(program);
    QVERIFY(window);
    toolkit::Alert* alert = nullptr;
    // alert is non-null after the loop just when the last step was a button press. "OK" without an
    // open alert fails at once, so a wrongly ordered path cannot pass unnoticed.
    for (const QString& step : std::as_const(path)) {
        if (step == QLatin1String("OK")) {
            QVERIFY(alert);
            QTest::keyClick(alert, Qt::Key_Return);
            QVERIFY(idle());
            // The next step or the walk must not meet the old alert, so its closing is awaited
            // before the pointer is dropped.
            QTRY_VERIFY(toolkit::Alert::presented(window).isEmpty());
            alert = nullptr;
        } else {
            alert = press(window, step);
            QVERIFY2(alert, qPrintable(step));
        }
    }
    Seen seen;
    walk(accessible(window), seen);
    // An alert that is still open is walked into the same Seen, so mustRead may lie in the window
    // or in the alert.
    if (alert) {
        walk(accessible(alert), seen);
    }
    QVERIFY2(seen.problems.isEmpty(), qPrintable(seen.problems.join(QLatin1String("\n"))));
    // On failure the message lists what was found, which shows whether the entry is absent or just
    // worded differently.
    QVERIFY2(seen.controls.contains(mustRead), qPrintable(seen.controls.join(QLatin1String(", "))));
}

// The alert panels' links to the detail view show nothing and take no press: not read at all.
void TestAccessibility::hiddenLinksAreNotRead() {
    for (const char* program : {"zorvAlert", "zorvAlert-compact"}) {
        toolkit::Window* window = open(QString::fromLatin1(program));
        QVERIFY(window);
        // Counts the matches: if the object names changed, the loop would find nothing and pass
        // without having tested anything.
        int links = 0;
        for (QWidget* child : window->findChildren<QWidget*>()) {
            const QString name = child->objectName();
            if (name.startsWith(QLatin1String("hiddenLink")) ||
                name.startsWith(QLatin1String("navigationLink"))) {
                ++links;
                // Invisible is the state at which walk() turns back, so such a link cannot show up
                // among the controls either.
                QVERIFY2(accessible(child)->state().invisible, qPrintable(name));
                QVERIFY2(child->focusPolicy() == Qt::NoFocus, qPrintable(name));
            }
        }
        QVERIFY2(links > 0, program);
    }
}

void TestAccessibility::tabReachesEveryButton_data() {
    programs();
}

void TestAccessibility::tabReachesEveryButton() {
    QFETCH(QString, program);
    toolkit::Window* window = open(program);
    QVERIFY(window);
    // Taken from what is visible and enabled now; a hidden or disabled button is not expected to
    // be in the Tab order.
    QSet<QAbstractButton*> wanted;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        // The window's own chrome has keyboard commands of its own.
        if (button->isVisible() && button->isEnabled() &&
            !button->objectName().startsWith(QLatin1String("window"))) {
            wanted.insert(button);
        }
    }
    QSet<QAbstractButton*> reached;
    // The bound allows for stops that are not buttons and still ends the loop if a button is out
    // of the Tab order: with 5 buttons wanted, at most 12 presses. It ends early once they have
    // all been reached.
    for (int i = 0; i < 2 * wanted.size() + 2 && reached.size() < wanted.size(); ++i) {
        // Tab moves on from the widget that has the focus, so the key is sent there; the window
        // takes it while nothing is focused.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window,
                        Qt::Key_Tab);
        if (auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget())) {
            reached.insert(button);
        }
    }
    QStringList missing;
    for (QAbstractButton* button : std::as_const(wanted)) {
        if (!reached.contains(button)) {
            missing << button->objectName();
        }
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1String(", "))));
}

void TestAccessibility::spacePressesTheFocusedButton_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("button");
    // One of each kind of button: styled, plain, image link, text link.
    QTest::newRow("styled") << QStringLiteral("ZORVApp") << QStringLiteral("reloadButton");
    QTest::newRow("capsule") << QStringLiteral("zorvAlert") << QStringLiteral("reloadButton");
    QTest::newRow("plain") << QStringLiteral("zorvAlert-compact") << QStringLiteral("offButton");
    QTest::newRow("image link") << QStringLiteral("ZORVApp") << QStringLiteral("logoLink");
    QTest::newRow("text link") << QStringLiteral("zorvAlert") << QStringLiteral("siteLink");
}

void TestAccessibility::spacePressesTheFocusedButton() {
    QFETCH(QString, program);
    QFETCH(QString, button);
    toolkit::Window* window = open(program);
    QVERIFY(window);
    auto* target = window->findChild<QAbstractButton*>(button);
    QVERIFY(target);
    // Focus is set directly, since getting there by Tab is what tabReachesEveryButton() checks.
    target->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), target);
    // The spy has to be connected before the key is sent, as it records just the signals emitted
    // after it is made.
    QSignalSpy pressed(target, &QAbstractButton::clicked);
    QTest::keyClick(target, Qt::Key_Space);
    QCOMPARE(pressed.size(), 1);
}

void TestAccessibility::windowCommandsFromTheKeyboard_data() {
    programs();
}

void TestAccessibility::windowCommandsFromTheKeyboard() {
    QFETCH(QString, program);
    toolkit::Window* window = open(program);
    QVERIFY(window);
    QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier);
    QTRY_VERIFY(window->isMinimized());
    // The window is restored and active again before the next shortcut is sent, because a
    // minimised window is not the one that takes keys.
    window->showNormal();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    // QPointer turns null when the window is destroyed, so Ctrl+W passes only if closing also
    // deletes the window. The plain pointer must not be used after that.
    const QPointer<toolkit::Window> guard(window);
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    QTRY_VERIFY(!guard);
}

void TestAccessibility::alertAnswersTheKeyboard_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("Return presses OK") << int(Qt::Key_Return) << true;
    QTest::newRow("Escape dismisses") << int(Qt::Key_Escape) << false;
}

void TestAccessibility::alertAnswersTheKeyboard() {
    QFETCH(int, key);
    QFETCH(bool, confirmed);
    toolkit::Window* window = open(QStringLiteral("ZORVApp"));
    QVERIFY(window);
    toolkit::Alert* alert = press(window, QStringLiteral("aboutButton"));
    QVERIFY(alert);
    QSignalSpy ok(alert, &toolkit::Alert::buttonPressed);
    QSignalSpy closed(alert, &toolkit::Alert::closed);
    // The key goes to whatever has the focus, as typed input would, and falls back to the alert
    // itself.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : alert,
                    Qt::Key(key));
    QCOMPARE(closed.size(), 1);
    // Return gives one buttonPressed and one closed; Escape gives closed alone. The two signals
    // tell an answer from a dismissal.
    QCOMPARE(ok.size(), confirmed ? 1 : 0);
}

void TestAccessibility::alertIsAModalDialogFocusedOnItsAnswer_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("button");
    // An alert with a text field starts in the field, one without starts on its button.
    QTest::addColumn<QString>("focus"); // objectName of what takes the keyboard
    QTest::newRow("About") << QStringLiteral("ZORVApp") << QStringLiteral("aboutButton")
                           << QStringLiteral("alertButton");
    QTest::newRow("Set Address") << QStringLiteral("ZORVApp") << QStringLiteral("setAddressButton")
                                 << QStringLiteral("alertTextField");
    QTest::newRow("alert panel Settings")
        << QStringLiteral("zorvAlert") << QStringLiteral("settingsButton")
        << QStringLiteral("alertButton");
}

void TestAccessibility::alertIsAModalDialogFocusedOnItsAnswer() {
    QFETCH(QString, program);
    QFETCH(QString, button);
    QFETCH(QString, focus);
    toolkit::Window* window = open(program);
    QVERIFY(window);
    toolkit::Alert* alert = press(window, button);
    QVERIFY(alert);
    QVERIFY(QTest::qWaitForWindowActive(alert));
    QAccessibleInterface* node = accessible(alert);
    // Role and modal state together tell a reader that the window behind is out of reach until the
    // alert is answered.
    QCOMPARE(node->role(), QAccessible::Dialog);
    QVERIFY(node->state().modal);
    // The alert's own focus: which window the platform keeps active is the desktop tests' part.
    QWidget* focused = alert->focusWidget();
    QVERIFY(focused);
    QCOMPARE(focused->objectName(), focus);
    QVERIFY(!accessible(focused)->text(QAccessible::Name).isEmpty());
}

// Text a program shows from a command reads through the Text interface, as a screen reader
// reads it by character, word and line; the name alone would give it only whole.
void TestAccessibility::textViewsReadThroughTheTextInterface_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("view");
    const QStringList about{QStringLiteral("aboutButton")};
    QTest::newRow("alert message")
        << QStringLiteral("ZORVApp") << about << QStringLiteral("alertMessage");
    QTest::newRow("status text") << QStringLiteral("zorvinfo") << QStringList()
                                 << QStringLiteral("statusText");
    QTest::newRow("detail text") << QStringLiteral("ZORVApp")
                                 << QStringList{QStringLiteral("aboutButton"), QStringLiteral("OK")}
                                 << QStringLiteral("detailText");
}

// The view of `program` reached by pressing the buttons of `path` in turn ("OK" answers the
// alert), once it shows.
QWidget* TestAccessibility::reach(const QString& program, const QStringList& path,
                                  const QString& view) {
    toolkit::Window* window = open(program);
    if (!window) {
        return nullptr;
    }
    // root is where the view is looked up in the end: the alert opened last, or the window again
    // once "OK" has answered it.
    QWidget* root = window;
    for (const QString& step : path) {
        if (step == QLatin1String("OK")) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            if (!QTest::qWaitFor(
                    [window] { return toolkit::Alert::presented(window).isEmpty(); })) {
                return nullptr;
            }
            root = window;
        } else if (!(root = press(window, step))) {
            qWarning("no alert after %s", qPrintable(step));
            return nullptr;
        }
    }
    // "detailText" is handled as a keyword here and goes to detailText(), which searches by
    // accessible name; other names are looked up as object names below root.
    QWidget* widget =
        view == QLatin1String("detailText") ? detailText(window) : root->findChild<QWidget*>(view);
    return widget && QTest::qWaitFor([widget] { return widget->isVisible(); }, 30000) ? widget
                                                                                      : nullptr;
}

// The control panel's detail text: the verbatim text inside its detail view.
QWidget* TestAccessibility::detailText(toolkit::Window* window) {
    // The result of the wait is dropped because found says the same: it stays null on a time-out.
    // The children are listed anew at each poll, since the view may be created while waiting. If
    // several match, the last one wins.
    QWidget* found = nullptr;
    (void)QTest::qWaitFor([window, &found] {
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (w->accessibleName() == QLatin1String("Last output") && w->isVisible()) {
                found = w;
            }
        }
        return found != nullptr;
    });
    return found;
}

void TestAccessibility::textViewsReadThroughTheTextInterface() {
    QFETCH(QString, program);
    QFETCH(QStringList, path);
    QFETCH(QString, view);
    QWidget* widget = reach(program, path, view);
    QVERIFY(widget);
    QAccessibleInterface* node = accessible(widget);
    QAccessibleTextInterface* text = node->textInterface();
    QVERIFY2(text, qPrintable(view));
    // The interface is asked for its own length first, so the whole text is fetched whatever its
    // size.
    const QString all = text->text(0, text->characterCount());
    QVERIFY2(all.contains(QLatin1String("zorv"), Qt::CaseInsensitive), qPrintable(all));
    // A line at an offset, as a reader steps through lines.
    int start = 0;
    int end = 0;
    // start and end are filled in by the call. The line may come with its line break, so it is
    // trimmed before being compared with the beginning of the whole text.
    const QString first = text->textAtOffset(0, QAccessible::LineBoundary, &start, &end);
    QCOMPARE(start, 0);
    QVERIFY2(all.startsWith(first.trimmed()), qPrintable(first));
}

// A screen reader asks for a name on every focus, and again and again: of a million lines it
// gets the first, cut short; the whole output is there through the Text interface.
void TestAccessibility::hugeOutputIsNamedShortly_data() {
    // The same three views are used, so a view added there is tested with huge output too.
    textViewsReadThroughTheTextInterface_data();
}

void TestAccessibility::hugeOutputIsNamedShortly() {
    QFETCH(QString, program);
    QFETCH(QStringList, path);
    QFETCH(QString, view);
    // Set before the program is opened, because zorvinfo has an empty path and no later button
    // press at which the mode could take effect.
    QVERIFY(standin::setMode("client-mode", "lines"));
    // The status is what the stand-in client prints a million lines of.
    path.replaceInStrings(QStringLiteral("aboutButton"), QStringLiteral("zorvIpButton"));
    QWidget* widget = reach(program, path, view);
    QVERIFY(widget);
    QAccessibleInterface* node = accessible(widget);
    QAccessibleTextInterface* text = node->textInterface();
    QVERIFY(text);
    QVERIFY(text->characterCount() > 1000000);
    QVERIFY(text->text(0, 7) == QLatin1String("line 0\n"));
    for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Description}) {
        const QString said = node->text(kind);
        // One character above the limit leaves room for the mark that shows the cut. An empty
        // description is accepted, an empty name is not.
        QVERIFY2(said.size() <= toolkit::kSpokenChars + 1,
                 qPrintable(QStringLiteral("%1 characters").arg(said.size())));
    }
    QVERIFY(!node->text(QAccessible::Name).isEmpty());
}

void TestAccessibility::keyboardReachesSelectsAndCopiesTheDetailText() {
    toolkit::Window* window = open(QStringLiteral("ZORVApp"));
    QVERIFY(window);
    QVERIFY(press(window, QStringLiteral("aboutButton")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(toolkit::Alert::presented(window).isEmpty());
    QWidget* detail = detailText(window);
    QVERIFY(detail);
    // The window's own focus: the offscreen platform may leave no window active after an alert.
    bool reached = false;
    // At most 20 presses, so a detail view outside the Tab order ends in a failed check instead of
    // an endless loop.
    for (int i = 0; i < 20 && !reached; ++i) {
        QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Tab);
        reached = window->focusWidget() == detail;
    }
    QVERIFY2(reached, "Tab reaches the detail text");
    // Both shortcuts go to the detail view itself: the first selects its text, the second copies
    // the selection, so the order matters.
    QTest::keyClick(detail, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(detail, Qt::Key_C, Qt::ControlModifier);
    QAccessibleTextInterface* text = accessible(detail)->textInterface();
    QVERIFY(text);
    QCOMPARE(QGuiApplication::clipboard()->text(), text->text(0, text->characterCount()));
    // The selection is still there after copying and is reported through the Text interface as one
    // range.
    QCOMPARE(text->selectionCount(), 1);
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
