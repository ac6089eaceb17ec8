#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "command/client.h"
#include "command/shell.h"
#include "standin/testkit/standinworld.h"

Q_DECLARE_METATYPE(zorv::Ending)

using namespace Qt::StringLiterals;

namespace {

const QByteArray kClient = "/opt/local/zorv/bin/zorv";
const QByteArray kInstaller = "/opt/local/zorv/bin/zorv_macos_inst";

bool allByRoot(const char* log) {
    const QList<standin::Call> calls = standin::calls(log);
    return std::all_of(calls.begin(), calls.end(), [](const auto& c) { return c.uid == 0; });
}

dev_t deviceOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : dev_t(-1);
}

// Every kext bundle below a folder, at any depth, on the folder's own file system: a clone
// under /tmp is bound into the sandbox's /tmp, and its release roots hold a million entries.
QStringList bundlesBelow(const QString& folder) {
    QStringList found;
    const dev_t device = deviceOf(folder);
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().endsWith(u".kext"_s)) {
            found.append(entry.filePath());
        } else if (deviceOf(entry.filePath()) == device) {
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

// Whatever stands at a path, a link itself rather than what it points to.
void removeEntry(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    if (::unlink(p.constData()) != 0) {
        QDir(path).removeRecursively();
    }
}

struct stat lstatOf(const char* path) {
    struct stat st {};
    if (::lstat(path, &st) != 0) {
        st.st_mode = 0;
    }
    return st;
}

// An old time (2001) on a path itself, never through a link: a renewal shows as any other.
constexpr time_t kOldTime = 1000000000;
bool makeOld(const char* path) {
    const struct timespec times[2] = {{kOldTime, 0}, {kOldTime, 0}};
    return ::utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW) == 0;
}

// How the operation ended, run as the programs run it.
zorv::Ending ending(const zorv::Operation& operation) {
    return zorv::adminscript(operation).ending();
}

// Runs the operation of its helper name, as the programs do.
void runNamed(const QByteArray& operation) {
    (void)ending(operation == "on"       ? zorv::zorvon()
                 : operation == "off"    ? zorv::zorvoff()
                 : operation == "reload" ? zorv::zorvreload()
                                         : zorv::zorvupdate());
}

// Makes the archive the server serves in its custom mode: make-world --archive, with these
// arguments, signed with the build's test key.
bool makeCustomArchive(const QStringList& args) {
    const QString dist = QLatin1String(standin::kControl) + u"/dist/custom"_s;
    QProcess make;
    make.start(QStringLiteral(ZORV_SOURCE_DIR "/standin/make-world"),
               QStringList{u"--keys"_s, QStringLiteral(ZORV_BUILD_DIR "/standin-keys"),
                           u"--archive"_s, dist + u'/' + QLatin1String(zorv::kArchiveArm64)} +
                   args);
    if (!QDir().mkpath(dist) || !make.waitForFinished() || make.exitCode() != 0) {
        qWarning("make-world: %s", make.readAllStandardError().constData());
        return false;
    }
    return standin::setMode("server-mode", "custom");
}

// What the install said on failure, empty when it was done.
std::string installRefusal() {
    const zorv::AdminOutcome outcome = zorv::adminscript(zorv::zorvupdate());
    return outcome.error ? outcome.error->text() : std::string();
}

// Root's work areas left beside the client's folders.
QStringList workAreas() {
    return QDir(u"/opt/local"_s)
        .entryList({u".zorv-install-*"_s}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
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
    void markerNeverThroughALink_data();
    void markerNeverThroughALink();
    void installRefusesMembersOutOfPlace_data();
    void installRefusesMembersOutOfPlace();
    void installsInTurn_data();
    void installsInTurn();
    void downloadsAreBounded_data();
    void downloadsAreBounded();
    void fallbackTakesNoStateFromTheCaller();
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
    QTest::addColumn<zorv::Ending>("ending");
    QTest::newRow("authorised") << QByteArray("run") << true << zorv::Ending::Done;
    QTest::newRow("dismissed") << QByteArray("dismiss") << false << zorv::Ending::Cancelled;
    QTest::newRow("not authorised") << QByteArray("deny") << false << zorv::Ending::Refused;
}

void TestOperations::on() {
    QFETCH(QByteArray, elevator);
    QFETCH(bool, authorised);
    QFETCH(zorv::Ending, ending);
    QVERIFY(standin::setMode("elevator-mode", elevator.constData()));

    QCOMPARE(::ending(zorv::zorvon()), ending);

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
        QCOMPARE(ending(zorv::zorvon()), zorv::Ending::Done);
        QCOMPARE(standin::edgePids().size(), 1);
    }

    // None running leaves the client off, as asked: done too.
    QCOMPARE(ending(zorv::zorvoff()), zorv::Ending::Done);

    QTRY_VERIFY(standin::edgePids().isEmpty());
    for (const auto& process : bystanders) {
        QVERIFY2(!process->waitForFinished(300), qPrintable(process->program()));
    }
    QVERIFY(QFile::exists(u"/tmp/hello"_s));
    QCOMPARE(zorv::name(), std::string("output before"));
}

