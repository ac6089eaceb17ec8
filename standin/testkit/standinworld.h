#pragma once

#include <QByteArray>
#include <QList>

// Reads and steers the stand-in world from a test running inside standin/sandbox.
namespace standin {

inline constexpr char kControl[] = "/opt/local/standin";

// One call a stand-in recorded: who made it and its exact argv (argv[0] is the program path).
struct Call {
    qint64 timeNs = 0;
    int uid = -1;
    QList<QByteArray> argv;
};

// True inside the sandbox: the control folder is there and the sandbox said so.
bool inSandbox();

// Writes one word into a control file: setMode("client-mode", "slow").
bool setMode(const char* file, const char* word);

// The records of client.log, elevator.log or sudo.log. A record that cannot be read ends the
// list with a Call whose uid is -1 and whose argv holds the unread rest.
QList<Call> calls(const char* log);

// Only the argv of each record.
QList<QList<QByteArray>> argvs(const char* log);

// The lines of server.log or kextload.log, line feeds removed.
QList<QByteArray> lines(const char* log);

QByteArray readFile(const QString& path);

// Processes named edge, the client's network process.
QList<int> edgePids();

// Root's distribution settings for the next installs: a download cap and a stall limit (0: the
// helper's own), beside the stand-in server and key the sandbox wrote there.
bool setDistributionLimits(qint64 maxDownloadBytes, int stallSeconds);

// Back to a fresh world: default modes, empty logs, no edge, no marker file, no stored address,
// no installed bundles or downloads, the client as first installed, root's own limits. False outside the sandbox.
bool reset();

} // namespace standin
