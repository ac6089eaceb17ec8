#include <QTest>

#include "command/client.h"
#include "command/process.h"

namespace {

// Runs `program -c "printf '%s\0' <arguments of the set-address command>"` and returns the
// arguments the client would have received, NUL-separated.
QByteArray argumentsSeenBy(const std::string& shellProgram, const std::vector<std::string>& opts,
                           const std::string& command) {
    const std::string prefix = "/opt/local/zorv/bin/zorv ";
    if (command.rfind(prefix, 0) != 0) {
        return "bad prefix";
    }
    zorv::ProcessSpec spec;
    spec.program = shellProgram;
    spec.args = opts;
    spec.args.push_back("-c");
    spec.args.push_back("printf '%s\\0' " + command.substr(prefix.size()));
    const zorv::ProcessResult r = zorv::runProcess(spec);
    return QByteArray::fromStdString(r.out);
}

// Line 1 of every fixed script: the marker, made or renewed, never through a link.
const QByteArray kMarker =
    "sudo dd if=/dev/null of=/tmp/hello conv=excl status=none 2>/dev/null || "
    "{ [ -f /tmp/hello ] && [ ! -L /tmp/hello ] && sudo touch -c -h /tmp/hello; }\n";

} // namespace

class TestClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fixedScripts_data();
    void fixedScripts();
    void installScript();
    void addressReachesClientAsOneArgument_data();
    void addressReachesClientAsOneArgument();
    void addressWithNulIsRefused();
    void submitMessages_data();
    void submitMessages();
    void helperArguments_data();
    void helperArguments();
};

void TestClient::fixedScripts_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QByteArray>("result2");
    QTest::newRow("zorvon") << QByteArray::fromStdString(zorv::zorvonOperation().script)
                            << kMarker + "sudo /opt/local/zorv/bin/zorv on"
                            << QByteArray(zorv::zorvonOperation().result.data())
                            << QByteArray("ZORV ON");
    QTest::newRow("zorvoff keeps its final blank")
        << QByteArray::fromStdString(zorv::zorvoffOperation().script)
        << kMarker + "sudo pkill -1 -x edge " << QByteArray(zorv::zorvoffOperation().result.data())
        << QByteArray("ZORV OFF");
    QTest::newRow("zorvreload") << QByteArray::fromStdString(zorv::zorvreloadOperation().script)
                                << kMarker + "sudo /opt/local/zorv/bin/zorv_macos_inst reload"
                                << QByteArray(zorv::zorvreloadOperation().result.data())
                                << QByteArray("ZORV ON");
}

void TestClient::fixedScripts() {
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, result);
    QFETCH(QByteArray, result2);
    QCOMPARE(script, expected);
    QCOMPARE(result, result2);
    QCOMPARE(QByteArray::fromStdString(zorv::appleScriptSource(script.toStdString())),
             "do shell script \"" + expected + "\" with administrator privileges");
}

void TestClient::installScript() {
    const zorv::InstallSource source{
        "https://127.0.0.1:8443", "-----BEGIN PUBLIC KEY-----\nABC+/='\n-----END PUBLIC KEY-----\n",
        1 << 20, 7};
    const auto x86 = zorv::zorvupdatexOperation(source);
    const auto arm = zorv::zorvupdateOperation(source);
    QCOMPARE(std::string(x86.result), std::string("ZORV Installed"));
    QCOMPARE(std::string(arm.result), std::string("ZORV Installed"));
    const QByteArray s = QByteArray::fromStdString(x86.script);
    QVERIFY(s.startsWith(kMarker));
    QVERIFY(s.indexOf("\numask 022\n") < s.indexOf("\narchive='zorv_macos_dist_x86_64.tgz' "));
    QCOMPARE(QByteArray::fromStdString(arm.script), QByteArray(s).replace("x86_64", "arm64"));
    // The values reach the steps as they are, whatever they hold: run only the lines before
    // the steps, with the steps' first line replaced by what they would see.
    const qsizetype steps = s.indexOf("\n: \"${archive:?}\"");
    QVERIFY(steps > 0);
    const std::string head = s.mid(kMarker.size(), steps - kMarker.size()).toStdString() +
                             "\nprintf '%s|' \"$archive\" \"$base\" \"$cap\" \"$stall\" \"$key\"";
    const auto seen = zorv::runProcess({"/bin/sh", {"-c", head}, {}, {}, false, true, {}});
    QVERIFY(seen.exitedWith(0));
    QCOMPARE(QByteArray::fromStdString(seen.out),
             "zorv_macos_dist_x86_64.tgz|https://127.0.0.1:8443|1048576|7|" +
                 QByteArray::fromStdString(source.publicKeyPem) + '|');
    // The script is valid shell.
    zorv::ProcessSpec check{"/bin/sh", {"-n", "-c", x86.script}, {}, {}, false, true, {}};
    const auto r = zorv::runProcess(check);
    QVERIFY(r.exitedWith(0));
    QCOMPARE(QByteArray::fromStdString(r.out), QByteArray());
}

