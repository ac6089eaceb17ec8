#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "command/admin.h"
#include "command/client.h"

using Kind = zorv::AdminError::Kind;

namespace {

// A fake pkexec: answers as the mode file says, records its argv and environment, else runs
// the command it was given. In tty mode it asks on the terminal as pkexec's own text agent
// does (turning echo off), and says what pkexec says when it finds neither agent nor terminal.
constexpr char kFakeElevator[] = R"(#!/bin/sh
here=$(dirname "$0")
printf '%s\0' "$@" > "$here/argv"
echo $$ > "$here/pid"
env > "$here/env"
[ "$1" = --disable-internal-agent ] && shift
case $(cat "$here/mode" 2>/dev/null) in
  dismiss) echo "Error executing command as another user: Request dismissed" >&2; exit 126 ;;
  deny) printf 'Error executing command as another user: Not authorized\n\nThis incident has been reported.\n' >&2; exit 127 ;;
  noauthority) echo "Error getting authority: Error initializing authority: Could not connect: No such file or directory" >&2; exit 127 ;;
  record) cat > "$here/stdin"; exit 0 ;;
  tty) if stty -echo </dev/tty 2>/dev/null; then echo "asked on the terminal" >&2; exit 99; fi
       echo "Error executing command as another user: No authentication agent found." >&2; exit 127 ;;
esac
exec "$@"
)";

// Leaves the file with mode 0755. That nobody but the owner may write matters for the helper in
// routing(), where adding write permission for others is the whole difference between the two
// kinds of row.
void writeExecutable(const QString& path, const char* text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    // Closed before anyone runs it: Linux refuses to execute a file that is still open for
    // writing.
    f.close();
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                             QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                             QFile::ExeOther));
}

// A file that cannot be opened reads as empty, the same as one that holds nothing.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestAdmin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before every data row, not just once per test function.
    void init();
    void outcomes_data();
    void outcomes();
    void scriptStaysOutOfArgvAndEnvironmentIsMinimal();
    void elevatorMissing();
    void rootSideArgvHoldsNoScript();
    void noAgentFromATerminalFailsAtOnce();
    void routing_data();
    void routing();
    void appleScriptSourceEscapes_data();
    void appleScriptSourceEscapes();

