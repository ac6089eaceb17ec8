#include <QAbstractButton>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "programwindows.h"
#include "standinworld.h"
#include "toolkit/link.h"
#include "urlcatcher.h"

using namespace Qt::StringLiterals;

namespace {

// The buttons a person sees: visible, not a link, in the window.
QList<QAbstractButton*> visibleButtons(QWidget* window) {
    QList<QAbstractButton*> found;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (b->isVisible() && !qobject_cast<toolkit::Link*>(b) && !b->objectName().isEmpty()) {
            found << b;
        }
    }
    return found;
}

QPoint centreIn(QWidget* window, const QWidget* w) {
    return w->mapTo(window, w->rect().center());
}

// A click delivered through the window, so the window's hit-testing picks the receiver.
void clickAt(QWidget* window, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(window->windowHandle(), button, {}, at);
}

} // namespace

class TestPointer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(standin::inSandbox(), "runs inside the stand-in world");
        m_catcher.install({"http", "https"});
    }
    void init() {
        QVERIFY(standin::reset());
        m_catcher.urls.clear();
    }
    void cleanup() { QVERIFY(m_windows.closeAll()); }

    void everyButtonTakesAClickAtItsCentre_data() {
        QTest::addColumn<QString>("program");
        // The status window has no buttons.
        for (const QString& program : {u"ZORVApp"_s, u"zorvAlert"_s, u"zorvAlert-compact"_s}) {
            QTest::newRow(qPrintable(program)) << program;
        }
    }
    void everyButtonTakesAClickAtItsCentre() {
        QFETCH(QString, program);
        toolkit::Window* first = m_windows.open(program);
        QVERIFY(QTest::qWaitForWindowExposed(first));
        QStringList names;
        for (QAbstractButton* b : visibleButtons(first)) {
            names << b->objectName();
        }
        first->close();
        QVERIFY(!names.isEmpty());
        // A fresh window for each button: a press may open an alert over its window.
        for (const QString& name : std::as_const(names)) {
            toolkit::Window* window = m_windows.open(program);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            auto* button = window->findChild<QAbstractButton*>(name);
            QSignalSpy clicked(button, &QAbstractButton::clicked);
            clickAt(window, centreIn(window, button));
            QVERIFY2(clicked.count() == 1, qPrintable(name));
            QVERIFY2(m_catcher.urls.isEmpty(), qPrintable(name));
            QVERIFY(m_windows.closeAll());
        }
    }

    // Where nothing but the background lies under the link, the link takes the click.
    void linkAnswersWhereNoButtonLiesUnder_data() {
        QTest::addColumn<QString>("program");
        QTest::newRow("control panel") << u"ZORVApp"_s;
        QTest::newRow("alert panel") << u"zorvAlert"_s;
    }
    void linkAnswersWhereNoButtonLiesUnder() {
        QFETCH(QString, program);
        toolkit::Window* window = m_windows.open(program);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* link = window->findChild<toolkit::Link*>();
        QVERIFY(link && link->isVisible());
        const QRect drawn(link->mapTo(window, QPoint(0, 0)), link->size());
        QList<QRect> buttons;
        for (QAbstractButton* b : visibleButtons(window)) {
            buttons << QRect(b->mapTo(window, QPoint(0, 0)), b->size());
        }
        QPoint free(-1, -1);
        for (int y = drawn.top() + 2; y < drawn.bottom() - 1 && free.x() < 0; ++y) {
            const QPoint at(drawn.center().x(), y);
            if (std::none_of(buttons.cbegin(), buttons.cend(),
                             [&](const QRect& r) { return r.contains(at); })) {
                free = at;
            }
        }
        QVERIFY2(free.x() >= 0, "some of the link lies over no button");
        clickAt(window, free);
        QCOMPARE(m_catcher.urls.size(), 1);
        QCOMPARE(m_catcher.urls.first(), link->url());
    }

private:
    ProgramWindows m_windows;
    UrlCatcher m_catcher;
};

QTEST_MAIN(TestPointer)
#include "tst_pointer.moc"