void TestOperations::reloadKeepsLastOutput() {
    QCOMPARE(ending(zorv::zorvon()), zorv::Ending::Done);
    const QList<int> before = standin::edgePids();
    QCOMPARE(before.size(), 1);

    QCOMPARE(ending(zorv::zorvreload()), zorv::Ending::Done);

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
    const QList<QByteArray> both{".tgz 200", ".tgz.sig 200", ".tgz.version 200"};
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
    QTest::newRow("redirect to http") << false << QByteArray("redirect-http") << QByteArray("run")
                                      << QList<QByteArray>{".tgz 302"} << false << qint64(0);
    // A download without a length stops at the cap (here 1 MiB; the server sends 64).
    QTest::newRow("oversized download")
        << true << QByteArray("huge") << QByteArray("run")
        << QList<QByteArray>{".tgz 200 cut-short"} << false << qint64(1 << 20);
    // The arm64 archive and its own good signature, served under the x86_64 names.
    QTest::newRow("the other architecture's archive")
        << true << QByteArray("swapped") << QByteArray("run") << both << false << qint64(0);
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

    QVERIFY(standin::setDistributionLimits(cap, 0));
    const zorv::Operation operation = x86_64 ? zorv::zorvupdatex() : zorv::zorvupdate();

    // Done exactly when it installed; a dismissed authentication is the person's choice.
    QCOMPARE(ending(operation), installs            ? zorv::Ending::Done
                                : elevator == "run" ? zorv::Ending::Failed
                                                    : zorv::Ending::Cancelled);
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
    // The private work area is gone, whatever happened, and nothing went into the shared /tmp.
    QCOMPARE(workAreas(), QStringList());
    QCOMPARE(tmpEntries({u"zorv-install*"_s}), QStringList());
}

