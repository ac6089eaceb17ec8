/*
 * Compares what a TintedArea paints with what a translucent fill would give, and checks that a
 * first paint leaves the process's thread count unchanged. Scene lays out a window with two tints,
 * and its differences() sets a grab of that window against colours that translucent() works out on
 * a single pixel, with near() allowing for rounding. The thread check relies on running before the
 * pixel checks, which share its process.
 */
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "toolkit/colors.h"
#include "toolkit/tintedarea.h"

namespace colors = toolkit::colors;

namespace {

int threadCount() {
    // Linux keeps one directory per thread here, so the number of entries is the number of
    // threads; "." and ".." would add two.
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

// What the old translucent fill gave: each tint laid over what is behind it, in turn.
QColor translucent(const QColor& under, const QList<QColor>& tints) {
    // One pixel is enough, as each fill is uniform. A tint channel of 0 at opacity 0.3 over 236
    // leaves about 165, and the next tint is blended over that result.
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(under);
    QPainter painter(&pixel);
    for (const QColor& tint : tints) {
        painter.fillRect(pixel.rect(), tint);
    }
    painter.end();
    return pixel.pixelColor(0, 0);
}

bool near(const QColor& a, const QColor& b) {
    // 0.5 % of the channel's range.
    constexpr int kTolerance = 1;
    // Each channel is judged alone: 166 against 165 passes, 167 does not. Alpha is left out.
    return qAbs(a.red() - b.red()) <= kTolerance && qAbs(a.green() - b.green()) <= kTolerance &&
           qAbs(a.blue() - b.blue()) <= kTolerance;
}

// A window as large as a panel: an outer tint filling it, an inner one inset in it, and between
// them, where asked, a widget that fills its own background.
struct Scene {
    // The other widgets are descendants of this one, so they are deleted with it when the scene
    // goes.
    QWidget window;
    // Stays null when the inner tint lies directly on the outer one; differences() picks its
    // expected colour by it.
    QWidget* filled = nullptr;
    toolkit::TintedArea* outer;
    toolkit::TintedArea* inner;

    Scene(const QColor& windowColour, const QColor& filledColour) {
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, windowColour);
        window.setPalette(palette);
        window.setFixedSize(700, 556);
        outer = new toolkit::TintedArea(colors::withOpacity(colors::blue(), 0.3), &window);
        outer->setGeometry(0, 0, 700, 400);
        QWidget* innerParent = outer;
        // An invalid colour is the sign for "no widget in between".
        if (filledColour.isValid()) {
            filled = new QWidget(outer);
            filled->setGeometry(0, 0, 700, 400);
            // A plain child widget paints no background unless told to, and the outer tint would
            // show through.
            filled->setAutoFillBackground(true);
            QPalette own = filled->palette();
            own.setColor(QPalette::Window, filledColour);
            filled->setPalette(own);
            innerParent = filled;
        }
        inner = new toolkit::TintedArea(colors::withOpacity(colors::teal(), 0.3), innerParent);
        inner->setGeometry(100, 50, 300, 300);
    }

    // Every pixel of each area against the old rendering; empty when all agree.
    QString differences(const QImage& shot, const QColor& windowColour,
                        const QColor& filledColour) const {
        const QColor behindInner = filledColour.isValid() ? filledColour : windowColour;
        // The filled widget is opaque and hides the outer tint, so only the inner one is blended
        // over it. Without it both tints are blended, outer first, as they are stacked.
        const QList<QColor> innerTints = filledColour.isValid()
                                             ? QList<QColor>{inner->tint()}
                                             : QList<QColor>{outer->tint(), inner->tint()};
        const QColor outerOnly = translucent(windowColour, {outer->tint()});
        const QColor innerExpected = translucent(behindInner, innerTints);
        // The inner area's own position is relative to its parent, while the grab is in window
        // coordinates. Here it covers x 100 to 399 and y 50 to 349.
        const QRect innerRect(inner->mapTo(&window, QPoint(0, 0)), inner->size());
        int differ = 0;
        QString first;
        // Only the 400 rows that the outer area covers are compared, not the window below them.
        // Coordinates are used directly as image pixels, which holds at a device pixel ratio of 1.
        for (int y = 0; y < 400; ++y) {
            for (int x = 0; x < 700; ++x) {
                const QPoint p(x, y);
                const QColor expected =
                    innerRect.contains(p) ? innerExpected : (filled ? filledColour : outerOnly);
                if (!near(shot.pixelColor(p), expected)) {
                    // Counts each mismatch but describes only the first, to keep the failure
                    // message short.
                    if (differ++ == 0) {
                        first = QStringLiteral("at %1,%2 %3, expected %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(shot.pixelColor(p).name(), expected.name());
                    }
                }
            }
        }
        return differ == 0 ? QString() : QStringLiteral("%1 differ, first %2").arg(differ).arg(first);
    }
};

} // namespace

// Qt Test runs the slots in the order they are declared, so a slot that paints must not be put
// above the thread check.
class TestTint : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // First in this process: once any large translucent fill has run, Qt's painting threads
    // would be there already and a second one would start none.
    void firstPaintStartsNoThread() {
        Scene scene(QColor(0xEC, 0xEC, 0xEC), QColor());
        // Taken before show(), so a thread started by showing the window and still running at the
        // end counts as well as one started by painting.
        const int before = threadCount();
        scene.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
        // Paints at once instead of queueing an update, so the painting is over when the threads
        // are counted.
        scene.window.repaint();
        QCOMPARE(threadCount(), before);
    }

    void samePixelsAsTranslucentFill_data() {
        QTest::addColumn<QColor>("windowColour");
        QTest::addColumn<QColor>("filledColour"); // invalid: the inner tint lies on the outer
        QTest::addColumn<QColor>("changedTo");    // the window's colour after a palette change

        QTest::newRow("light, nested") << QColor(0xEC, 0xEC, 0xEC) << QColor() << QColor();
        QTest::newRow("dark, nested") << QColor(0x20, 0x22, 0x26) << QColor() << QColor();
        QTest::newRow("on a filled widget") << QColor(0xEC, 0xEC, 0xEC) << QColor(0x33, 0x33, 0x33)
                                            << QColor();
        QTest::newRow("palette changed") << QColor(0xEC, 0xEC, 0xEC) << QColor()
                                         << QColor(0x20, 0x22, 0x26);
    }

    void samePixelsAsTranslucentFill() {
        QFETCH(QColor, windowColour);
        QFETCH(QColor, filledColour);
        QFETCH(QColor, changedTo);
        Scene scene(windowColour, filledColour);
        scene.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
        QString wrong = scene.differences(scene.window.grab().toImage(), windowColour, filledColour);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        // The same widgets are grabbed again, so a blend kept from the first colour would show up
        // as a mismatch.
        if (changedTo.isValid()) {
            QPalette palette = scene.window.palette();
            palette.setColor(QPalette::Window, changedTo);
            scene.window.setPalette(palette);
            wrong = scene.differences(scene.window.grab().toImage(), changedTo, filledColour);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }
    }
};

QTEST_MAIN(TestTint)
#include "tst_tint.moc"
