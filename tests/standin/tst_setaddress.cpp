#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include "command/client.h"
#include "standin/testkit/standinworld.h"

using namespace Qt::StringLiterals;

namespace {

const QByteArray kClient = "/opt/local/zorv/bin/zorv";
const QByteArray kSuccess = "Command executed successfully with output: ";
const QString kPwned = u"/tmp/pwned"_s;

// Converts by length both ways, so a NUL inside the address survives the trip through std::string.
QByteArray submit(const QByteArray& address) {
    return QByteArray::fromStdString(zorv::submitAddress(address.toStdString()));
}

// Takes the wording from AdminError::text() itself, so the tests pin kind, status, message and
// frame but follow a change of wording there.
QByteArray errorLine(zorv::AdminError::Kind kind, int status, const char* message) {
    zorv::AdminError error{kind, status, message};
    return "Error executing command: " + QByteArray::fromStdString(error.text()) + '\n';
}

} // namespace

class TestSetAddress : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void addressReachesClientAsOneArgument_data();
    void addressReachesClientAsOneArgument();
    void addressWithNulRunsNothing();
    void messages_data();
    void messages();
    void missingClientIsTheScriptsFailure();
};

void TestSetAddress::initTestCase() {
    if (!standin::inSandbox()) {
        // A failure here keeps Qt Test from running the test functions at all.
        QFAIL("run through standin/sandbox: this test changes /tmp and /opt/local");
    }
}

void TestSetAddress::init() {
    QVERIFY(standin::reset());
    // A marker left by an earlier row would fail the next one. The result is ignored because
    // remove() returns false when there is no file.
    QFile::remove(kPwned);
}

void TestSetAddress::addressReachesClientAsOneArgument_data() {
    QTest::addColumn<QByteArray>("address");
    QTest::newRow("plain") << QByteArray("10.147.20.7");
    // Must still arrive as an argument: argv has three entries, the last one empty. Unquoted in a
    // shell it would vanish and leave two.
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("blanks only") << QByteArray("   ");
    QTest::newRow("inner and outer blanks") << QByteArray("  10.0.0.1   extra\t ");
    QTest::newRow("single quotes") << QByteArray("it's '10.0.0.1'");
    // Pasted between single quotes this reads ''; touch /tmp/pwned; '' and a shell would run touch
    // as a command of its own.
    QTest::newRow("closing quote then command") << QByteArray("'; touch /tmp/pwned; '");
    QTest::newRow("double quotes") << QByteArray("\"10.0.0.1\" \"");
    QTest::newRow("backslashes") << QByteArray("a\\b\\'c\\\\");
    QTest::newRow("semicolon") << QByteArray("10.0.0.1; touch /tmp/pwned");
    QTest::newRow("command substitution") << QByteArray("$(touch /tmp/pwned)");
    QTest::newRow("backquotes") << QByteArray("`touch /tmp/pwned`");
    QTest::newRow("variables and globs") << QByteArray("$HOME ${IFS} * ?");
    QTest::newRow("line break then command") << QByteArray("10.0.0.1\ntouch /tmp/pwned");
    QTest::newRow("trailing line breaks") << QByteArray("10.0.0.1\n\n");
    QTest::newRow("carriage return") << QByteArray("10.0.0.1\r\n");
    QTest::newRow("pipes and redirections") << QByteArray("a | touch /tmp/pwned > /tmp/pwned &");
    QTest::newRow("spreadsheet formula") << QByteArray("=cmd|' /C calc'!A0");
    QTest::newRow("looks like an option") << QByteArray("-x");
    QTest::newRow("double dash") << QByteArray("--");
    QTest::newRow("printf directives") << QByteArray("%s%n%%\\n");
    QTest::newRow("non-ASCII") << QByteArray("адрес-ü-東京-\xF0\x9F\x8C\x90");
    QTest::newRow("control characters") << QByteArray("\x01\x1e\x7f");
}

