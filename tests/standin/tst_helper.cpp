#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "command/client.h"
#include "command/process.h"
#include "standin/testkit/standinworld.h"

using namespace Qt::StringLiterals;

namespace {

const QByteArray kHelper = ZORV_ROOT_HELPER_BUILD_PATH;
// The scripts and the address given to the helper as data would create this file if a shell ever
// ran them, so its absence shows that they stayed data.
const QString kPwned = u"/tmp/pwned"_s;

} // namespace

// The generated root helper as pkexec runs it: the programs' operations, and nothing else.
class TestHelper : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Qt Test calls init before each test function and again for each data row; a slot ending in
    // _data supplies the rows of the slot it is named after.
    void init();
    void operations_data();
    void operations();
    void refusesAnythingElse_data();
    void refusesAnythingElse();
    void pipedScriptNeverRuns();
    void startsInTheRootFolder();
    void callerStateStopsAtTheHelper_data();
    void callerStateStopsAtTheHelper();
};

void TestHelper::initTestCase() {
    // A failure in initTestCase makes Qt Test skip the test functions, so nothing is changed
    // outside the sandbox.
    if (!standin::inSandbox()) {
        QFAIL("run through standin/sandbox: this test changes /tmp, /opt/local and /Library");
    }
}

void TestHelper::init() {
    QVERIFY(standin::reset());
    // reset does not remove this file, and one left by a failed row would make the later rows fail
    // too.
    QFile::remove(kPwned);
}

void TestHelper::operations_data() {
    QTest::addColumn<QByteArray>("operation");
    QTest::addColumn<QList<QByteArray>>("args");               // after the helper's path
    QTest::addColumn<QList<QList<QByteArray>>>("clientCalls"); // what reached the client
    const QByteArray client = "/opt/local/zorv/bin/zorv";
    // Pasted between single quotes in a script, the first quote would close the string and touch
    // would run. The line feed and $(id) also show whether the address arrives byte for byte.
    const QByteArray address = "'; touch /tmp/pwned; '\n$(id)";
    QTest::newRow("on") << QByteArray("on") << QList<QByteArray>{"on"}
                        << QList<QList<QByteArray>>{{client, "on"}};
    // An empty list means that client.log must hold no call at all, as for install below.
    QTest::newRow("off") << QByteArray("off") << QList<QByteArray>{"off"}
                         << QList<QList<QByteArray>>();
    QTest::newRow("reload") << QByteArray("reload") << QList<QByteArray>{"reload"}
                            << QList<QList<QByteArray>>{
                                   {"/opt/local/zorv/bin/zorv_macos_inst", "reload"}};
    QTest::newRow("install") << QByteArray("install") << QList<QByteArray>{"install-arm64"}
                             << QList<QList<QByteArray>>();
    QTest::newRow("set address") << address << QList<QByteArray>{"set-address", address}
                                 << QList<QList<QByteArray>>{{client, "-ga", address}};
}

void TestHelper::operations() {
    QFETCH(QByteArray, operation);
    QFETCH(QList<QByteArray>, args);
    QFETCH(QList<QList<QByteArray>>, clientCalls);
    zorv::PkexecBackend backend(zorv::kPkexecPath, kHelper.toStdString());

    // For set-address the operation column is the address itself; the other rows choose their
    // operation by args[0].
    if (args[0] == "set-address") {
        const std::string line = zorv::submitAddress(operation.toStdString(), &backend);
        // rfind with position 0 can only match at the start, so this tests the prefix and lets any
        // text follow.
        QVERIFY2(line.rfind("Command executed successfully", 0) == 0, line.c_str());
        QCOMPARE(standin::readFile(u"/opt/local/etc/zorv/address"_s), operation);
    } else if (args[0] == "install-arm64") {
        QCOMPARE(zorv::adminscript(zorv::zorvupdate(), &backend).ending(), zorv::Ending::Done);
        QCOMPARE(standin::readFile(u"/opt/local/zorv/share/dist-arch"_s), QByteArray("arm64\n"));
        QCOMPARE(standin::lines("kextload.log").size(), 2);
    } else {
        const zorv::Operation op = args[0] == "on"    ? zorv::zorvon()
                                   : args[0] == "off" ? zorv::zorvoff()
                                                      : zorv::zorvreload();
        QCOMPARE(zorv::adminscript(op, &backend).ending(), zorv::Ending::Done);
    }

    // pkexec ran the helper with the operation's name and data: no script in its argv.
    QCOMPARE(
        standin::argvs("elevator.log"),
        (QList<QList<QByteArray>>{
            QList<QByteArray>{zorv::kPkexecPath, "--disable-internal-agent", kHelper} + args}));
    // The address must come through as one argument after -ga, its line feed included; the log
    // stores lengths, so the comparison is exact.
    QCOMPARE(standin::argvs("client.log"), clientCalls);
    // The other operations leave /tmp/hello behind, set-address does not. init has removed it, so
    // finding it here means that this row's operation made it.
    QCOMPARE(QFile::exists(u"/tmp/hello"_s), args[0] != "set-address");
    QVERIFY(!QFile::exists(kPwned));
}