// An archive made by an ordinary user (tar czf keeps its uid), with a set-uid client, a folder
// anyone may write and one bundle stored under /tmp/, signed: install takes none of that over.
void TestOperations::installTakesNothingFromTheArchive() {
    QVERIFY(standin::setMode("server-mode", "hostile"));

    QCOMPARE(ending(zorv::zorvupdate()), zorv::Ending::Done);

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

// What an ordinary user may have left at /tmp/hello before an operation runs. The sandbox's
// /tmp is no sticky shared folder, so the kernel's link protection never steps in here and the
// test holds whatever fs.protected_symlinks says.
void TestOperations::markerNeverThroughALink_data() {
    QTest::addColumn<QByteArray>("operation");
    QTest::addColumn<QByteArray>("planted");
    for (const char* operation : {"on", "off", "reload", "install"}) {
        QTest::addRow("%s, a link into a root-only folder", operation)
            << QByteArray(operation) << QByteArray("link");
    }
    for (const char* planted : {"link to a file", "fifo", "folder", "file", "nothing"}) {
        QTest::addRow("on, %s", planted) << QByteArray("on") << QByteArray(planted);
    }
}

// The marker is made or renewed as a plain file, never through a link; anything else at its
// place is left as it was, and the operation still runs.
void TestOperations::markerNeverThroughALink() {
    QFETCH(QByteArray, operation);
    QFETCH(QByteArray, planted);
    const char* marker = "/tmp/hello";
    const QString victimFolder = u"/opt/victim"_s;
    const QByteArray victim =
        planted == "link to a file" ? "/opt/victim/shadow" : "/opt/victim/nologin";
    const auto cleanup = qScopeGuard([&] {
        removeEntry(QString::fromLatin1(marker));
        QDir(victimFolder).removeRecursively();
    });
    QDir(victimFolder).removeRecursively();
    QVERIFY(::mkdir("/opt/victim", 0700) == 0);
    if (planted == "link to a file") {
        QFile f(QString::fromLatin1(victim));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("secret\n") == 7);
        f.close();
        QVERIFY(makeOld(victim.constData()));
    }
    if (planted.startsWith("link")) {
        QVERIFY(::symlink(victim.constData(), marker) == 0);
    } else if (planted == "fifo") {
        QVERIFY(::mkfifo(marker, 0644) == 0);
    } else if (planted == "folder") {
        QVERIFY(::mkdir(marker, 0755) == 0);
    } else if (planted == "file") {
        QFile f(QString::fromLatin1(marker));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    if (planted != "nothing") {
        QVERIFY(::lchown(marker, 1000, 1000) == 0);
        QVERIFY(makeOld(marker));
    }
    const struct stat before = lstatOf(marker);

    runNamed(operation);

    const struct stat after = lstatOf(marker);
    if (planted == "nothing" || planted == "file") {
        QVERIFY(S_ISREG(after.st_mode));
        QCOMPARE(qint64(after.st_size), qint64(0));
        QCOMPARE(after.st_uid, planted == "nothing" ? 0u : 1000u);
        QVERIFY(after.st_mtim.tv_sec != kOldTime); // made or renewed
    } else {
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mtim.tv_sec, kOldTime);
    }
    if (planted.startsWith("link")) {
        QCOMPARE(QFile::symLinkTarget(QString::fromLatin1(marker)), QString::fromLatin1(victim));
    }
    const struct stat target = lstatOf(victim.constData());
    if (planted == "link to a file") {
        QCOMPARE(qint64(target.st_size), qint64(7));
        QCOMPARE(target.st_mtim.tv_sec, kOldTime);
    } else {
        QCOMPARE(target.st_mode, mode_t(0)); // never made
    }
    QCOMPARE(QDir(victimFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             planted == "link to a file" ? QStringList{u"shadow"_s} : QStringList());
    const QList<QList<QByteArray>> client =
        operation == "on"       ? QList<QList<QByteArray>>{{kClient, "on"}}
        : operation == "reload" ? QList<QList<QByteArray>>{{kInstaller, "reload"}}
                                : QList<QList<QByteArray>>();
    QCOMPARE(standin::argvs("client.log"), client);
    if (operation == "install") {
        QCOMPARE(standin::readFile(u"/opt/local/zorv/share/dist-arch"_s), QByteArray("arm64\n"));
    }
}

// Members beside the client's own (make-world --archive arguments), signed with the test key:
// every one that would leave its place refuses the whole archive before anything is written.
void TestOperations::installRefusesMembersOutOfPlace_data() {
    QTest::addColumn<QStringList>("members");
    QTest::addColumn<QByteArray>("reason"); // what the refusal says; empty: installed
    const QString kext = u"tunnelblick-tap.kext/Contents/"_s;
    const auto refuse = [](const char* tag, const char* reason, QStringList members) {
        QTest::newRow(tag) << members << QByteArray(reason);
    };
    const char* up = "a name with a \"..\" part";
    const char* outside = "stored absolute outside /opt/local/";
    const char* quoted = "member \"tunnelblick-tap.kext/Contents/a\\x0ab\": a name or link target "
                         "with a byte outside printable ASCII";
    const char* kind = "not a plain file, folder or link";
    const char* link = "a link whose target leaves the folder it is unpacked into";
    const char* behind = "member \"tunnelblick-tap.kext/Contents/up/out\": stored behind a link";
    const char* hardlink = "a hard link whose target leaves the folder it is unpacked into";
    const char* tolink =
        "member \"tun\": a hard link to \"tunnelblick-tap.kext/Contents/MacOS/tun\", "
        "which is no file stored before it";
    const char* nofile = "member \"/opt/local/zorv/share/address\": a hard link to "
                         "\"/opt/local/etc/zorv/address\", which is no file stored before it";
    refuse("up out of /tmp/", up, {u"--file"_s, u"/tmp/../escape"_s});
    refuse("/tmp/ spelt with two slashes", outside, {u"--file"_s, u"//tmp/x"_s});
    refuse("/tmp/ spelt with a dot part", outside, {u"--file"_s, u"/./tmp/x"_s});
    refuse("relative, up a folder", up, {u"--file"_s, u"../x"_s});
    refuse("up out of /opt/local/", up, {u"--file"_s, u"/opt/local/../../root/planted"_s});
    refuse("the folder /tmp/..", up, {u"--dir"_s, u"/tmp/.."_s});
    refuse("absolute outside /opt/local/", outside, {u"--file"_s, u"/root/planted"_s});
    refuse("beside /opt/local/", outside, {u"--file"_s, u"/opt/localx/planted"_s});
    refuse("a name with a line feed", quoted, {u"--file"_s, kext + u"a\nb"_s});
    refuse("a fifo", kind, {u"--fifo"_s, kext + u"fifo"_s});
    refuse("a device", kind, {u"--chardev"_s, kext + u"null"_s});
    refuse("a link into the shared /tmp", link,
           {u"--symlink"_s, kext + u"Resources"_s, u"/tmp/planted-by-user"_s});
    refuse("a link up out of the download folder", link,
           {u"--symlink"_s, kext + u"Resources"_s, u"../../../planted-by-user"_s});
    refuse("a link in /opt/local/ to a path outside", link,
           {u"--symlink"_s, u"/opt/local/zorv/share/etc"_s, u"/etc"_s});
    refuse("a link up out of /opt/local/", link,
           {u"--symlink"_s, u"/opt/local/zorv/root"_s, u"../../../root"_s});
    refuse("a link with a .. part inside its target", link,
           {u"--symlink"_s, kext + u"Resources"_s, u"MacOS/../../../.."_s});
    refuse(
        "a member behind a link", behind,
        {u"--symlink"_s, kext + u"up"_s, u".."_s, u"--symlink"_s, kext + u"up/out"_s, u"../.."_s});
    refuse("a hard link to a file outside", hardlink,
           {u"--hardlink"_s, kext + u"shadow"_s, u"/etc/shadow"_s});
    refuse("a hard link to the client's files from the download folder", hardlink,
           {u"--hardlink"_s, kext + u"zorv"_s, u"/opt/local/zorv/bin/zorv"_s});
    refuse("a hard link up a folder", hardlink, {u"--hardlink"_s, kext + u"h"_s, u"../x"_s});
    refuse("a hard link to a file the archive does not hold", nofile,
           {u"--hardlink"_s, u"/opt/local/zorv/share/address"_s, u"/opt/local/etc/zorv/address"_s});
    refuse("the record of the release", "stands where root keeps its record of the release",
           {u"--file"_s, u"/opt/local/etc/zorv/installed-version"_s});
    refuse("a hard link to a link", tolink,
           {u"--symlink"_s, kext + u"MacOS/tun"_s, u"../../../tunnelblick-tun.kext"_s,
            u"--hardlink"_s, u"tun"_s, kext + u"MacOS/tun"_s});
    const auto install = [](const char* tag, QStringList members) {
        QTest::newRow(tag) << members << QByteArray();
    };
    install("a link inside its bundle", {u"--symlink"_s, kext + u"Resources"_s, u"MacOS"_s});
    install("a link up to a sibling bundle",
            {u"--symlink"_s, kext + u"tun"_s, u"../../tunnelblick-tun.kext"_s});
    install("links inside /opt/local/",
            {u"--symlink"_s, u"/opt/local/zorv/bin/zorvctl"_s, u"zorv"_s, u"--symlink"_s,
             u"/opt/local/zorv/share/arch"_s, u"/opt/local/zorv/share/dist-arch"_s});
    install("a hard link to a file before it",
            {u"--hardlink"_s, kext + u"MacOS/tap2"_s, kext + u"MacOS/tap"_s});
    // Spellings tar reads as a plain name in the download folder.
    install("relative, a dot part", {u"--file"_s, u"./x"_s});
    install("an empty part", {u"--file"_s, u"tunnelblick-tap.kext//x"_s});
    install("a file stored under /tmp/", {u"--file"_s, u"/tmp/tunnelblick-tun.kext/extra"_s});
    // As tar -czPf packs /opt/local and the two bundles under /tmp: the folders themselves too.
    install("the folder /tmp/", {u"--dir"_s, u"/tmp/"_s});
    install("the folders /opt/ and /opt/local/",
            {u"--dir"_s, u"/opt/"_s, u"--dir"_s, u"/opt/local/"_s});
    // Members that tar -t does not list and tar -x unpacks: /root/planted behind each. The
    // reader that checks is the one that writes: what it hands over is refused, or is data.
    for (const char* hidden : {"symlink", "folder"}) {
        QTest::addRow("a member hidden behind a %s", hidden)
            << QStringList{u"--hidden-"_s + QLatin1String(hidden), u"hidden"_s}
            << QByteArray("member \"/root/planted\": stored absolute outside /opt/local/");
    }
    install("a member hidden behind a sparse map", {u"--hidden-sparse"_s, u"hidden"_s});
}

void TestOperations::installRefusesMembersOutOfPlace() {
    QFETCH(QStringList, members);
    QFETCH(QByteArray, reason);
    const bool refused = !reason.isEmpty();
    // /tmp as on a machine: anyone may write in it, and the sticky bit keeps names their owner's.
    QVERIFY(::chmod("/tmp", 01777) == 0);
    const QStringList tmpBefore = tmpEntries({});
    const auto cleanup = qScopeGuard([&] {
        for (const QString& name : tmpEntries({})) {
            if (!tmpBefore.contains(name)) {
                removeEntry(u"/tmp/"_s + name);
            }
        }
        QFile::remove(u"/root/planted"_s);
        ::chmod("/tmp", 0755);
    });
    QVERIFY(makeCustomArchive(members));

    const zorv::AdminOutcome outcome = zorv::adminscript(zorv::zorvupdate());

    const std::string said = outcome.error ? outcome.error->text() : std::string();
    QCOMPARE(bool(outcome.error), refused);
    if (refused) {
        QCOMPARE(outcome.error->kind, zorv::AdminError::Kind::ScriptFailed);
        QVERIFY(outcome.error->exitStatus != 0);
        QVERIFY2(said.find("zorv install: refused zorv_macos_dist_arm64.tgz: ") !=
                         std::string::npos &&
                     said.find(reason.toStdString()) != std::string::npos,
                 said.c_str());
        // Nothing of the archive anywhere: not the client's files, not the bundles.
        QVERIFY(!QFile::exists(u"/opt/local/zorv/share"_s));
        QCOMPARE(bundlesBelow(u"/Library/Extensions"_s), QStringList());
        QCOMPARE(standin::lines("kextload.log"), QList<QByteArray>());
        QVERIFY(!QFile::exists(u"/root/planted"_s));
    } else {
        QCOMPARE(standin::readFile(u"/opt/local/zorv/share/dist-arch"_s), QByteArray("arm64\n"));
        QCOMPARE(standin::lines("kextload.log").size(), 2);
        QVERIFY(!QFile::exists(u"/root/planted"_s));
    }
    QStringList tmpAfter = tmpEntries({});
    tmpAfter.removeOne(u"hello"_s);
    QCOMPARE(tmpAfter, tmpBefore);
    QCOMPARE(lstatOf("/tmp").st_mode, mode_t(S_IFDIR | 01777));
}

// Archives installed one after another (make-world --archive arguments each): what one left on
// disk never lets the next reach outside /opt/local, and a release older than the one installed
// is refused. Each step's archive says which it is by its architecture.
void TestOperations::installsInTurn_data() {
    QTest::addColumn<QList<QStringList>>("steps");
    QTest::addColumn<QList<QByteArray>>("reasons"); // each step's refusal; empty: installed
    const QStringList x86{u"--arch"_s, u"x86_64"_s};
    const auto release = [](const char* version) {
        return QStringList{u"--release"_s, QLatin1String(version)};
    };
    QTest::newRow("a link walk over two archives")
        << QList<QStringList>{{u"--symlink"_s, u"/opt/local/a/b/c/d"_s, u"/opt/local/e"_s,
                               u"--dir"_s, u"/opt/local/e/"_s},
                              x86 + QStringList{u"--symlink"_s, u"/opt/local/a/b/c/d/l"_s,
                                                u"../../../.."_s, u"--file"_s,
                                                u"/opt/local/e/l/root/planted"_s}}
        << QList<QByteArray>{{},
                             "member \"/opt/local/a/b/c/d\": stands where this machine has "
                             "a symbolic link"};
    QTest::newRow("an older release")
        << QList<QStringList>{release("2.0"), x86 + release("1.9")}
        << QList<QByteArray>{{}, "version 1.9 is older than the installed 2.0"};
    QTest::newRow("the same release again")
        << QList<QStringList>{release("2.0"), x86 + release("2.0")} << QList<QByteArray>{{}, {}};
    QTest::newRow("a newer release, by its numbers")
        << QList<QStringList>{release("1.9"), x86 + release("1.10")} << QList<QByteArray>{{}, {}};
    // The bundle steps fail as on a machine without kexts: the client is in place all the same.
    QTest::newRow("no bundles to copy or load")
        << QList<QStringList>{{u"--no-bundles"_s}} << QList<QByteArray>{{}};
    QTest::newRow("a natural archive, /opt/local/ and its folders stored")
        << QList<QStringList>{{u"--natural"_s}} << QList<QByteArray>{{}};
}

void TestOperations::installsInTurn() {
    QFETCH(QList<QStringList>, steps);
    QFETCH(QList<QByteArray>, reasons);
    const auto cleanup = qScopeGuard([] {
        for (const QString& path : {u"/opt/local/a"_s, u"/opt/local/e"_s}) {
            removeEntry(path);
        }
        QFile::remove(u"/root/planted"_s);
    });
    const char* kept[] = {"/opt", "/opt/local", "/opt/local/etc/zorv"};
    std::vector<struct stat> before;
    for (const char* folder : kept) {
        before.push_back(lstatOf(folder));
    }
    QByteArray installed; // the architecture in place
    for (qsizetype i = 0; i < steps.size(); ++i) {
        QVERIFY(makeCustomArchive(steps[i]));
        const QByteArray arch = steps[i].contains(u"x86_64"_s) ? "x86_64\n" : "arm64\n";
        const int at = steps[i].indexOf(u"--release"_s);
        const QByteArray version = at >= 0 ? steps[i][at + 1].toLatin1() : QByteArray("1.0");

        const std::string said = installRefusal();

        QVERIFY2(said.find(reasons[i].toStdString()) != std::string::npos &&
                     said.empty() == reasons[i].isEmpty(),
                 said.c_str());
        if (reasons[i].isEmpty()) {
            installed = arch;
            const struct stat recorded = lstatOf("/opt/local/etc/zorv/installed-version");
            QCOMPARE(recorded.st_uid, 0u);
            QCOMPARE(recorded.st_mode, mode_t(S_IFREG | 0600));
            QCOMPARE(standin::readFile(u"/opt/local/etc/zorv/installed-version"_s), version + '\n');
        }
        QCOMPARE(standin::readFile(u"/opt/local/zorv/share/dist-arch"_s), installed);
        QVERIFY(!QFile::exists(u"/root/planted"_s));
    }
    for (std::size_t i = 0; i < std::size(kept); ++i) {
        const struct stat after = lstatOf(kept[i]);
        QCOMPARE(after.st_mode, before[i].st_mode);
        QCOMPARE(after.st_uid, before[i].st_uid);
    }
}

// A server that stalls, or a signature without end: the install ends, and says why.
void TestOperations::downloadsAreBounded_data() {
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("a server sending one byte every 5 s")
        << QByteArray("stall") << QByteArray("failed: (28) Operation too slow");
    QTest::newRow("a 16 MiB signature without a length")
        << QByteArray("hugesig")
        << QByteArray("the download of zorv_macos_dist_arm64.tgz.sig is larger than 65536 bytes");
}

void TestOperations::downloadsAreBounded() {
    QFETCH(QByteArray, server);
    QFETCH(QByteArray, reason);
    QVERIFY(standin::setMode("server-mode", server.constData()));
    QVERIFY(standin::setDistributionLimits(0, 2));

    const std::string said = installRefusal();

    QVERIFY2(said.find(reason.toStdString()) != std::string::npos, said.c_str());
    QVERIFY(!QFile::exists(u"/opt/local/zorv/share"_s));
    QCOMPARE(standin::lines("kextload.log"), QList<QByteArray>());
    QCOMPARE(workAreas(), QStringList());
}

// Where no helper is installed the script runs under pkexec's generic action: there too, a
// caller's umask and file-size limit stop at root's side.
void TestOperations::fallbackTakesNoStateFromTheCaller() {
    struct rlimit limit {};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &limit) == 0);
    const struct rlimit before = limit;
    limit.rlim_cur = 4096;
    const mode_t mask = ::umask(0);
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
    const zorv::AdminOutcome state = zorv::adminscript(zorv::scriptOperation("umask; ulimit -f"));
    const std::string line = zorv::submitAddress("10.0.0.9");
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::umask(mask);

    QCOMPARE(state.ending(), zorv::Ending::Done);
    QCOMPARE(QByteArray::fromStdString(state.result.value_or("")), QByteArray("0022\nunlimited"));
    QVERIFY2(line.rfind("Command executed successfully", 0) == 0, line.c_str());
    struct stat st {};
    QVERIFY(::lstat("/opt/local/etc/zorv/address", &st) == 0);
    QCOMPARE(st.st_uid, 0u);
    QVERIFY(!(st.st_mode & (S_IWGRP | S_IWOTH)));
}

QTEST_GUILESS_MAIN(TestOperations)
#include "tst_operations.moc"
