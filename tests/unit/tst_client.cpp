#include <QTest>

#include "command/client.h"
#include "command/process.h"

namespace {

// Runs `program -c "printf '%s\0' <arguments of the set-address command>"` and returns the
// arguments the client would have received, NUL-separated.
QByteArray argumentsSeenBy(const std::string& shellProgram, const std::vector<std::string>& opts,
                           const std::string& command) {
    // Cutting off the program path and putting printf in its place leaves the quoting untouched,
    // so the shell splits the same words it would hand to the client. Another prefix returns text
    // that cannot match the expected arguments.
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
    QTest::newRow("zorvon") << QByteArray::fromStdString(zorv::zorvon().script)
                            << kMarker + "sudo /opt/local/zorv/bin/zorv on"
                            << QByteArray(zorv::zorvon().result.data()) << QByteArray("ZORV ON");
    // pkill exits with 1 when no process matched, and the test after || turns just that status
    // into success; its other error statuses still fail the script.
    QTest::newRow("zorvoff: none running is no failure")
        << QByteArray::fromStdString(zorv::zorvoff().script)
        << kMarker + "sudo pkill -1 -x edge || [ $? -eq 1 ]"
        << QByteArray(zorv::zorvoff().result.data()) << QByteArray("ZORV OFF");
    QTest::newRow("zorvreload") << QByteArray::fromStdString(zorv::zorvreload().script)
                                << kMarker + "sudo /opt/local/zorv/bin/zorv_macos_inst reload"
                                << QByteArray(zorv::zorvreload().result.data())
                                << QByteArray("ZORV ON");
}

void TestClient::fixedScripts() {
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, result);
    QFETCH(QByteArray, result2);
    QCOMPARE(script, expected);
    QCOMPARE(result, result2);
    // The expected text can go in unescaped because these scripts hold no double quotes or
    // backslashes.
    QCOMPARE(QByteArray::fromStdString(zorv::appleScriptSource(script.toStdString())),
             "do shell script \"" + expected + "\" with administrator privileges");
}

void TestClient::installScript() {
    // The values are chosen to be recognised later: 1 << 20 must appear as 1048576, and the key
    // has line breaks and a single quote that quoting has to preserve.
    const zorv::InstallSource source{
        "https://127.0.0.1:8443", "-----BEGIN PUBLIC KEY-----\nABC+/='\n-----END PUBLIC KEY-----\n",
        1 << 20, 7};
    const auto x86 = zorv::zorvupdatex(source);
    const auto arm = zorv::zorvupdate(source);
    QCOMPARE(std::string(x86.result), std::string("ZORV Installed"));
    QCOMPARE(std::string(arm.result), std::string("ZORV Installed"));
    const QByteArray s = QByteArray::fromStdString(x86.script);
    QVERIFY(s.startsWith(kMarker));
    QVERIFY(s.indexOf("\numask 022\n") < s.indexOf("\narchive='zorv_macos_dist_x86_64.tgz' "));
    // The two installers may differ only in the architecture name.
    QCOMPARE(QByteArray::fromStdString(arm.script), QByteArray(s).replace("x86_64", "arm64"));
    // The values reach the steps as they are, whatever they hold: run only the lines before
    // the steps, with the steps' first line replaced by what they would see.
    const qsizetype steps = s.indexOf("\n: \"${archive:?}\"");
    // indexOf gives -1 when the text is absent; the length computed below would then be negative
    // and no longer limit the head to the lines before the steps.
    QVERIFY(steps > 0);
    // The marker line is left out as well, so no sudo is run by the test.
    const std::string head = s.mid(kMarker.size(), steps - kMarker.size()).toStdString() +
                             "\nprintf '%s|' \"$archive\" \"$base\" \"$cap\" \"$stall\" \"$key\"";
    const auto seen = zorv::runProcess({"/bin/sh", {"-c", head}, {}, {}, false, true, {}});
    QVERIFY(seen.exitedWith(0));
    // The key ends with its own line break before the last bar; a round trip through command
    // substitution would have lost it.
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
    // Must arrive as an empty argument; unquoted it would vanish and the client would see only
    // -ga.
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("blanks") << QByteArray("  a b  ");
    QTest::newRow("single quotes") << QByteArray("it's 'quoted'");
    QTest::newRow("double quotes") << QByteArray("say \"hi\"");
    QTest::newRow("semicolon") << QByteArray("x; touch /tmp/pwned");
    QTest::newRow("command substitution") << QByteArray("$(touch /tmp/pwned)");
    QTest::newRow("backquotes") << QByteArray("`touch /tmp/pwned`");
    QTest::newRow("dollar variables") << QByteArray("$HOME ${PATH} $0 $@");
    QTest::newRow("line breaks") << QByteArray("a\nb\r\nc\n");
    // zsh replaces an unquoted =ls with the path of ls, which /bin/sh does not do, so this row
    // matters for the second shell.
    QTest::newRow("leading equals (zsh expansion)") << QByteArray("=ls");
    QTest::newRow("leading dash") << QByteArray("-x");
    QTest::newRow("tilde and glob") << QByteArray("~root/*");
    QTest::newRow("backslashes") << QByteArray("a\\b\\\\'\\");
    QTest::newRow("history bang") << QByteArray("!!");
    QTest::newRow("non-ASCII") << QByteArray("zorv-\xC3\xA9\xE2\x82\xAC-\xF0\x9F\x8C\x8D");
    // Shows that the address is handled as bytes: decoding it as text would replace these two.
    QTest::newRow("invalid UTF-8 bytes") << QByteArray("\xFF\xFE");
    QTest::newRow("only a quote") << QByteArray("'");
}