private:
    QTemporaryDir m_dir;
    QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }
    void setMode(const char* mode) {
        QFile f(path("mode"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(mode);
    }
};

void TestAdmin::init() {
    writeExecutable(path("pkexec"), kFakeElevator);
    // Otherwise a case that sends nothing could read what an earlier one sent.
    QFile::remove(path("stdin"));
}

// Rows with a result carry -1 and 0 as kind and status; outcomes() returns before it looks at
// them. An empty messagePart matches any message.
void TestAdmin::outcomes_data() {
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("hasResult");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("messagePart");

    // Output on stderr neither spoils a successful run nor joins the result, and the newline that
    // echo adds is gone from it.
    QTest::newRow("run: stdout is the result")
        << QByteArray("run") << QStringLiteral("echo hello; echo warn >&2") << true
        << QStringLiteral("hello") << -1 << 0 << QString();
    // No output still counts as a result, an empty string, and is not the same as having none.
    QTest::newRow("run: empty output")
        << QByteArray("run") << QStringLiteral("true") << true << QString() << -1 << 0 << QString();
    // Once C++ has read the literal, the shell sees two backslashes inside single quotes, and
    // printf '%s' prints both. Losing one, or expanding $x or `y`, would mean that the script was
    // interpreted once too often on its way.
    QTest::newRow("run: quotes and backslashes reach the shell")
        << QByteArray("run") << QStringLiteral("printf '%s' 'a\"b\\\\c $x `y`'") << true
        << QStringLiteral("a\"b\\\\c $x `y`") << -1 << 0 << QString();
    QTest::newRow("script fails") << QByteArray("run") << QStringLiteral("echo oops >&2; exit 3")
                                  << false << QString() << int(Kind::ScriptFailed) << 3
                                  << QStringLiteral("oops");
    // pkexec itself uses 126 for a dismissed request, as the "dismissed" row has it, so the status
    // alone cannot decide the kind.
    QTest::newRow("script's own 126 is the script's")
        << QByteArray("run") << QStringLiteral("exit 126") << false << QString()
        << int(Kind::ScriptFailed) << 126 << QString();
    // The shell gives 127 for a command it cannot find, the status pkexec also uses for its own
    // failures.
    QTest::newRow("script's own 127 is the script's")
        << QByteArray("run") << QStringLiteral("/no/such/program") << false << QString()
        << int(Kind::ScriptFailed) << 127 << QStringLiteral("not found");
    QTest::newRow("dismissed") << QByteArray("dismiss") << QStringLiteral("touch should-not-run")
                               << false << QString() << int(Kind::Dismissed) << 126
                               << QStringLiteral("Request dismissed");
    // This row and the next both end with 127 and differ only in what is written to stderr, yet
    // must give different kinds.
    QTest::newRow("not authorised")
        << QByteArray("deny") << QStringLiteral("touch should-not-run") << false << QString()
        << int(Kind::NotAuthorized) << 127 << QStringLiteral("Not authorized");
    QTest::newRow("polkit not running")
        << QByteArray("noauthority") << QStringLiteral("touch should-not-run") << false << QString()
        << int(Kind::NoAuthority) << 127 << QStringLiteral("Error getting authority");
}

void TestAdmin::outcomes() {
    QFETCH(QByteArray, mode);
    QFETCH(QString, script);
    QFETCH(bool, hasResult);
    QFETCH(QString, result);
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(QString, messagePart);
    setMode(mode.constData());

    // The second path names a file that does not exist; plain script text has to work without the
    // helper.
    zorv::PkexecBackend backend(path("pkexec").toStdString(), path("no-helper").toStdString());
    const zorv::AdminOutcome outcome = zorv::adminscript(script.toStdString(), &backend);
    QCOMPARE(outcome.result.has_value(), hasResult);
    if (hasResult) {
        QCOMPARE(QString::fromStdString(*outcome.result), result);
        QVERIFY(!outcome.error);
        return;
    }
    QVERIFY(outcome.error);
    QCOMPARE(int(outcome.error->kind), kind);
    QCOMPARE(outcome.error->exitStatus, status);
    QVERIFY2(QString::fromStdString(outcome.error->message).contains(messagePart),
             outcome.error->message.c_str());
    // Holds even for the script that exits with 126 and prints nothing, so the text cannot rest on
    // stderr alone.
    QVERIFY(!outcome.error->text().empty());
}

void TestAdmin::scriptStaysOutOfArgvAndEnvironmentIsMinimal() {
    setMode("run");
    qputenv("ZORV_TEST_SECRET", "do-not-pass");
    zorv::PkexecBackend backend(path("pkexec").toStdString(), path("no-helper").toStdString());
    const auto outcome = zorv::adminscript("echo secret-script-text", &backend);
    qunsetenv("ZORV_TEST_SECRET");
    // The "?" makes a missing result fail the comparison instead of throwing.
    QCOMPARE(outcome.result.value_or("?"), std::string("secret-script-text"));
    QVERIFY(!readFile(path("argv")).contains("secret-script-text"));
    const QByteArray env = readFile(path("env"));
    QVERIFY(!env.contains("ZORV_TEST_SECRET"));
    QVERIFY(env.contains("PATH=/usr/sbin:/usr/bin:/sbin:/bin"));
}

// Needs no mode, as there is no program at that path to start. The error text must name the path
// that was tried.
void TestAdmin::elevatorMissing() {
    zorv::PkexecBackend backend(path("missing-pkexec").toStdString());
    const auto outcome = zorv::adminscript("true", &backend);
    QVERIFY(!outcome.result);
    QVERIFY(outcome.error);
    QCOMPARE(outcome.error->kind, Kind::ElevatorMissing);
    QVERIFY(outcome.error->text().find("missing-pkexec") != std::string::npos);
}

// Every user can read every process's command line: the script must be in none of them.
void TestAdmin::rootSideArgvHoldsNoScript() {
    setMode("run");
    zorv::PkexecBackend backend(path("pkexec").toStdString(), path("no-helper").toStdString());
    // The first line is a shell comment: it does nothing but mark the script with a string to
    // search for. The other two print the command lines of the shell running the script and of its
    // parent, with the NULs between arguments turned into spaces.
    const auto outcome = zorv::adminscript("# zorv-secret-4711\n"
                                           "tr '\\0' ' ' </proc/$$/cmdline; echo\n"
                                           "tr '\\0' ' ' </proc/$PPID/cmdline; echo",
                                           &backend);
    QVERIFY(outcome.result);
    const QByteArray lines = QByteArray::fromStdString(*outcome.result);
    QVERIFY2(!lines.contains("zorv-secret-4711"), lines.constData());
    // Two lines are printed, but the last newline is trimmed from a result, so one is left. Any
    // other number would mean that a command line was not read or held a newline itself.
    QCOMPARE(lines.count('\n'), 1);
    QVERIFY2(lines.startsWith("/bin/sh "), lines.constData()); // the root side itself
}

// Started from a terminal with no authentication agent running, the elevator must not end up
// stopped on that terminal (SIGTTOU from our background process group): it fails at once and
// says why.
void TestAdmin::noAgentFromATerminalFailsAtOnce() {
    setMode("tty");
    // O_NOCTTY keeps the test process from taking the new terminal as its own; only the forked
    // caller is to have it.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
    // Copied, because ptsname returns a buffer that a later call may overwrite.
    const QByteArray terminal = ::ptsname(master);
    const QByteArray answer = path("answer").toLocal8Bit();
    // The backend runs in a child because the test process should not change its own session. The
    // child's memory is separate, so it reports through the answer file.
    const pid_t caller = ::fork();
    QVERIFY(caller >= 0);
    if (caller == 0) {
        // A caller whose session has the terminal as its controlling terminal, as a program
        // started from a shell has.
        ::setsid();
        // Opened only after setsid: a process can take a controlling terminal only as leader of a
        // session that has none yet.
        const int tty = ::open(terminal.constData(), O_RDWR);
        ::ioctl(tty, TIOCSCTTY, 0);
        zorv::PkexecBackend backend(path("pkexec").toStdString(), path("no-helper").toStdString());
        const auto outcome = zorv::adminscript("true", &backend);
        // The kind as a number, a space, then the text; the parent checks the three parts
        // separately.
        const std::string line =
            outcome.error ? std::to_string(int(outcome.error->kind)) + " " + outcome.error->text()
                          : std::string("no error");
        const int fd = ::open(answer.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        (void)!::write(fd, line.data(), line.size());
        ::_exit(0);
    }
    // Polled instead of waited for, since a caller stuck behind a stopped elevator would block a
    // plain waitpid for good.
    int status = 0;
    QDeadlineTimer deadline(20'000);
    while (::waitpid(caller, &status, WNOHANG) == 0 && !deadline.hasExpired()) {
        QTest::qSleep(20);
    }
    const bool finished = !deadline.hasExpired() || ::waitpid(caller, &status, WNOHANG) == caller;
    if (!finished) {
        ::kill(readFile(path("pid")).trimmed().toInt(), SIGKILL);
        ::kill(caller, SIGKILL);
        ::waitpid(caller, &status, 0);
    }
    ::close(master);
    // Checked only after the processes and the terminal are dealt with, because a failure returns
    // from the test here.
    QVERIFY2(finished, "the elevator was stopped on the terminal");
    const QByteArray line = readFile(path("answer"));
    QVERIFY2(line.startsWith(QByteArray::number(int(Kind::NoAgent)).append(' ')), line.constData());
    QVERIFY2(line.contains("No authentication agent is running"), line.constData());
    QVERIFY2(line.contains("No authentication agent found."), line.constData());
}

// The programs' own scripts go to the installed helper as its operations, as data and with
// nothing on stdin; any other script, and every script when the helper is not root's alone,
// goes to /bin/sh under pkexec's generic action, on stdin.
void TestAdmin::routing_data() {
    QTest::addColumn<QByteArray>("helper");
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QList<QByteArray>>("operation"); // empty: the generic fallback
    QTest::addColumn<bool>("helperTrusted");
    // Flattens an operation into column types Qt Test can hold; routing() builds it again from
    // them.
    const auto row = [](const char* tag, const zorv::Operation& op, QList<QByteArray> operation,
                        bool trusted) {
        QList<QByteArray> args;
        for (const std::string& arg : op.args) {
            args.append(QByteArray::fromStdString(arg));
        }
        QTest::newRow(tag) << QByteArray::fromStdString(op.helper) << args
                           << QByteArray::fromStdString(op.script) << operation << trusted;
    };
    // A quote, a newline and a shell command in one value: it must arrive as a single argument,
    // byte for byte.
    const QByteArray address = "a'b\n; touch /tmp/pwned";
    row("on", zorv::zorvon(), {"on"}, true);
    row("off", zorv::zorvoff(), {"off"}, true);
    row("reload", zorv::zorvreload(), {"reload"}, true);
    row("install", zorv::zorvupdatex(), {"install-x86_64"}, true);
    row("set address", *zorv::setAddressOperation(address.toStdString()), {"set-address", address},
        true);
    row("another script", zorv::scriptOperation("id -u"), {}, true);
    // The empty operation does not mean the generic fallback here; routing() returns before
    // reading it.
    row("helper others may write", zorv::zorvon(), {}, false);
}

void TestAdmin::routing() {
    QFETCH(QByteArray, helper);
    QFETCH(QList<QByteArray>, args);
    QFETCH(QByteArray, script);
    QFETCH(QList<QByteArray>, operation);
    QFETCH(bool, helperTrusted);
    writeExecutable(path("helper"), "#!/bin/sh\nexit 99\n");
    if (!helperTrusted) {
        QFile(path("helper"))
            .setPermissions(QFile::permissions(path("helper")) | QFile::WriteOther);
    }
    setMode("record");
    // The rows share the directory, and the row with the writable helper takes a missing argv file
    // as proof that the elevator was not started.
    QFile::remove(path("argv"));
    zorv::PkexecBackend backend(path("pkexec").toStdString(), path("helper").toStdString());
    // Only the helper, arguments and script come from the row; the other members are empty or
    // false for every row.
    zorv::Operation op{helper.toStdString(), {}, script.toStdString(), {}, false};
    for (const QByteArray& arg : args) {
        op.args.push_back(arg.toStdString());
    }

    const zorv::AdminOutcome outcome = zorv::adminscript(op, &backend);

    // A helper that others may change is never run as root, nor its script instead.
    if (!helperTrusted) {
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->kind, zorv::AdminError::Kind::ElevatorMissing);
        QVERIFY(!QFile::exists(path("argv")));
        return;
    }
    QVERIFY(outcome.result);

    // Each argument is recorded with a NUL after it, so splitting leaves an empty piece at the
    // end, dropped next. For "on" the pieces are the flag, the helper's path, "on" and the empty
    // one. Splitting at newlines would break the address in two.
    QList<QByteArray> argv = readFile(path("argv")).split('\0');
    argv.removeLast();
    QCOMPARE(argv.value(0), QByteArray("--disable-internal-agent"));
    if (operation.isEmpty()) {
        QCOMPARE(argv.mid(1, 2), (QList<QByteArray>{"/bin/sh", "-c"}));
        // The flag, /bin/sh, -c and one command text, which must not contain the script; the
        // script itself is found on stdin.
        QCOMPARE(argv.size(), 4);
        QVERIFY(!argv[3].contains(script));
        QCOMPARE(readFile(path("stdin")), script);
    } else {
        // Compared as a whole list, so an extra, missing or split argument fails.
        QCOMPARE(argv.mid(1), QList<QByteArray>{path("helper").toUtf8()} + operation);
        QCOMPARE(readFile(path("stdin")), QByteArray());
    }
}

void TestAdmin::appleScriptSourceEscapes_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QByteArray>("source");
    // A newline stays a real newline inside the AppleScript string; it is not turned into an
    // escape.
    QTest::newRow("zorvon")
        << QByteArray("sudo touch /tmp/hello\nsudo /opt/local/zorv/bin/zorv on")
        << QByteArray("do shell script \"sudo touch /tmp/hello\nsudo /opt/local/zorv/bin/zorv on\" "
                      "with administrator privileges");
    // Each quote and each backslash gains one backslash: echo "a\b" becomes echo \"a\\b\".
    // Escaping the quotes first and the backslashes after would double those just added.
    QTest::newRow("quote and backslash")
        << QByteArray("echo \"a\\b\"")
        << QByteArray("do shell script \"echo \\\"a\\\\b\\\"\" with administrator privileges");
}

void TestAdmin::appleScriptSourceEscapes() {
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, source);
    QCOMPARE(QByteArray::fromStdString(zorv::appleScriptSource(script.toStdString())), source);
}

// Creates no application object, so nothing under test here may depend on one or on its event
// loop.
QTEST_APPLESS_MAIN(TestAdmin)
#include "tst_admin.moc"