void TestSetAddress::addressReachesClientAsOneArgument() {
    QFETCH(QByteArray, address);

    const QByteArray line = submit(address);

    const QList<standin::Call> calls = standin::calls("client.log");
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].argv, (QList<QByteArray>{kClient, "-ga", address}));
    QCOMPARE(calls[0].uid, 0);
    QCOMPARE(standin::readFile(u"/opt/local/etc/zorv/address"_s), address);
    // nothing else ran: one elevation, no sudo, no marker, nothing an injected command would make
    QCOMPARE(standin::calls("elevator.log").size(), 1);
    QCOMPARE(standin::calls("sudo.log").size(), 0);
    QVERIFY(!QFile::exists(u"/tmp/hello"_s));
    QVERIFY(!QFile::exists(kPwned));
    QByteArray output = "zorv: address set to " + address;
    QCOMPARE(line, kSuccess + output + '\n');
}

void TestSetAddress::addressWithNulRunsNothing() {
    // The length is given because the constructor would otherwise stop at the NUL: 8 bytes of
    // address, the NUL and 16 bytes of command make 25.
    const QByteArray line = submit(QByteArray("10.0.0.1\0touch /tmp/pwned", 25));

    QVERIFY2(line.startsWith("Error executing command: ") && line.endsWith('\n'), line.constData());
    QCOMPARE(line.count('\n'), 1);
    // An empty elevator log shows that the address was refused before any elevation, not by the
    // client.
    QCOMPARE(standin::calls("elevator.log").size(), 0);
    QCOMPARE(standin::calls("client.log").size(), 0);
}

void TestSetAddress::messages_data() {
    using Kind = zorv::AdminError::Kind;
    QTest::addColumn<QByteArray>("client");
    QTest::addColumn<QByteArray>("elevator");
    QTest::addColumn<bool>("clientCalled");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("success with output") << QByteArray("normal") << QByteArray("run") << true
                                         << kSuccess + "zorv: address set to 10.1.2.3\n";
    // The client still stores the address in this mode; with no output, the line break directly
    // follows the prefix and its trailing space.
    QTest::newRow("success with empty output")
        << QByteArray("empty") << QByteArray("run") << true << kSuccess + '\n';
    QTest::newRow("dismissed") << QByteArray("normal") << QByteArray("dismiss") << false
                               << errorLine(Kind::Dismissed, 126,
                                            "Error executing command as another user: "
                                            "Request dismissed");
    QTest::newRow("not authorised") << QByteArray("normal") << QByteArray("deny") << false
                                    << errorLine(Kind::NotAuthorized, 127,
                                                 "Error executing command as another user: "
                                                 "Not authorized\n\n"
                                                 "This incident has been reported.");
}

void TestSetAddress::messages() {
    QFETCH(QByteArray, client);
    QFETCH(QByteArray, elevator);
    QFETCH(bool, clientCalled);
    QFETCH(QByteArray, expected);
    QVERIFY(standin::setMode("client-mode", client.constData()));
    QVERIFY(standin::setMode("elevator-mode", elevator.constData()));

    QCOMPARE(submit("10.1.2.3"), expected);

    QCOMPARE(standin::calls("client.log").size(), clientCalled ? 1 : 0);
    QCOMPARE(standin::readFile(u"/opt/local/etc/zorv/address"_s),
             clientCalled ? QByteArray("10.1.2.3") : QByteArray());
}

// pkexec's own 127 means "not authorised"; the script's 127 (no such program) must not.
void TestSetAddress::missingClientIsTheScriptsFailure() {
    const QString client = QString::fromLatin1(kClient);
    QVERIFY(QFile::rename(client, client + u".away"_s));
    // Created once the rename has succeeded; it also runs when a check below fails and returns
    // early, so the client is back for later cases.
    const auto restore = qScopeGuard([&] { QFile::rename(client + u".away"_s, client); });

    const QByteArray line = submit("10.1.2.3");

    // The empty message yields just the fixed start of the text. What follows it comes from the
    // script and is checked for the client's path alone.
    const zorv::AdminError failed{zorv::AdminError::Kind::ScriptFailed, 127, {}};
    const QByteArray prefix =
        "Error executing command: " + QByteArray::fromStdString(failed.text());
    QVERIFY2(line.startsWith(prefix), line.constData());
    QVERIFY2(line.contains(kClient), line.constData());
    QVERIFY(line.endsWith('\n'));
}

QTEST_GUILESS_MAIN(TestSetAddress)
#include "tst_setaddress.moc"
