// The shell runner under a hostile process environment: closed standard fds, odd SIGCHLD
// handling, signals interrupting every wait, many calls in a row and outputs far beyond a pipe.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "command/process.h"
#include "command/shell.h"
#include "tests/unit/procfs.h"

using namespace std::chrono_literals;

namespace {

enum class Disposition { SigchldIgnored, SigchldCaught, AlarmStorm };

void noteSignal(int) {}

// Handlers without SA_RESTART, so every wait of the runner sees EINTR.
void install(Disposition d) {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = d == Disposition::SigchldIgnored ? SIG_IGN : noteSignal;
    ::sigaction(d == Disposition::AlarmStorm ? SIGALRM : SIGCHLD, &sa, nullptr);
    if (d == Disposition::AlarmStorm) {
        const itimerval every100us{{0, 100}, {0, 100}};
        ::setitimer(ITIMER_REAL, &every100us, nullptr);
    }
}

bool writeAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Runs `body` in a forked child, so it can wreck its own process state, and returns what the
// body returned, sent back through a pipe that sits above fd 2.
std::string inChild(const std::function<std::string()>& body) {
    int report[2];
    if (::pipe(report) != 0) {
        return "pipe failed";
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        _exit(writeAll(report[1], body()) ? 0 : 1);
    }
    ::close(report[1]);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) != 0;) {
        if (n > 0) {
            got.append(buf, static_cast<std::size_t>(n));
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(report[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        got += "<child failed>";
    }
    return got;
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string s;
    s.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        s += piece;
    }
    return s;
}

} // namespace

Q_DECLARE_METATYPE(Disposition)

class TestFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void closedStdio_data();
    void closedStdio();
    void signalDispositions_data();
    void signalDispositions();
    void closedOutputEndsTheCall();
    void thousandCallsLeaveNoFdsOrZombies();
    void bigOutputArrivesWhole_data();
    void bigOutputArrivesWhole();
};

void TestFaults::closedStdio_data() {
    QTest::addColumn<QList<int>>("closed");
    QTest::newRow("0, 1 and 2") << QList<int>{0, 1, 2};
    QTest::newRow("stdin") << QList<int>{0};
    QTest::newRow("stdout and stderr") << QList<int>{1, 2};
    QTest::newRow("stderr") << QList<int>{2};
}

// A program started without its standard fds: the pipe then lands on 0-2 in the parent, and the
// child must still get the pipe on 1 and 2 and /dev/null on 0.
void TestFaults::closedStdio() {
    QFETCH(QList<int>, closed);
    const std::string got = inChild([&] {
        for (const int fd : closed) {
            ::close(fd);
        }
        return zorv::runShell(
            "echo out; echo err >&2; read x || echo eof; /usr/bin/readlink /proc/self/fd/0");
    });
    QCOMPARE(QByteArray::fromStdString(got), QByteArray("out\nerr\neof\n/dev/null\n"));
}

void TestFaults::signalDispositions_data() {
    QTest::addColumn<Disposition>("disposition");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QByteArray>("expected");
    const std::string timedOut = "partial\n" + zorv::timeoutNotice(300ms);
    const struct {
        const char* name;
        Disposition d;
    } dispositions[] = {{"SIGCHLD ignored", Disposition::SigchldIgnored},
                        {"SIGCHLD caught", Disposition::SigchldCaught},
                        {"SIGALRM every 100 us", Disposition::AlarmStorm}};
    for (const auto& [name, d] : dispositions) {
        QTest::addRow("%s: output", name)
            << d << QStringLiteral("echo out; echo err >&2") << 0 << QByteArray("out\nerr\n");
        // The shell itself must get default SIGCHLD handling back, or it loses its children.
        QTest::addRow("%s: the shell reaps its own children", name)
            << d << QStringLiteral("/bin/sh -c 'exit 3'; echo status $?; /bin/echo two") << 0
            << QByteArray("status 3\ntwo\n");
        QTest::addRow("%s: time-out", name) << d << QStringLiteral("printf partial; /bin/sleep 100")
                                            << 300 << QByteArray::fromStdString(timedOut);
    }
}

