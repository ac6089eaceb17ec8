/*
 * Runs commands through the functions of command/shell.h and compares the text they hand back,
 * byte for byte, with what the command wrote to stdout and stderr. zorv::shell also leaves its
 * text in the shared record zorv::name(), while zorv::runShell returns the text and leaves that
 * record as it was. startShell and finishShell split one run in two, so that starting and reading
 * can happen at different times and on different threads. Some tests also count the open
 * descriptors and zombie children of the test process, to show that a run leaves nothing behind.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

#include <csignal>
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include "command/shell.h"
#include "tests/unit/procfs.h"

using namespace std::chrono_literals;

using testprocfs::openFdCount;
using testprocfs::zombieChildren;

namespace {

// Signal 0 delivers nothing and just asks whether the pid can be signalled. A killed process that
// has not been reaped still answers, so a caller expecting a death has to poll.
bool alive(pid_t pid) {
    return ::kill(pid, 0) == 0;
}

} // namespace

class TestShell : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The record outlives a test function, and text left from one data row could make the next
    // row's comparison pass. QtTest calls init() before each row.
    void init() { zorv::name().clear(); }
    void output_data();
    void output();
    void missingProgramGivesShellMessage();
    void nameHoldsOnlyTheLastOutput();
    void waitsForGrandchildHoldingThePipe();
    void timeoutStopsTheCommand_data();
    void timeoutStopsTheCommand();
    void largeOutputArrivesWhole();
    void invalidUtf8IsReplacedNotDropped();
    void noFdOrZombieGrowth();
    void startFailureGivesText();
    void startedAheadIsReadLaterAsAnyCommand();
};

void TestShell::output_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("stdout then stderr in order")
        << QStringLiteral("echo out; echo err >&2; echo out2") << QByteArray("out\nerr\nout2\n");
    QTest::newRow("final line break kept")
        << QStringLiteral("printf 'one\\n'") << QByteArray("one\n");
    QTest::newRow("no trimming") << QStringLiteral("printf '  a \\r\\n\\n\\n'")
                                 << QByteArray("  a \r\n\n\n");
    // With stdin at end of file, cat ends at once and read leaves x empty, so "done:" is the whole
    // output. A stdin left open would make the row hang.
    QTest::newRow("stdin is at end of file")
        << QStringLiteral("cat; read x; echo done:$x") << QByteArray("done:\n");
    QTest::newRow("empty output") << QStringLiteral("true") << QByteArray();
    QTest::newRow("exit status ignored")
        << QStringLiteral("echo partial; exit 3") << QByteArray("partial\n");
    // $$ is the shell's own pid, so the shell itself dies by SIGKILL; what it wrote before that
    // must still come back.
    QTest::newRow("killed by a signal")
        << QStringLiteral("echo before; kill -9 $$") << QByteArray("before\n");
    QTest::newRow("shell syntax is the shell's")
        << QStringLiteral("for i in 1 2; do echo $i; done | tr 12 ab") << QByteArray("a\nb\n");
}

void TestShell::output() {
    QFETCH(QString, command);
    QFETCH(QByteArray, expected);
    const std::string text = zorv::shell(command.toStdString());
    QCOMPARE(QByteArray::fromStdString(text), expected);
    QCOMPARE(QByteArray::fromStdString(zorv::name()), expected);
}

void TestShell::missingProgramGivesShellMessage() {
    // The shell does start here and complains on stderr, so the text is the shell's own message
    // and is recorded like any other output.
    const std::string text = zorv::shell("/opt/local/zorv/nonexistent/zorv -v");
    QVERIFY2(text.find("no such file or directory") != std::string::npos, text.c_str());
    QVERIFY(text.find("/opt/local/zorv/nonexistent/zorv") != std::string::npos);
    QCOMPARE(zorv::name(), text);
}

void TestShell::nameHoldsOnlyTheLastOutput() {
    zorv::shell("echo first");
    zorv::shell("echo second");
    QCOMPARE(zorv::name(), std::string("second\n"));
    // The runner that keeps no record leaves it alone.
    QCOMPARE(zorv::runShell("echo third"), std::string("third\n"));
    QCOMPARE(zorv::name(), std::string("second\n"));
}

void TestShell::waitsForGrandchildHoldingThePipe() {
    // The shell exits soon after "early", but the background subshell holds the write end of the
    // pipe for 0.3 s more. Getting "late" needs reading up to the end of the pipe, not just until
    // the shell is gone.
    const std::string text = zorv::runShell("(sleep 0.3; echo late) & echo early");
    QCOMPARE(text, std::string("early\nlate\n"));
}

void TestShell::timeoutStopsTheCommand_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("rest");
    QTest::addColumn<QByteArray>("captured");
    QTest::addColumn<bool>("inGroup");
    QTest::newRow("the whole group is killed")
        << QStringLiteral("sleep 1000 &") << QStringLiteral("echo started; wait")
        << QByteArray("started\n") << true;
    // setsid takes the grandchild out of the group; it still holds the pipe.
    QTest::newRow("an escaped grandchild does not hold it up")
        << QStringLiteral("setsid sleep 1000 &") << QStringLiteral("printf partial")
        << QByteArray("partial\n") << false;
}

void TestShell::timeoutStopsTheCommand() {
    QFETCH(QString, start);
    QFETCH(QString, rest);
    QFETCH(QByteArray, captured);
    QFETCH(bool, inGroup);
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    // $! is the pid of the background job. The first row becomes: sleep 1000 & echo $! >
    // '<dir>/pid'; echo started; wait. The file lets the test find the grandchild once runShell
    // has returned.
    const std::string cmd =
        start.toStdString() + " echo $! > '" + pidFile.toStdString() + "'; " + rest.toStdString();
    const std::string text = zorv::runShell(cmd, 300ms);
    // The second row prints "partial" with no line break yet expects "partial\n": the notice has
    // to start on a line of its own.
    QCOMPARE(QByteArray::fromStdString(text),
             captured + QByteArray::fromStdString(zorv::timeoutNotice(300ms)));
    QFile f(pidFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const pid_t grandchild = f.readAll().trimmed().toInt();
    QVERIFY(grandchild > 0);
    // A grandchild in the group must be ended by the time-out itself. The escaped one outlives it,
    // so the test kills it here instead of leaving a sleep of 1000 s running.
    if (inGroup) {
        QTRY_VERIFY(!alive(grandchild));
    } else {
        ::kill(grandchild, SIGKILL);
    }
    QCOMPARE(zorv::timeoutNotice(30s),
             std::string("The command timed out after 30 s and was stopped.\n"));
}

void TestShell::largeOutputArrivesWhole() {
    const std::string text =
        zorv::runShell("head -c 100000000 /dev/zero | tr '\\0' x; echo; echo end");
    // 100,000,000 bytes of x, then 1 for the bare echo and 4 for "end\n". This is far more than a
    // pipe holds, so the output has to be drained while the command runs.
    QCOMPARE(text.size(), std::size_t(100'000'000 + 5));
    QVERIFY(text.compare(text.size() - 5, 5, "\nend\n") == 0);
    QCOMPARE(text.find_first_not_of('x'), std::size_t(100'000'000));
}

void TestShell::invalidUtf8IsReplacedNotDropped() {
    zorv::name() = "stale";
    const std::string text = zorv::shell("printf 'a\\377b\\n'");
    // Octal 377 is the byte FF, which cannot occur in UTF-8 and becomes U+FFFD. The literal is
    // split because b is a hex digit and would be taken into the \xBD escape.
    QCOMPARE(text, std::string("a\xEF\xBF\xBD"
                               "b\n"));
    QCOMPARE(zorv::name(), text);
}

void TestShell::noFdOrZombieGrowth() {
    zorv::runShell("true"); // let one-time allocations settle
    const int fds = openFdCount();
    // Odd rounds write to stdout and succeed, even ones write to stderr and fail. One descriptor
    // lost per run would show up as 200.
    for (int i = 0; i < 200; ++i) {
        zorv::runShell(i % 2 ? "echo x" : "echo y >&2; exit 1");
    }
    zorv::runShell("sleep 5", 50ms);
    QCOMPARE(openFdCount(), fds);
    QCOMPARE(zombieChildren(), 0);
}

void TestShell::startFailureGivesText() {
    // With no fd left the pipe cannot be made: the caller still gets a text, and can go on.
    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The hard limit is kept, so the soft one can be raised again without privileges.
    rlimit tight = saved;
    tight.rlim_cur = 3; // only 0-2: every new fd fails, whatever gaps lie above them
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    // The limit is put back before anything is checked: a failing check returns from the function,
    // and the rest of the process would be stuck with three descriptors.
    const std::string text = zorv::runShell("echo hi");
    ::setrlimit(RLIMIT_NOFILE, &saved);
    QVERIFY2(text.rfind("Could not start /bin/zsh: ", 0) == 0, text.c_str());
    QCOMPARE(zorv::runShell("echo hi"), std::string("hi\n"));
}

// Started first and read later, perhaps on another thread: the same text, the time-out
// counted from the start, nothing left open.
void TestShell::startedAheadIsReadLaterAsAnyCommand() {
    const int fds = openFdCount();
    const zorv::StartedProcess started = zorv::startShell("echo a; echo b >&2; sleep 0.1; echo c");
    QVERIFY(started.startError == 0 && started.pid > 0);
    std::string text;
    // The reader writes text by reference, and join() orders that write before the comparison
    // below.
    std::thread reader([&] { text = zorv::finishShell(started, 30s); });
    reader.join();
    QCOMPARE(QByteArray::fromStdString(text), QByteArray("a\nb\nc\n"));

    const zorv::StartedProcess hangs = zorv::startShell("echo x; sleep 1000");
    std::this_thread::sleep_for(400ms); // longer than its time-out, before anyone reads
    QCOMPARE(zorv::finishShell(hangs, 300ms), "x\n" + zorv::timeoutNotice(300ms));
    QCOMPARE(openFdCount(), fds);
    QTRY_COMPARE(zombieChildren(), 0);
}

QTEST_APPLESS_MAIN(TestShell)
#include "tst_shell.moc"
