#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <sys/stat.h>

#include "command/client.h"
#include "command/shell.h"
#include "standin/testkit/standinworld.h"

using namespace Qt::StringLiterals;

namespace {

const QByteArray kClient = "/opt/local/zorv/bin/zorv";
const QByteArray kInstaller = "/opt/local/zorv/bin/zorv_macos_inst";

bool allByRoot(const char* log) {
    const QList<standin::Call> calls = standin::calls(log);
    return std::all_of(calls.begin(), calls.end(), [](const auto& c) { return c.uid == 0; });
}

// Every kext bundle below a folder, at any depth.
QStringList bundlesBelow(const QString& folder) {
    QStringList found;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().endsWith(u".kext"_s)) {
            found.append(entry.filePath());
        } else {
            found += bundlesBelow(entry.filePath());
        }
    }
    return found;
}

// Entries below a folder (itself included) that are not root's, carry a set-id bit or can be
// written by group or others: "path uid mode" each.
QStringList looseEntries(const QString& folder) {
    QStringList loose;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    QStringList paths{folder};
    while (it.hasNext()) {
        paths.append(it.next());
    }
    for (const QString& path : paths) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || st.st_uid != 0 ||
            st.st_gid != 0 || (st.st_mode & (S_ISUID | S_ISGID | S_IWGRP | S_IWOTH))) {
            loose.append(path + u' ' + QString::number(st.st_uid) + u' ' +
                         QString::number(st.st_mode & 07777, 8));
        }
    }
    return loose;
}

QStringList tmpEntries(const QStringList& patterns) {
    return QDir(u"/tmp"_s).entryList(patterns, QDir::AllEntries | QDir::NoDotAndDotDot);
}

} // namespace

class TestOperations : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void on_data();
    void on();
    void off_data();
    void off();
    void reloadKeepsLastOutput();
    void install_data();
    void install();
    void installTakesNothingFromTheArchive();
};

void TestOperations::initTestCase() {
    if (!standin::inSandbox()) {
        QFAIL("run through standin/sandbox: this test changes /tmp, /opt/local and /Library");
    }
}

void TestOperations::init() {
    QVERIFY(standin::reset());
    zorv::name() = "output before";
}

void TestOperations::on_data() {
    QTest::addColumn<QByteArray>("elevator");
    QTest::addColumn<bool>("authorised");
    QTest::newRow("authorised") << QByteArray("run") << true;
    QTest::newRow("dismissed") << QByteArray("dismiss") << false;
    QTest::newRow("not authorised") << QByteArray("deny") << false;
}

void TestOperations::on() {
    QFETCH(QByteArray, elevator);
    QFETCH(bool, authorised);
    QVERIFY(standin::setMode("elevator-mode", elevator.constData()));

    QCOMPARE(zorv::zorvon({}), std::string("ZORV ON"));

    QCOMPARE(standin::calls("elevator.log").size(), 1);
    QCOMPARE(QFile::exists(u"/tmp/hello"_s), authorised);
    QCOMPARE(standin::edgePids().size(), authorised ? 1 : 0);
    const QList<QList<QByteArray>> expected{{kClient, "on"}};
    QCOMPARE(standin::argvs("client.log"), authorised ? expected : QList<QList<QByteArray>>());
    QVERIFY(allByRoot("client.log"));
    QCOMPARE(zorv::name(), std::string("output before"));
}

void TestOperations::off_data() {
    QTest::addColumn<bool>("edgeRunning");
    QTest::newRow("edge running") << true;
    QTest::newRow("no edge running") << false;
}