// Run as pkexec would after the generic action's authentication: whatever it is given, the
// helper refuses before anything runs.
void TestHelper::refusesAnythingElse_data() {
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::addColumn<QByteArray>("stdinData");
    const QByteArray script = "touch /tmp/pwned";
    QTest::newRow("no operation, a script on stdin") << QList<QByteArray>() << script;
    QTest::newRow("a script as the operation") << QList<QByteArray>{script} << QByteArray();
    QTest::newRow("empty operation") << QList<QByteArray>{""} << script;
    QTest::newRow("an unknown operation") << QList<QByteArray>{"uninstall"} << QByteArray();
    // Names have to match exactly: neither another case nor a trailing blank is forgiven.
    QTest::newRow("another case") << QList<QByteArray>{"ON"} << QByteArray();
    QTest::newRow("a blank more") << QList<QByteArray>{"on "} << QByteArray();
    QTest::newRow("an option") << QList<QByteArray>{"--help"} << QByteArray();
    QTest::newRow("on with an argument") << QList<QByteArray>{"on", script} << QByteArray();
    QTest::newRow("off with an argument") << QList<QByteArray>{"off", "x"} << QByteArray();
    // The architecture is part of the operation's name, as in install-arm64, so install alone is
    // unknown, with or without an argument after it.
    QTest::newRow("install without architecture") << QList<QByteArray>{"install"} << QByteArray();
    QTest::newRow("install with the architecture apart")
        << QList<QByteArray>{"install", "arm64"} << QByteArray();
    QTest::newRow("install, unknown architecture")
        << QList<QByteArray>{"install-ppc"} << QByteArray();
    QTest::newRow("install, a script as architecture")
        << QList<QByteArray>{"install", script} << QByteArray();
    QTest::newRow("install with two arguments")
        << QList<QByteArray>{"install-arm64", "x"} << QByteArray();
    QTest::newRow("set address without address")
        << QList<QByteArray>{"set-address"} << QByteArray();
    QTest::newRow("set address with two")
        << QList<QByteArray>{"set-address", "a", "b"} << QByteArray();
}

void TestHelper::refusesAnythingElse() {
    QFETCH(QList<QByteArray>, args);
    QFETCH(QByteArray, stdinData);
    zorv::ProcessSpec spec;
    // The helper is started directly, so that it gets the row's arguments just as they stand, with
    // no pkexec options in between.
    spec.program = kHelper.toStdString();
    for (const QByteArray& arg : args) {
        spec.args.push_back(arg.toStdString());
    }
    spec.feedStdin = !stdinData.isEmpty();
    spec.stdinData = stdinData.toStdString();

    const zorv::ProcessResult r = zorv::runProcess(spec);

    QVERIFY(r.exited());
    QVERIFY2(r.end.code != 0, r.err.c_str());
    // A nonzero code alone could come from some other failure; the word on stderr shows that the
    // helper itself turned the call down.
    QVERIFY2(QByteArray::fromStdString(r.err).contains("refused"), r.err.c_str());
    QCOMPARE(QByteArray::fromStdString(r.out), QByteArray());
    QVERIFY(!QFile::exists(kPwned));
    QVERIFY(!QFile::exists(u"/tmp/hello"_s));
    // Empty logs show that the refusal came before sudo or the client was called, not after part
    // of an operation.
    QCOMPARE(standin::calls("sudo.log").size(), 0);
    QCOMPARE(standin::calls("client.log").size(), 0);
}

// A script piped to an operation that exists runs nowhere: the operation runs its own script.
void TestHelper::pipedScriptNeverRuns() {
    zorv::ProcessSpec spec;
    spec.program = kHelper.toStdString();
    spec.args = {"on"};
    spec.feedStdin = true;
    spec.stdinData = "touch /tmp/pwned\n";

    const zorv::ProcessResult r = zorv::runProcess(spec);

    // Input on stdin is no reason to refuse: the operation still has to succeed, with its single
    // client call and no trace of the piped line.
    QVERIFY(r.exitedWith(0));
    QVERIFY(!QFile::exists(kPwned));
    QCOMPARE(standin::argvs("client.log"),
             (QList<QList<QByteArray>>{{"/opt/local/zorv/bin/zorv", "on"}}));
}