void TestFaults::signalDispositions() {
    QFETCH(Disposition, disposition);
    QFETCH(QString, command);
    QFETCH(int, timeoutMs);
    QFETCH(QByteArray, expected);
    const std::string got = inChild([&] {
        install(disposition);
        std::optional<std::chrono::milliseconds> timeout;
        if (timeoutMs) {
            timeout = std::chrono::milliseconds(timeoutMs);
        }
        return zorv::runShell(command.toStdString(), timeout);
    });
    QCOMPARE(QByteArray::fromStdString(got), expected);
}

// End of file is where the call returns, as it always has: a command that closes its output and
// runs on does not hold the caller up to the time-out, is not stopped, and is reaped once it ends.
void TestFaults::closedOutputEndsTheCall() {
    QTemporaryDir dir;
    const std::string go = dir.filePath(QStringLiteral("go")).toStdString();
    const std::string done = dir.filePath(QStringLiteral("done")).toStdString();
    const std::string got = zorv::runShell("printf early; exec >&- 2>&-; until [ -e '" + go +
                                               "' ]; do /bin/sleep 0.05; done; : > '" + done + "'",
                                           20s);
    QCOMPARE(QByteArray::fromStdString(got), QByteArray("early"));
    QVERIFY(!QFile::exists(QString::fromStdString(done)));
    QFile(QString::fromStdString(go)).open(QIODevice::WriteOnly);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QString::fromStdString(done)), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(testprocfs::zombieChildren(), 0, 20000);
}

// Every way a call can end, over and over: nothing may pile up.
void TestFaults::thousandCallsLeaveNoFdsOrZombies() {
    zorv::runShell("true"); // let one-time allocations settle
    const int fds = testprocfs::openFdCount();
    zorv::ProcessSpec piped;
    piped.program = "/bin/cat";
    piped.feedStdin = true;
    piped.stdinData = "fed";
    zorv::ProcessSpec missing;
    missing.program = "/nonexistent/zorv";
    for (int i = 0; i < 1000; ++i) {
        switch (i % 6) {
        case 0:
            QCOMPARE(zorv::runShell("echo x"), std::string("x\n"));
            break;
        case 1:
            QCOMPARE(zorv::runShell("echo y >&2; exit 1"), std::string("y\n"));
            break;
        case 2:
            QCOMPARE(zorv::runShell("echo z; kill -9 $$"), std::string("z\n"));
            break;
        case 3:
            QCOMPARE(zorv::runShell("/bin/sleep 5", 20ms), zorv::timeoutNotice(20ms));
            break;
        case 4:
            QCOMPARE(zorv::runProcess(piped).out, std::string("fed"));
            break;
        case 5:
            QVERIFY(!zorv::runProcess(missing).started());
            break;
        }
    }
    QCOMPARE(testprocfs::openFdCount(), fds);
    QCOMPARE(testprocfs::zombieChildren(), 0);
}

void TestFaults::bigOutputArrivesWhole_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("times");
    // Both streams on the one pipe, alternating line by line: order and count must hold.
    QTest::newRow("one million lines, stdout and stderr")
        << QStringLiteral("for ((i = 0; i < 500000; i++)); do echo out; echo err >&2; done")
        << QByteArray("out\nerr\n") << 500'000;
    // 100 MB of 20-byte lines with one byte that is not UTF-8 each, so the decoder copies it all
    // instead of keeping the buffer; the expected line is the decoded one.
    QTest::newRow("100 MB, one invalid byte a line")
        << QStringLiteral("/usr/bin/yes $'zorv status: \\377 line' | /usr/bin/head -c 100000000")
        << QByteArray("zorv status: \uFFFD line\n") << 5'000'000;
}

void TestFaults::bigOutputArrivesWhole() {
    QFETCH(QString, command);
    QFETCH(QByteArray, line);
    QFETCH(int, times);
    const std::string got = zorv::runShell(command.toStdString());
    const std::string expected = repeated(line.toStdString(), std::size_t(times));
    QCOMPARE(got.size(), expected.size());
    QVERIFY(got == expected);
}

QTEST_APPLESS_MAIN(TestFaults)
#include "tst_faults.moc"