// Other users' programs whose names merely contain "edge" keep running.
void TestOperations::off() {
    QFETCH(bool, edgeRunning);
    std::vector<std::unique_ptr<QProcess>> bystanders;
    const auto stop = qScopeGuard([&] {
        for (const auto& process : bystanders) {
            process->kill();
            process->waitForFinished();
        }
    });
    for (const QString& name : {u"msedge"_s, u"hedgehog"_s, u"edgedb"_s}) {
        const QString program = u"/tmp/"_s + name;
        QFile::remove(program);
        QVERIFY(QFile::copy(u"/usr/bin/sleep"_s, program));
        auto& process = bystanders.emplace_back(std::make_unique<QProcess>());
        process->start(program, {u"600"_s});
        QVERIFY(process->waitForStarted());
    }
    if (edgeRunning) {
        QCOMPARE(zorv::zorvon({}), std::string("ZORV ON"));
        QCOMPARE(standin::edgePids().size(), 1);
    }

    QCOMPARE(zorv::zorvoff({}), std::string("ZORV OFF"));

    QTRY_VERIFY(standin::edgePids().isEmpty());
    for (const auto& process : bystanders) {
        QVERIFY2(!process->waitForFinished(300), qPrintable(process->program()));
    }
    QVERIFY(QFile::exists(u"/tmp/hello"_s));
    const QList<QList<QByteArray>> pkill{{"/usr/bin/sudo", "pkill", "-1", "-x", "edge"}};
    QCOMPARE(standin::argvs("sudo.log").mid(edgeRunning ? 3 : 1), pkill);
    QCOMPARE(zorv::name(), std::string("output before"));
}

void TestOperations::reloadKeepsLastOutput() {
    QCOMPARE(zorv::zorvon({}), std::string("ZORV ON"));
    const QList<int> before = standin::edgePids();
    QCOMPARE(before.size(), 1);

    QCOMPARE(zorv::zorvreload({}), std::string("ZORV ON"));

    QCOMPARE(zorv::name(), std::string("output before"));
    const QList<QList<QByteArray>> expected{{kClient, "on"}, {kInstaller, "reload"}};
    QCOMPARE(standin::argvs("client.log"), expected);
    QVERIFY(allByRoot("client.log"));
    const QList<int> after = standin::edgePids();
    QCOMPARE(after.size(), 1);
    QVERIFY(after != before);
}

void TestOperations::install_data() {
    QTest::addColumn<bool>("x86_64");
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<QByteArray>("elevator");
    QTest::addColumn<QList<QByteArray>>("requests"); // path and status, archive then signature
    QTest::addColumn<bool>("installs");
    QTest::addColumn<qint64>("cap"); // the download size cap; 0: the built-in one
    const QList<QByteArray> both{".tgz 200", ".tgz.sig 200"};
    QTest::newRow("zorvupdate") << false << QByteArray("serve") << QByteArray("run") << both << true
                                << qint64(0);
    QTest::newRow("zorvupdatex") << true << QByteArray("serve") << QByteArray("run") << both << true
                                 << qint64(0);
    QTest::newRow("tampered archive")
        << false << QByteArray("tampered") << QByteArray("run") << both << false << qint64(0);
    QTest::newRow("missing signature")
        << true << QByteArray("nosig") << QByteArray("run")
        << QList<QByteArray>{".tgz 200", ".tgz.sig 404"} << false << qint64(0);
    QTest::newRow("server unreachable") << false << QByteArray("unreachable") << QByteArray("run")
                                        << QList<QByteArray>() << false << qint64(0);
    QTest::newRow("dismissed") << true << QByteArray("serve") << QByteArray("dismiss")
                               << QList<QByteArray>() << false << qint64(0);
    // Only https, also where the server sends the download.
    QTest::newRow("redirect to http")
        << false << QByteArray("redirect-http") << QByteArray("run")
        << QList<QByteArray>{".tgz 302", ".tgz.sig 302"} << false << qint64(0);
    // A download without a length stops at the cap (here 1 MiB; the server sends 64).
    QTest::newRow("oversized download")
        << true << QByteArray("huge") << QByteArray("run")
        << QList<QByteArray>{".tgz 200 cut-short", ".tgz.sig 200"} << false << qint64(1 << 20);
}