void TestClient::addressReachesClientAsOneArgument_data() {
    QTest::addColumn<QByteArray>("address");
    QTest::newRow("plain") << QByteArray("10.0.0.5");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("blanks") << QByteArray("  a b  ");
    QTest::newRow("single quotes") << QByteArray("it's 'quoted'");
    QTest::newRow("double quotes") << QByteArray("say \"hi\"");
    QTest::newRow("semicolon") << QByteArray("x; touch /tmp/pwned");
    QTest::newRow("command substitution") << QByteArray("$(touch /tmp/pwned)");
    QTest::newRow("backquotes") << QByteArray("`touch /tmp/pwned`");
    QTest::newRow("dollar variables") << QByteArray("$HOME ${PATH} $0 $@");
    QTest::newRow("line breaks") << QByteArray("a\nb\r\nc\n");
    QTest::newRow("leading equals (zsh expansion)") << QByteArray("=ls");
    QTest::newRow("leading dash") << QByteArray("-x");
    QTest::newRow("tilde and glob") << QByteArray("~root/*");
    QTest::newRow("backslashes") << QByteArray("a\\b\\\\'\\");
    QTest::newRow("history bang") << QByteArray("!!");
    QTest::newRow("non-ASCII") << QByteArray("zorv-\xC3\xA9\xE2\x82\xAC-\xF0\x9F\x8C\x8D");
    QTest::newRow("invalid UTF-8 bytes") << QByteArray("\xFF\xFE");
    QTest::newRow("only a quote") << QByteArray("'");
}

void TestClient::addressReachesClientAsOneArgument() {
    QFETCH(QByteArray, address);
    const auto command = zorv::setAddressCommand(address.toStdString());
    QVERIFY(command);
    const QByteArray expected = "-ga" + QByteArray(1, '\0') + address + QByteArray(1, '\0');
    QCOMPARE(argumentsSeenBy("/bin/sh", {}, *command), expected);
    QCOMPARE(argumentsSeenBy("/bin/zsh", {"-f"}, *command), expected);
}

void TestClient::addressWithNulIsRefused() {
    QVERIFY(!zorv::setAddressCommand(std::string("a\0b", 3)));
    const std::string line = zorv::submitAddress(std::string("a\0b", 3));
    QVERIFY(line.rfind("Error executing command: ", 0) == 0);
    QVERIFY(line.back() == '\n');
}

void TestClient::submitMessages_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("output") << 0
                            << QByteArray("Command executed successfully with output: stored\n");
    QTest::newRow("empty output") << 1
                                  << QByteArray("Command executed successfully with output: \n");
    QTest::newRow("dismissed")
        << 2
        << QByteArray("Error executing command: The administrator authentication was dismissed "
                      "(exit status 126): Request dismissed\n");
    QTest::newRow("nothing ran") << 3 << QByteArray("Error executing command.\n");
}

void TestClient::submitMessages() {
    QFETCH(int, which);
    QFETCH(QByteArray, line);
    zorv::AdminOutcome outcome;
    if (which == 0)
        outcome.result = "stored";
    if (which == 1)
        outcome.result = "";
    if (which == 2)
        outcome.error =
            zorv::AdminError{zorv::AdminError::Kind::Dismissed, 126, "Request dismissed"};
    QCOMPARE(QByteArray::fromStdString(zorv::submitMessage(outcome)), line);
}

// The programs' own scripts map to the helper's operations; anything else, however close, to
// none, so that it can only run under pkexec's generic action.
void TestClient::helperArguments_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QList<QByteArray>>("args"); // empty: not an operation of the helper
    const auto row = [](const char* tag, const std::string& script, QList<QByteArray> args) {
        QTest::newRow(tag) << QByteArray::fromStdString(script) << args;
    };
    const std::string on = zorv::zorvonOperation().script;
    const std::string setAddress = "/opt/local/zorv/bin/zorv -ga ";
    row("on", on, {"on"});
    row("off", zorv::zorvoffOperation().script, {"off"});
    row("reload", zorv::zorvreloadOperation().script, {"reload"});
    row("install arm64", zorv::zorvupdateOperation().script, {"install", "arm64"});
    row("install x86_64", zorv::zorvupdatexOperation().script, {"install", "x86_64"});
    for (const QByteArray& address :
         {QByteArray("10.0.0.5"), QByteArray(""), QByteArray("it's 'quoted'"),
          QByteArray("x; touch /tmp/pwned"), QByteArray("$(touch /tmp/pwned)"),
          QByteArray("a\nb\r\n"), QByteArray("'\\''"), QByteArray("\xFF\xFE")}) {
        QTest::newRow(QByteArray("set address ").append(address.toHex()).constData())
            << QByteArray::fromStdString(*zorv::setAddressCommand(address.toStdString()))
            << QList<QByteArray>{"set-address", address};
    }
    row("on with a line more", on + "\ntouch /tmp/pwned", {});
    row("on with a final line feed", on + "\n", {});
    row("the marker line alone", "sudo touch /tmp/hello", {});
    row("install from another server",
        zorv::zorvupdateOperation(
            {"https://elsewhere.example", zorv::defaultInstallSource().publicKeyPem})
            .script,
        {});
    row("install with another key",
        zorv::zorvupdateOperation({zorv::defaultInstallSource().baseUrl, "other"}).script, {});
    row("address, then a command", setAddress + "'a'; touch /tmp/pwned", {});
    row("address unquoted", setAddress + "a", {});
    row("address quoted twice", setAddress + "'a''b'", {});
    row("address quote left open", setAddress + "'a'\\''", {});
    row("address in double quotes", setAddress + "\"a\"", {});
    row("another script", "id -u; touch /tmp/pwned", {});
    row("empty", "", {});
}

void TestClient::helperArguments() {
    QFETCH(QByteArray, script);
    QFETCH(QList<QByteArray>, args);
    const auto got = zorv::helperArguments(script.toStdString());
    QList<QByteArray> mapped;
    for (const std::string& arg : got.value_or(std::vector<std::string>{})) {
        mapped.append(QByteArray::fromStdString(arg));
    }
    QCOMPARE(got.has_value(), !args.isEmpty());
    QCOMPARE(mapped, args);
}

QTEST_APPLESS_MAIN(TestClient)
#include "tst_client.moc"
