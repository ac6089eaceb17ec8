/*
 * Checks that the .desktop files in ZORV_DESKTOP_DIR and the toolkit agree on ids, and that
 * setUpApplication hands the expected names to Qt. The file test takes its rows from the folder's
 * listing, so a new file is tested without a new row. The name test works on the live application
 * object and leaves its names changed for whatever runs after it.
 */
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTest>

#include "toolkit/application.h"

// Every installed .desktop file against the id its program gives the window system.
class TestDesktopIds : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void desktopFileMatchesProgram_data();
    void desktopFileMatchesProgram();
    void programNameStandsInForAnUnknownExecutable_data();
    void programNameStandsInForAnUnknownExecutable();
};

void TestDesktopIds::desktopFileMatchesProgram_data() {
    QTest::addColumn<QString>("file");
    const QDir dir(QStringLiteral(ZORV_DESKTOP_DIR));
    const QStringList files = dir.entryList({QStringLiteral("*.desktop")}, QDir::Files);
    // A wrong folder or a file that was not installed fails here instead of just giving fewer
    // rows; adding a program means raising the count.
    QCOMPARE(files.size(), 5);
    for (const QString& name : files) {
        QTest::newRow(qPrintable(name)) << dir.filePath(name);
    }
}

void TestDesktopIds::desktopFileMatchesProgram() {
    QFETCH(QString, file);
    QSettings entry(file, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    const QString exec = entry.value(QStringLiteral("Exec")).toString();
    QVERIFY(!exec.isEmpty());
    // Exec goes in whole, so it has to be the bare executable name, without arguments or field
    // codes.
    QCOMPARE(toolkit::desktopFileId(exec) + QStringLiteral(".desktop"), QFileInfo(file).fileName());
    // X11 window managers match the window's class instance, the executable's name.
    QCOMPARE(entry.value(QStringLiteral("StartupWMClass")).toString(), exec);
}

void TestDesktopIds::programNameStandsInForAnUnknownExecutable_data() {
    QTest::addColumn<QString>("programName");
    QTest::addColumn<QString>("desktopFileName");
    QTest::newRow("known program") << QStringLiteral("zorvAlert-compact")
                                   << QStringLiteral("org.zorv.desktop.alertpanel_compact");
    // A name without an id of its own comes back unchanged.
    QTest::newRow("unknown program") << QStringLiteral("ZORVApp") << QStringLiteral("ZORVApp");
}

void TestDesktopIds::programNameStandsInForAnUnknownExecutable() {
    QFETCH(QString, programName);
    QFETCH(QString, desktopFileName);
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // The cast gives null if the test main made a lesser application object than QApplication.
    QVERIFY(app);
    toolkit::setUpApplication(*app, programName);
    QCOMPARE(QGuiApplication::desktopFileName(), desktopFileName);
    QCOMPARE(QCoreApplication::applicationName(), programName);
}

QTEST_MAIN(TestDesktopIds)
#include "tst_desktopids.moc"