void TestOperations::install() {
    QFETCH(bool, x86_64);
    QFETCH(QByteArray, server);
    QFETCH(QByteArray, elevator);
    QFETCH(QList<QByteArray>, requests);
    QFETCH(bool, installs);
    QFETCH(qint64, cap);
    QVERIFY(standin::setMode("server-mode", server.constData()));
    QVERIFY(standin::setMode("elevator-mode", elevator.constData()));
    const QByteArray arch = x86_64 ? "x86_64" : "arm64";

    zorv::InstallSource capped = zorv::defaultInstallSource();
    capped.maxDownloadBytes = std::uint64_t(cap);
    const std::string result =
        cap      ? zorv::runOperation(zorv::installOperation(
                       x86_64 ? zorv::kArchiveX86_64 : zorv::kArchiveArm64, capped))
        : x86_64 ? zorv::zorvupdatex({})
                 : zorv::zorvupdate({});

    QCOMPARE(result, std::string("ZORV Installed"));
    for (QByteArray& request : requests) {
        request.prepend("GET /dist/zorv_macos_dist_" + arch);
    }
    QCOMPARE(standin::lines("server.log"), requests);
    QCOMPARE(QFile::exists(u"/tmp/hello"_s), elevator == "run");

    const QByteArray unpacked = standin::readFile(u"/opt/local/zorv/share/dist-arch"_s);
    QCOMPARE(unpacked, installs ? arch + '\n' : QByteArray());
    const QStringList copied = bundlesBelow(u"/Library/Extensions"_s);
    const QList<QByteArray> loaded = standin::lines("kextload.log");
    if (installs) {
        QCOMPARE(copied, (QStringList{u"/Library/Extensions/tunnelblick-tap.kext"_s,
                                      u"/Library/Extensions/tunnelblick-tun.kext"_s}));
        for (const QString& bundle : copied) {
            QVERIFY(QFile::exists(bundle + u"/Contents/Info.plist"_s));
        }
        QCOMPARE(loaded, (QList<QByteArray>{"/Library/Extensions/tunnelblick-tap.kext",
                                            "/Library/Extensions/tunnelblick-tun.kext"}));
        // the client is now the archive's, and it still answers
        const std::string version = zorv::runShell(zorv::kVersionCommand);
        QVERIFY2(version.find("(stand-in, " + arch.toStdString() + ")") != std::string::npos,
                 version.c_str());
    } else {
        QCOMPARE(copied, QStringList());
        QCOMPARE(bundlesBelow(u"/tmp"_s), QStringList());
        QCOMPARE(loaded, QList<QByteArray>());
    }
    // The private download folder is gone, whatever happened.
    QCOMPARE(tmpEntries({u"zorv-install.*"_s}), QStringList());
}

// An archive made by an ordinary user (tar czf keeps its uid), with a set-uid client, a folder
// anyone may write and one bundle stored under /tmp/, signed: install takes none of that over.
void TestOperations::installTakesNothingFromTheArchive() {
    QVERIFY(standin::setMode("server-mode", "hostile"));

    QCOMPARE(zorv::zorvupdate({}), std::string("ZORV Installed"));

    QCOMPARE(standin::readFile(u"/opt/local/zorv/share/dist-arch"_s), QByteArray("arm64\n"));
    QCOMPARE(looseEntries(u"/opt/local/zorv"_s), QStringList());
    QCOMPARE(looseEntries(u"/Library/Extensions"_s), QStringList());
    QCOMPARE(bundlesBelow(u"/Library/Extensions"_s),
             (QStringList{u"/Library/Extensions/tunnelblick-tap.kext"_s,
                          u"/Library/Extensions/tunnelblick-tun.kext"_s}));
    QCOMPARE(standin::lines("kextload.log"),
             (QList<QByteArray>{"/Library/Extensions/tunnelblick-tap.kext",
                                "/Library/Extensions/tunnelblick-tun.kext"}));
    // Nothing of the archive stays in the shared /tmp, where anyone could have planted it.
    QCOMPARE(tmpEntries({u"zorv-install.*"_s, u"tunnelblick-*"_s}), QStringList());
}

QTEST_GUILESS_MAIN(TestOperations)
#include "tst_operations.moc"
