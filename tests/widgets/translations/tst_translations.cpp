#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include "standin/testkit/standinworld.h"
#include "tests/support/programbuttons.h"
#include "tests/support/programwindows.h"
#include "toolkit/alert.h"
#include "toolkit/application.h"
#include "zorv/settings.h"

// Runs under the locale that ctest sets: ZORV_TEST_LANGUAGE=de expects the German catalogue,
// anything else a language we have none for, where every key shows as written.
namespace {

// The match is exact: an unset variable, or a value such as "de_DE", counts as not German.
bool expectGerman() {
    return qgetenv("ZORV_TEST_LANGUAGE") == "de";
}

// Both texts are read as UTF-8 because the German ones hold umlauts. For "About" this yields
// "Über" in the German run and "About" in the other.
QString expected(const char* key, const char* german) {
    return QString::fromUtf8(expectGerman() ? german : key);
}

} // namespace

class TestTranslations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void labels_data();
    void labels();
    void alerts_data();
    void alerts();
    void noDistributionServer();

private:
    // Built in initTestCase, after the application is set up, and kept for the whole run; cleanup
    // closes its windows between rows.
    std::unique_ptr<ProgramWindows> m_windows;
};

void TestTranslations::initTestCase() {
    QVERIFY2(standin::inSandbox(), "runs inside the stand-in world");
    // The environment variable and the locale Qt picked up must agree, otherwise the later
    // comparisons would expect the wrong language.
    QCOMPARE(QLocale().language() == QLocale::German, expectGerman());
    // The cast relies on QTEST_MAIN having created a QApplication, which it does in a build with
    // widgets.
    toolkit::setUpApplication(*qobject_cast<QApplication*>(QCoreApplication::instance()),
                              QStringLiteral("ZORVApp"));
    m_windows = std::make_unique<ProgramWindows>();
}

void TestTranslations::init() {
    QVERIFY(standin::reset());
}

// Qt Test calls this after a failed row too, so a window left open by an early return does not
// reach the next row.
void TestTranslations::cleanup() {
    QVERIFY(m_windows->closeAll());
}

void TestTranslations::labels_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("label");
    // Every button of every program, and the site link, whose label reads the same in German.
    const QHash<QByteArray, const char*> german{
        {"Install/Update", "Installieren/Aktualisieren"},
        {"About", "Über"},
        {"Reload", "Neu laden"},
        {"Set Address", "Adresse festlegen"},
        {"Settings", "Einstellungen"},
        {"ZORV IP", "ZORV-IP"},
        {"ON", "EIN"},
        {"OFF", "AUS"},
        {"Install", "Installieren"},
    };
    for (const char* program : {"ZORVApp", "zorvAlert", "zorvAlert-compact"}) {
        // Held apart: GCC 14 takes a span made from a temporary argument for a dangling one.
        const std::span<const programbuttons::Button> buttons =
            programbuttons::of(QLatin1String(program));
        for (const programbuttons::Button& b : buttons) {
            // A button whose label has no entry above ends the table here with a failure that
            // names the label. Without this check value() would give a null pointer, and the
            // German run would expect an empty text.
            QVERIFY2(german.contains(b.label), b.label);
            QTest::addRow("%s %s", program, b.objectName)
                << QString::fromLatin1(program) << QString::fromLatin1(b.objectName)
                << expected(b.label, german.value(b.label));
        }
    }
    // The same text goes in as key and as German, so both runs expect it unchanged.
    QTest::addRow("zorvAlert siteLink")
        << QStringLiteral("zorvAlert") << QStringLiteral("siteLink")
        << expected(zorv::settings::siteLabel, zorv::settings::siteLabel);
}

void TestTranslations::labels() {
    QFETCH(QString, program);
    QFETCH(QString, objectName);
    QFETCH(QString, label);
    toolkit::Window* window = m_windows->open(program);
    auto* button = window->findChild<QAbstractButton*>(objectName);
    QVERIFY(button);
    QCOMPARE(button->text(), label);
}