// pkexec --keep-cwd, which any caller may add, would leave root's client in the caller's own
// folder: the helper starts in /, and the client's network process with it.
void TestHelper::startsInTheRootFolder() {
    const QString home = u"/tmp/caller-home"_s;
    // Set up before the folder is made, because a failing QVERIFY returns from the function at
    // once and the folder has to go then too.
    const auto cleanup = qScopeGuard([&] { QDir(home).removeRecursively(); });
    QVERIFY(QDir().mkpath(home));
    // The folder gets an owner other than root, as a caller's home would have.
    QVERIFY(::chown(QFile::encodeName(home).constData(), 1000, 1000) == 0);
    QProcess pkexec;
    pkexec.setWorkingDirectory(home);
    pkexec.start(QString::fromLatin1(zorv::kPkexecPath),
                 {u"--keep-cwd"_s, QString::fromLatin1(kHelper), u"on"_s});
    QVERIFY(pkexec.waitForFinished());
    QVERIFY2(pkexec.exitCode() == 0, pkexec.readAllStandardError().constData());

    const QList<int> edge = standin::edgePids();
    // reset has ended any earlier edge, so the one found was started by this run and outlived
    // pkexec. The count is checked before edge[0] is used.
    QCOMPARE(edge.size(), 1);
    // The cwd entry in /proc is a link to the folder the process is working in now.
    QCOMPARE(QFileInfo(u"/proc/%1/cwd"_s.arg(edge[0])).symLinkTarget(), u"/"_s);
}

// pkexec hands its caller's umask and resource limits to root: the helper sets its own.
void TestHelper::callerStateStopsAtTheHelper_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("written"); // a file the operation writes, as root
    QTest::addColumn<bool>("umask000");   // else a file-size limit of 4 KiB
    for (const bool umask000 : {true, false}) {
        // The words only name the row; the flag decides what is set in the child.
        const char* state = umask000 ? "umask 000" : "ulimit -f 4";
        QTest::addRow("install, %s", state)
            << QStringList{u"install-arm64"_s} << u"/opt/local/zorv/bin/zorv"_s << umask000;
    }
    QTest::newRow("set address, umask 000")
        << QStringList{u"set-address"_s, u"10.0.0.1"_s} << u"/opt/local/etc/zorv/address"_s << true;
    QTest::newRow("on, umask 000") << QStringList{u"on"_s} << u"/tmp/hello"_s << true;
}

void TestHelper::callerStateStopsAtTheHelper() {
    QFETCH(QStringList, args);
    QFETCH(QString, written);
    QFETCH(bool, umask000);
    QProcess pkexec;
    // The modifier runs in the child between fork and exec, so the test's own umask and limits
    // stay as they are.
    pkexec.setChildProcessModifier([umask000] {
        if (umask000) {
            ::umask(0);
        } else {
            struct rlimit limit {};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            // Only the soft limit drops to 4096 bytes; the hard one keeps the value just read, so
            // the helper can raise the soft limit again. Left in place, it would stop any file
            // from growing past that size.
            limit.rlim_cur = 4096;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
    });
    pkexec.start(QString::fromLatin1(zorv::kPkexecPath),
                 QStringList{QString::fromLatin1(kHelper)} + args);
    // Two minutes rather than the 30 seconds waitForFinished allows by default.
    QVERIFY(pkexec.waitForFinished(120000));
    // exitCode means something only after a normal exit, so exitStatus is asked first.
    QVERIFY2(pkexec.exitStatus() == QProcess::NormalExit && pkexec.exitCode() == 0,
             pkexec.readAllStandardError().constData());

    // set-address makes no /tmp/hello, so only its own file is looked at.
    const QStringList paths =
        args[0] == u"set-address"_s ? QStringList{written} : QStringList{u"/tmp/hello"_s, written};
    for (const QString& path : paths) {
        struct stat st {};
        // lstat looks at the entry itself, so a symbolic link in the file's place would not pass
        // for the file it points to.
        QVERIFY2(::lstat(QFile::encodeName(path).constData(), &st) == 0, qPrintable(path));
        QCOMPARE(st.st_uid, 0u);
        // With the caller's umask of 000 a file created with mode 0666 would keep both of these
        // write bits; a umask of 022 would make it 0644.
        QVERIFY2(!(st.st_mode & (S_IWGRP | S_IWOTH)), qPrintable(path));
    }
    if (args[0] == u"install-arm64"_s) {
        // The whole content is compared, since a file cut off by the size limit would still have
        // the right owner and mode.
        QCOMPARE(standin::readFile(written),
                 standin::readFile(QStringLiteral(ZORV_SOURCE_DIR "/standin/client/bin/zorv")));
        QCOMPARE(standin::readFile(u"/opt/local/zorv/share/dist-arch"_s), QByteArray("arm64\n"));
    }
}

// The guiless main makes a QCoreApplication, enough for QProcess and without need of a display.
QTEST_GUILESS_MAIN(TestHelper)
#include "tst_helper.moc"
