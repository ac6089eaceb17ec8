#include "standin/testkit/standinworld.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <csignal>

using namespace Qt::StringLiterals;

namespace standin {
namespace {

QString control(const char* name) {
    return QLatin1String(kControl) + u'/' + QLatin1String(name);
}

bool writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// "<decimal>" then one blank, moving pos past both; -1 when there is none.
qint64 number(const QByteArray& data, qsizetype& pos, char end) {
    // stop is -1 when end is missing and equals pos when the field is empty; both fail here. With
    // a blank as end, "12 on" read from 0 gives 12 and leaves pos at 3.
    const qsizetype stop = data.indexOf(end, pos);
    if (stop <= pos) {
        return -1;
    }
    bool ok = false;
    const qint64 value = data.mid(pos, stop - pos).toLongLong(&ok);
    pos = stop + 1;
    return ok ? value : -1;
}

} // namespace

bool inSandbox() {
    return qgetenv("ZORV_SANDBOX") == "1" && QDir(QLatin1String(kControl)).exists();
}

bool setMode(const char* file, const char* word) {
    return writeFile(control(file), QByteArray(word) + '\n');
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QList<Call> calls(const char* log) {
    const QByteArray data = readFile(control(log));
    QList<Call> result;
    qsizetype pos = 0;
    // A record is "call TIME UID ARGC" and a line feed, then for each argument its length, a
    // blank, its bytes and a line feed: "call 7 0 1", then "2 on". The length lets an argument
    // hold blanks and line feeds itself.
    while (pos < data.size()) {
        const qsizetype start = pos;
        Call call;
        bool ok = data.mid(pos, 5) == "call ";
        pos += 5;
        call.timeNs = ok ? number(data, pos, ' ') : -1;
        call.uid = call.timeNs >= 0 ? int(number(data, pos, ' ')) : -1;
        const qint64 argc = call.uid >= 0 ? number(data, pos, '\n') : -1;
        ok = ok && argc >= 0;
        for (qint64 i = 0; ok && i < argc; ++i) {
            const qint64 length = number(data, pos, ' ');
            // The size test comes first, so that at() stays inside the data when a record was cut
            // short.
            ok = length >= 0 && pos + length < data.size() && data.at(pos + length) == '\n';
            if (ok) {
                call.argv.append(data.mid(pos, length));
                pos += length + 1;
            }
        }
        if (!ok) {
            // After a bad field the start of the next record is unknown, so reading stops. The
            // rest is kept as argv, so that argvs shows it too and a comparison does not miss it.
            result.append(Call{0, -1, {data.mid(start)}});
            break;
        }
        result.append(call);
    }
    return result;
}

QList<QList<QByteArray>> argvs(const char* log) {
    QList<QList<QByteArray>> result;
    for (const Call& call : calls(log)) {
        result.append(call.argv);
    }
    return result;
}

QList<QByteArray> lines(const char* log) {
    QByteArray data = readFile(control(log));
    // split would give an empty last line after the final line feed, and one empty line for an
    // empty log.
    if (data.endsWith('\n')) {
        data.chop(1);
    }
    return data.isEmpty() ? QList<QByteArray>() : data.split('\n');
}

QList<int> edgePids() {
    QList<int> pids;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        // A process may end between the listing and this read; its comm then reads as empty and
        // does not match.
        if (ok && readFile(u"/proc/%1/comm"_s.arg(pid)).trimmed() == "edge") {
            pids.append(pid);
        }
    }
    return pids;
}

bool setDistributionLimits(qint64 maxDownloadBytes, int stallSeconds) {
    const QString conf = u"/run/zorv-desktop/distribution.conf"_s;
    QByteArray kept;
    for (const QByteArray& line : readFile(conf).split('\n')) {
        if (!line.startsWith("max-download-bytes") && !line.startsWith("stall-seconds") &&
            !line.isEmpty()) {
            kept += line + '\n';
        }
    }
    QByteArray limits;
    if (maxDownloadBytes > 0) {
        limits += "max-download-bytes = " + QByteArray::number(maxDownloadBytes) + '\n';
    }
    if (stallSeconds > 0) {
        limits += "stall-seconds = " + QByteArray::number(stallSeconds) + '\n';
    }
    // The limits go in before the key block, with the other settings. Without a key the file stays
    // as it was.
    const qsizetype key = kept.indexOf("-----BEGIN");
    if (key < 0) {
        return false;
    }
    kept.insert(key, limits);
    return writeFile(conf, kept);
}

bool reset() {
    // What follows deletes below /tmp, /opt/local and /Library, so this check has to come first.
    if (!inSandbox()) {
        return false;
    }
    bool ok = setMode("client-mode", "normal") && setMode("elevator-mode", "run") &&
              setMode("server-mode", "serve");
    for (const char* log :
         {"client.log", "elevator.log", "sudo.log", "server.log", "kextload.log"}) {
        // The write stands before ok, so that one failure does not keep the later logs from being
        // emptied.
        ok = writeFile(control(log), {}) && ok;
    }
    for (const int pid : edgePids()) {
        ::kill(pid, SIGKILL);
    }
    // kill only sends the signal; the processes get up to 500 times 10 ms, five seconds, to
    // disappear from /proc.
    for (int i = 0; i < 500 && !edgePids().isEmpty(); ++i) {
        QThread::msleep(10);
    }
    ok = edgePids().isEmpty() && ok;
    ok = setDistributionLimits(0, 0) && ok;

    QFile::remove(u"/tmp/hello"_s);
    QFile::remove(u"/opt/local/etc/zorv/address"_s);
    QFile::remove(u"/opt/local/etc/zorv/installed-version"_s);
    QDir(u"/opt/local/zorv/share"_s).removeRecursively();
    QFile::remove(u"/opt/local/etc/zorv/installed-files"_s);
    const QDir tmp(u"/tmp"_s);
    for (const QString& name :
         tmp.entryList({u"zorv-install.*"_s, u"tunnelblick-*.kext"_s}, QDir::Dirs)) {
        QDir(tmp.filePath(name)).removeRecursively();
    }
    const QDir extensions(u"/Library/Extensions"_s);
    // NoDotAndDotDot matters here: with ".." in the list, the parent folder would be removed as
    // well.
    for (const QString& name : extensions.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        QDir(extensions.filePath(name)).removeRecursively();
    }
    return ok;
}

} // namespace standin