void TestTranslations::alerts_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("placeholder"); // a text field alert's; empty for the others
    QTest::addColumn<QByteArray>("elevator"); // how the authentication ends
    const QString attention = expected("Attention", "Achtung");
    const QString enterAddress = expected("Enter address", "Adresse eingeben");
    QTest::newRow("ZORVApp About") << QStringLiteral("ZORVApp") << QStringLiteral("aboutButton")
                                   << attention << QString() << QByteArray("run");
    // An address alert repeats its title as the field's placeholder, so the same text is expected
    // twice.
    QTest::newRow("ZORVApp Set Address")
        << QStringLiteral("ZORVApp") << QStringLiteral("setAddressButton") << enterAddress
        << enterAddress << QByteArray("run");
    QTest::newRow("zorvAlert Settings")
        << QStringLiteral("zorvAlert") << QStringLiteral("settingsButton") << attention << QString()
        << QByteArray("run");
    QTest::newRow("zorvAlert Set Address")
        << QStringLiteral("zorvAlert") << QStringLiteral("setAddressButton") << enterAddress
        << enterAddress << QByteArray("run");
    QTest::newRow("zorvAlert-compact About")
        << QStringLiteral("zorvAlert-compact") << QStringLiteral("aboutButton") << attention
        << QString() << QByteArray("run");
    // A change refused: its headline in the program's language.
    QTest::newRow("ZORVApp Install/Update refused")
        << QStringLiteral("ZORVApp") << QStringLiteral("installButton")
        << expected("ZORV was not installed", "ZORV wurde nicht installiert") << QString()
        << QByteArray("deny");
    QTest::newRow("zorvAlert Reload refused")
        << QStringLiteral("zorvAlert") << QStringLiteral("reloadButton")
        << expected("ZORV was not reloaded", "ZORV wurde nicht neu geladen") << QString()
        << QByteArray("deny");
    QTest::newRow("zorvAlert-compact ON refused")
        << QStringLiteral("zorvAlert-compact") << QStringLiteral("onButton")
        << expected("ZORV was not switched on", "ZORV wurde nicht eingeschaltet") << QString()
        << QByteArray("deny");
    QTest::newRow("zorvAlert-compact OFF refused")
        << QStringLiteral("zorvAlert-compact") << QStringLiteral("offButton")
        << expected("ZORV was not switched off", "ZORV wurde nicht ausgeschaltet") << QString()
        << QByteArray("deny");
}

void TestTranslations::alerts() {
    QFETCH(QString, program);
    QFETCH(QString, trigger);
    QFETCH(QString, title);
    QFETCH(QString, placeholder);
    QFETCH(QByteArray, elevator);
    // Set before the click, so that the mode is in place when the operation asks for
    // authentication.
    QVERIFY(standin::setMode("elevator-mode", elevator.constData()));
    toolkit::Window* window = m_windows->open(program);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* button = window->findChild<QAbstractButton*>(trigger);
    QVERIFY(button);
    button->click();
    // An alert may come only after an operation has ended, so the count is polled for up to 30
    // seconds. On a timeout the macro returns, so first() below is reached only with one alert in
    // the list.
    QTRY_COMPARE_WITH_TIMEOUT(toolkit::Alert::presented(window).size(), 1, 30000);
    toolkit::Alert* alert = toolkit::Alert::presented(window).first();
    QCOMPARE(alert->title(), title);
    QCOMPARE(alert->button()->text(), expected("OK", "OK"));
    auto* field = alert->findChild<QLineEdit*>(QStringLiteral("alertTextField"));
    // Without a field the comparison uses a null string, which equals the empty placeholder of the
    // plain rows. A row that names a placeholder therefore fails if the field is absent.
    QCOMPARE(field ? field->placeholderText() : QString(), placeholder);
    // Root never started: the reason is the program's own, in the person's language.
    if (elevator == "deny") {
        QCOMPARE(alert->message(),
                 expected("The authentication did not succeed: the password was not accepted, "
                          "or the request was cancelled.",
                          "Die Authentifizierung ist nicht gelungen: Das Passwort wurde nicht "
                          "angenommen, oder die Anfrage wurde abgebrochen."));
    }
}

// A build configured without a server: the install's alert says so in the person's language,
// not in a download library's words about a host it could not find.
void TestTranslations::noDistributionServer() {
    const QString conf = QString::fromUtf8(zorv::settings::distributionConf);
    QFile file(conf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    // The search includes the blank after the equals sign, so an entry that is already emptied is
    // not found and the test stops before writing.
    const qsizetype server = text.indexOf("server = ");
    QVERIFY(server >= 0);
    // Replaces up to the line's end but keeps the newline, which the restore below searches for.
    // With "server = abc" at offset 0 the newline is at 12, so 12 characters become the 8 of
    // "server =".
    text.replace(server, text.indexOf('\n', server) - server, "server =");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
            file.write(text) == text.size());
    // Closing flushes the buffered text to disk before the program reads it.
    file.close();
    // Runs on any return from here on, including a failed check. It uses text and file by
    // reference; both are declared earlier and so outlive it, and the file's destructor then
    // flushes what was written.
    const auto restore = qScopeGuard([&] {
        text.replace("server =\n", "server = https://127.0.0.1:8443\n");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    });
    // Opened after the edit, so the emptied entry is there whether the file is read at opening or
    // at the click.
    toolkit::Window* window = m_windows->open(QStringLiteral("ZORVApp"));
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* button = window->findChild<QAbstractButton*>(QStringLiteral("installButton"));
    QVERIFY(button);
    button->click();
    QTRY_COMPARE_WITH_TIMEOUT(toolkit::Alert::presented(window).size(), 1, 30000);
    toolkit::Alert* alert = toolkit::Alert::presented(window).first();
    QCOMPARE(alert->title(), expected("ZORV was not installed", "ZORV wurde nicht installiert"));
    // The path is filled in after the language is chosen, so both versions of the sentence need
    // the %1.
    QCOMPARE(alert->message(),
             expected("No distribution server is configured, so the ZORV client cannot be "
                      "downloaded. An administrator names one in %1.",
                      "Es ist kein Verteilungsserver eingerichtet, daher kann der ZORV-Client "
                      "nicht heruntergeladen werden. Ein Administrator trägt ihn in %1 ein.")
                 .arg(conf));
}

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
