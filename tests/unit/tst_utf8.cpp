/*
 * Decodes byte strings, well-formed and broken, with decodeUtf8 and compares the result with a
 * table of expected bytes. Broken input turns into U+FFFD, the bytes EF BF BD, and the rows pin
 * down how many of them a given fault yields. The output must also pass isValidUtf8.
 */
#include <QTest>

#include "command/utf8.h"

using zorv::decodeUtf8;

class TestUtf8 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void knownAnswers_data();
    void knownAnswers();
};

// The length is given because a QByteArray made from a bare pointer stops at the first NUL; "a\0b"
// would shrink to "a".
static QByteArray bytes(const char* s, int n) {
    return QByteArray(s, n);
}

void TestUtf8::knownAnswers_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray R("\xEF\xBF\xBD");
    // Answers as Python's bytes.decode('utf-8', 'replace') gives them.
    QTest::newRow("ascii") << QByteArray("status: on\n") << QByteArray("status: on\n");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("nul kept") << bytes("a\0b", 3) << bytes("a\0b", 3);
    QTest::newRow("multibyte") << QByteArray("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8C\x8D")
                               << QByteArray("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8C\x8D");
    QTest::newRow("lone continuation") << QByteArray("a\x80z") << "a" + R + "z";
    QTest::newRow("two continuations") << QByteArray("\x80\xBF") << R + R;
    // E2 82 is a correct beginning cut off by z, so both bytes share one replacement.
    QTest::newRow("truncated 3-byte is one") << QByteArray("\xE2\x82z") << R + "z";
    QTest::newRow("truncated 4-byte at end") << QByteArray("\xF0\x9F\x8C") << R;
    QTest::newRow("overlong C0") << QByteArray("\xC0\xAF") << R + R;
    // After E0 the next byte must be A0 to BF. 80 cannot continue it, so E0, 80 and AF are
    // replaced one by one, giving three.
    QTest::newRow("overlong E0") << QByteArray("\xE0\x80\xAF") << R + R + R;
    QTest::newRow("surrogate ED A0") << QByteArray("\xED\xA0\x80") << R + R + R;
    QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << R + R + R + R;
    QTest::newRow("F5 lead") << QByteArray("\xF5\x80") << R + R;
    QTest::newRow("FF") << QByteArray("\xFF") << R;
    QTest::newRow("lead then ascii") << QByteArray("\xC3(") << R + "(";
    QTest::newRow("F0 then bad third") << QByteArray("\xF0\x9F\x41") << R + "A";
    QTest::newRow("mixed") << QByteArray("ok \xE9t\xC3\xA9\n") << "ok " + R + "t\xC3\xA9\n";
}

void TestUtf8::knownAnswers() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    const std::string out = decodeUtf8(input.toStdString());
    QCOMPARE(QByteArray::fromStdString(out), expected);
    QVERIFY(zorv::isValidUtf8(out));
}

QTEST_APPLESS_MAIN(TestUtf8)
#include "tst_utf8.moc"
