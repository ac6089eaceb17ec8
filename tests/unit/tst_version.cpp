#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include "root/version.h"

using zorv::root::compareVersions;
using zorv::root::validVersion;

class TestVersion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void compare_data();
    void compare();
    void dpkgAgrees_data() { compare_data(); }
    void dpkgAgrees();
    void valid_data();
    void valid();
};

static const char dpkgPath[] = "/usr/bin/dpkg";

static std::string_view view(const QByteArray& b) {
    return std::string_view(b.constData(), static_cast<std::size_t>(b.size()));
}

static int sign(int n) {
    return (n > 0) - (n < 0);
}

// The exit status of dpkg --compare-versions A OP B: 0 when it holds, 1 when not.
static int dpkgCompare(const QByteArray& a, const char* op, const QByteArray& b, QString& error) {
    QProcess dpkg;
    dpkg.setProgram(QString::fromLatin1(dpkgPath));
    dpkg.setArguments({QStringLiteral("--compare-versions"), QString::fromLatin1(a),
                       QString::fromLatin1(op), QString::fromLatin1(b)});
    dpkg.start();
    if (!dpkg.waitForFinished(-1) || dpkg.exitStatus() != QProcess::NormalExit) {
        error = QStringLiteral("dpkg did not run: ") + dpkg.errorString();
        return -1;
    }
    // A warning means dpkg read the version otherwise than as written.
    const QByteArray err = dpkg.readAllStandardError();
    if (!err.isEmpty())
        error = QStringLiteral("dpkg warns: ") + QString::fromLocal8Bit(err);
    return dpkg.exitCode();
}

void TestVersion::compare_data() {
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<int>("expected");
    const QByteArray nines40(40, '9');
    const QByteArray one41 = "1" + QByteArray(40, '0');
    QTest::newRow("minor") << QByteArray("1.9") << QByteArray("2.0") << -1;
    QTest::newRow("numeric, not lexical") << QByteArray("1.10") << QByteArray("1.9") << 1;
    QTest::newRow("leading zeros") << QByteArray("1.01") << QByteArray("1.1") << 0;
    QTest::newRow("many leading zeros")
        << "1." + QByteArray(50, '0') + "7" << QByteArray("1.7") << 0;
    QTest::newRow("40 digits vs 41") << "1." + nines40 << "1." + one41 << -1;
    QTest::newRow("41 digits, last differs")
        << "1." + one41 << "1." + QByteArray(40, '0') + "1" << 1;
    QTest::newRow("2^64 is not 0")
        << QByteArray("1.18446744073709551616") << QByteArray("1.0") << 1;
    QTest::newRow("equal") << QByteArray("2.4.1-3") << QByteArray("2.4.1-3") << 0;
    QTest::newRow("rc before release") << QByteArray("2.0.0~rc1") << QByteArray("2.0.0") << -1;
    QTest::newRow("tilde before the end") << QByteArray("1.0~rc1") << QByteArray("1.0") << -1;
    QTest::newRow("double tilde first") << QByteArray("1.0~~") << QByteArray("1.0~") << -1;
    QTest::newRow("tilde tilde letter") << QByteArray("1.0~~a") << QByteArray("1.0~") << -1;
    QTest::newRow("more components") << QByteArray("2.0") << QByteArray("2.0.0") << -1;
    QTest::newRow("dot rc after release") << QByteArray("2.0.rc1") << QByteArray("2.0") << 1;
    QTest::newRow("letter after the end") << QByteArray("1.0a") << QByteArray("1.0") << 1;
    QTest::newRow("letter before plus") << QByteArray("1.0a") << QByteArray("1.0+") << -1;
    QTest::newRow("letter before dot") << QByteArray("1.0z") << QByteArray("1.0.") << -1;
    QTest::newRow("plus before dot") << QByteArray("1.0+") << QByteArray("1.0.") << -1;
    QTest::newRow("upper before lower") << QByteArray("1.0A") << QByteArray("1.0a") << -1;
    QTest::newRow("no revision before one") << QByteArray("1.0") << QByteArray("1.0-1") << -1;
    QTest::newRow("no revision is 0") << QByteArray("1.0") << QByteArray("1.0-0") << 0;
    QTest::newRow("revision rc after none") << QByteArray("1.0-rc1") << QByteArray("1.0") << 1;
    QTest::newRow("revision rc after tilde rc")
        << QByteArray("1.0-rc1") << QByteArray("1.0~rc1") << 1;
    QTest::newRow("upstream outweighs revision") << QByteArray("1.1-1") << QByteArray("1.0-9") << 1;
    QTest::newRow("split at the last dash") << QByteArray("1.0-1-1") << QByteArray("1.0-2") << 1;
    QTest::newRow("backport before its base")
        << QByteArray("1.0-1~bpo12+1") << QByteArray("1.0-1") << -1;
}

void TestVersion::compare() {
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(int, expected);
    QCOMPARE(sign(compareVersions(view(a), view(b))), expected);
    QCOMPARE(sign(compareVersions(view(b), view(a))), -expected);
}

void TestVersion::dpkgAgrees() {
    if (!QFileInfo::exists(QString::fromLatin1(dpkgPath)))
        QSKIP("no /usr/bin/dpkg to hold the order against");
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(int, expected);
    const struct {
        const char* op;
        int holdsFor;
    } relations[] = {{"lt", -1}, {"eq", 0}, {"gt", 1}};
    for (const auto& r : relations) {
        QString error;
        const int status = dpkgCompare(a, r.op, b, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(status == (r.holdsFor == expected ? 0 : 1), r.op);
    }
}

void TestVersion::valid_data() {
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<bool>("valid");
    QTest::newRow("one digit") << QByteArray("0") << true;
    QTest::newRow("plain") << QByteArray("1.0") << true;
    QTest::newRow("every allowed byte") << QByteArray("1.0+dfsg~rc1-AZaz09.+~") << true;
    QTest::newRow("dashes in upstream") << QByteArray("1.0-1-2") << true;
    QTest::newRow("255 bytes") << "1" + QByteArray(254, '0') << true;
    QTest::newRow("256 bytes") << "1" + QByteArray(255, '0') << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("leading space") << QByteArray(" 1.0") << false;
    QTest::newRow("trailing space") << QByteArray("1.0 ") << false;
    QTest::newRow("trailing newline") << QByteArray("1.0\n") << false;
    QTest::newRow("letter first") << QByteArray("v1.0") << false;
    QTest::newRow("tilde first") << QByteArray("~1") << false;
    QTest::newRow("epoch") << QByteArray("1:2.0") << false;
    QTest::newRow("empty revision") << QByteArray("1.0-") << false;
    QTest::newRow("dash first") << QByteArray("-1") << false;
    QTest::newRow("nul inside") << QByteArray("1.0\0-1", 6) << false;
    QTest::newRow("underscore") << QByteArray("1.0_2") << false;
    QTest::newRow("utf-8") << QByteArray("1.0\xC3\xA9") << false;
}

void TestVersion::valid() {
    QFETCH(QByteArray, version);
    QFETCH(bool, valid);
    QCOMPARE(validVersion(view(version)), valid);
}

QTEST_APPLESS_MAIN(TestVersion)
#include "tst_version.moc"