void TestClient::addressReachesClientAsOneArgument() {
    QFETCH(QByteArray, address);
    const auto command = zorv::setAddressCommand(address.toStdString());
    QVERIFY(command);
    // The NULs are added as one-byte arrays because a string literal would be cut at the first
    // one.
    const QByteArray expected = "-ga" + QByteArray(1, '\0') + address + QByteArray(1, '\0');
    QCOMPARE(argumentsSeenBy("/bin/sh", {}, *command), expected);
    // With -f zsh skips the user's startup files, whose options or aliases could change the
    // parsing.
    QCOMPARE(argumentsSeenBy("/bin/zsh", {"-f"}, *command), expected);
}

void TestClient::addressWithNulIsRefused() {
    // The length 3 is given because the constructor would otherwise stop at the NUL and see just
    // "a". A program argument ends at its first NUL, so such an address could not be passed whole.
    QVERIFY(!zorv::setAddressCommand(std::string("a\0b", 3)));
    const std::string line = zorv::submitAddress(std::string("a\0b", 3));
    QVERIFY(line.rfind("Error executing command: ", 0) == 0);
    QVERIFY(line.back() == '\n');
}

void TestClient::submitMessages_data() {
    // The number selects the outcome that submitMessages() builds; 3 matches none of its branches
    // and leaves both result and error unset.
    QTest::addColumn<int>("which");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("output") << 0
                            << QByteArray("Command executed successfully with output: stored\n");
    // An empty result still counts as success, and the blank after the colon stays.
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

// Each operation names itself to the helper: its name and its data, whatever its script holds.
void TestClient::helperArguments_data() {
    QTest::addColumn<QList<QByteArray>>("args");     // the operation's, name first
    QTest::addColumn<QList<QByteArray>>("expected"); // what the helper is given
    const auto row = [](const char* tag, const zorv::Operation& op, QList<QByteArray> expected) {
        QList<QByteArray> args{QByteArray::fromStdString(op.helper)};
        for (const std::string& arg : op.args) {
            args.append(QByteArray::fromStdString(arg));
        }
        QTest::newRow(tag) << args << expected;
    };
    row("on", zorv::zorvon(), {"on"});
    row("off", zorv::zorvoff(), {"off"});
    row("reload", zorv::zorvreload(), {"reload"});
    row("install arm64", zorv::zorvupdate(), {"install-arm64"});
    row("install x86_64", zorv::zorvupdatex(), {"install-x86_64"});
    row("install from another server", zorv::zorvupdate({"https://elsewhere.example", "other key"}),
        {"install-arm64"});
    for (const QByteArray& address :
         {QByteArray("10.0.0.5"), QByteArray(""), QByteArray("it's 'quoted'"),
          QByteArray("x; touch /tmp/pwned"), QByteArray("$(touch /tmp/pwned)"),
          QByteArray("a\nb\r\n"), QByteArray("'\\''"), QByteArray("\xFF\xFE")}) {
        const auto op = zorv::setAddressOperation(address.toStdString());
        QVERIFY(op);
        QCOMPARE(QByteArray::fromStdString(op->script),
                 QByteArray::fromStdString(*zorv::setAddressCommand(address.toStdString())));
        row(QByteArray("set address ").append(address.toHex()).constData(), *op,
            {"set-address", address});
    }
}

void TestClient::helperArguments() {
    QFETCH(QList<QByteArray>, args);
    QFETCH(QList<QByteArray>, expected);
    QCOMPARE(args, expected);
    QCOMPARE(zorv::scriptOperation("id").helper, std::string()); // a bare script: no helper
}

QTEST_APPLESS_MAIN(TestClient)
#include "tst_client.moc"
