/*
 * Renders the windows and alerts of four programs in a light and a dark palette and measures how
 * well each text stands out from what lies behind it. reach() opens a program and presses its way
 * to a screen, textsOf() lists the texts there with their areas, and contrast::measure() reads the
 * colours from the grabbed image. Poor readings are gathered and reported together at the end. The
 * light palette is recorded before the first test, and each cleanup restores it.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTest>

#include "standin/testkit/standinworld.h"
#include "tests/support/contrast.h"
#include "tests/support/programwindows.h"
#include "toolkit/alert.h"
#include "toolkit/application.h"
#include "toolkit/link.h"
#include "toolkit/styledbutton.h"
#include "toolkit/verbatimtext.h"

using namespace Qt::StringLiterals;

// Every text a person sees, measured on the rendered pixels against what lies behind it, in a
// light and a dark palette.
namespace {

struct Text {
    QString name;
    QRect area; // in the top-level window
    QRect skip; // a text cursor there, which is not the text
    // Colour set by the panel's own button style or link, not taken from the palette: measured
    // and reported.
    bool fixedByStyle = false;
};

// Serves as the label in reports and as the key that matches a text between two palettes, so it
// must not depend on colour. Only the first 30 characters are quoted.
QString nameOf(const QWidget* w, const QString& text) {
    return (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                      : w->objectName()) +
           u" \""_s + text.left(30) + u"\""_s;
}

// A text of 40 by 16 pixels in a button of 100 by 30 gets the area starting at (30, 7). The flags
// must match how the text is drawn, or a mnemonic's ampersand would widen it.
QRect centred(const QWidget* w, const QString& text, int flags, const QRect& within) {
    const QSize size = w->fontMetrics().size(flags, text);
    return QStyle::alignedRect(w->layoutDirection(), Qt::AlignCenter, size, within);
}

// The visible texts of a top-level window, each with the area its glyphs are drawn in.
QList<Text> textsOf(QWidget* top) {
    QList<Text> texts;
    for (QWidget* w : top->findChildren<QWidget*>()) {
        // findChildren() also descends into child windows such as an open alert, which reach()
        // returns as a top of its own. An empty visible region means wholly covered or scrolled
        // away.
        if (w->window() != top || !w->isVisibleTo(top) || w->visibleRegion().isEmpty()) {
            continue;
        }
        Text t;
        QRect area;
        if (auto* text = qobject_cast<toolkit::VerbatimText*>(w)) {
            if (text->lineCount() == 0) {
                continue;
            }
            // Takes the smaller of the text's wish and the widget's size, then cuts it to the part
            // showing, so blank space and clipped lines stay out of the measurement.
            area = QRect(QPoint(0, 0), text->sizeHint().boundedTo(text->size()))
                       .intersected(text->visibleRegion().boundingRect());
            t.name = nameOf(w, text->text());
        } else if (auto* field = qobject_cast<QLineEdit*>(w)) {
            // A field without text shows its placeholder, so that is what gets measured; with
            // neither, there is nothing to read.
            const QString shown =
                field->text().isEmpty() ? field->placeholderText() : field->text();
            if (shown.isEmpty()) {
                continue;
            }
            // Keeps the frame's own pixels, and two more on each side, from being taken for ink.
            const int frame = w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 2;
            area = field->rect().adjusted(frame, frame, -frame, -frame);
            // The cursor is drawn only in the focused field. Its rectangle is widened by a pixel
            // on both sides and moved to window coordinates, like the area it is cut from.
            if (field->hasFocus()) {
                t.skip = field->inputMethodQuery(Qt::ImCursorRectangle)
                             .toRect()
                             .adjusted(-1, 0, 1, 0)
                             .translated(w->mapTo(top, QPoint(0, 0)));
            }
            t.name = nameOf(w, shown);
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty()) {
                continue;
            }
            area = label->contentsRect();
            t.name = nameOf(w, label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (button->text().isEmpty()) {
                continue;
            }
            area = centred(w, button->text(), Qt::TextShowMnemonic, button->rect());
            const auto* styled = qobject_cast<toolkit::StyledButton*>(w);
            t.fixedByStyle = (styled && styled->buttonStyle()) || qobject_cast<toolkit::Link*>(w);
            t.name = nameOf(w, button->text());
        } else {
            continue;
        }
        // The image comes from grabbing `top`, so areas are given in its coordinates and cut to
        // its bounds.
        t.area = area.translated(w->mapTo(top, QPoint(0, 0))).intersected(top->rect());
        if (!t.area.isEmpty()) {
            texts.append(t);
        }
    }
    return texts;
}

} // namespace

class TestPalettes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void everyTextReads_data();
    void everyTextReads();
    void textsFollowAPaletteChangeWhileOpen();

private:
    // What is on screen after pressing the buttons of `path` in turn ("OK": the alert's button;
    // "clear": the detail field emptied).
    QList<QWidget*> reach(const QString& program, const QStringList& path);

    // Created in initTestCase(), after setUpApplication() has run, and not together with the test
    // object.
    std::unique_ptr<ProgramWindows> m_windows;
    QPalette m_light;
};

void TestPalettes::initTestCase() {
    QVERIFY2(standin::inSandbox(), "runs inside the stand-in world");
    toolkit::setUpApplication(*qobject_cast<QApplication*>(QCoreApplication::instance()),
                              QStringLiteral("ZORVApp"));
    m_light = QApplication::palette();
    // Lightness runs from 0 to 255. Started from a dark palette, the "light" half of each test
    // would measure the wrong thing, so the run stops here.
    QVERIFY(m_light.color(QPalette::Window).lightness() > 128);
    m_windows = std::make_unique<ProgramWindows>();
}

void TestPalettes::init() {
    QVERIFY(standin::reset());
}

void TestPalettes::cleanup() {
    QVERIFY(m_windows->closeAll());
    QApplication::setPalette(m_light);
}

// Returns the program's window first and its open alerts after it, or an empty list as soon as one
// step cannot be taken. Callers must check for the empty list.
QList<QWidget*> TestPalettes::reach(const QString& program, const QStringList& path) {
    toolkit::Window* window = m_windows->open(program);
    if (!QTest::qWaitForWindowExposed(window) || !ProgramWindows::idle()) {
        return {};
    }
    for (const QString& step : path) {
        if (step == u"OK"_s) {
            const QList<toolkit::Alert*> alerts = toolkit::Alert::presented(window);
            // With no alert the step has nothing to press, and with several it would be unclear
            // which one was meant.
            if (alerts.size() != 1) {
                return {};
            }
            QTest::mouseClick(alerts.first()->button(), Qt::LeftButton);
        } else if (step == u"clear"_s) {
            // The detail field emptied from the keyboard: its placeholder, the status, shows.
            auto* field = window->findChild<QLineEdit*>(u"detailField"_s);
            // The placeholder may arrive late; without this wait the emptied field could show
            // nothing to measure.
            if (!field ||
                !QTest::qWaitFor([field] { return !field->placeholderText().isEmpty(); })) {
                return {};
            }
            // The click gives the field the keyboard focus that the select-all and Backspace need.
            QTest::mouseClick(field, Qt::LeftButton);
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Backspace);
        } else {
            // Any other step is the object name of a button in the window.
            auto* button = window->findChild<QAbstractButton*>(step);
            if (!button) {
                return {};
            }
            QTest::mouseClick(button, Qt::LeftButton);
        }
        // Settles each press before the next step, which may need the alert that this one opens.
        if (!ProgramWindows::idle()) {
            return {};
        }
        QTest::qWait(50);
    }
    QList<QWidget*> tops{window};
    for (toolkit::Alert* alert : toolkit::Alert::presented(window)) {
        if (!QTest::qWaitForWindowExposed(alert)) {
            return {};
        }
        tops.append(alert);
    }
    // Shown in full: the detail view's face settles once its slot has its size.
    QTest::qWait(50);
    return tops;
}

// Gives 14 rows: four for ZORVApp, five for zorvAlert, four for zorvAlert-compact and one for
// zorvinfo. Each path starts from a newly opened window, so "detail cleared" repeats the steps of
// "detail".
void TestPalettes::everyTextReads_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("path");
    const QStringList start;
    const QStringList about{u"aboutButton"_s};
    const QStringList detail{u"aboutButton"_s, u"OK"_s};
    const QStringList cleared{u"aboutButton"_s, u"OK"_s, u"clear"_s};
    const QStringList address{u"setAddressButton"_s};
    const struct {
        const char* program;
        bool hasAddress; // the full panels have Set Address
        bool hasButtons; // the status window has nothing to press
        bool hasField;   // the alert panels' detail view is a field
    } programs[] = {{"ZORVApp", true, true, false},
                    {"zorvAlert", true, true, true},
                    {"zorvAlert-compact", false, true, true},
                    {"zorvinfo", false, false, false}};
    for (const auto& p : programs) {
        const QString program = QString::fromLatin1(p.program);
        QTest::newRow(p.program) << program << start;
        if (!p.hasButtons) {
            continue;
        }
        QTest::addRow("%s About alert", p.program) << program << about;
        if (p.hasAddress) {
            QTest::addRow("%s address alert", p.program) << program << address;
        }
        QTest::addRow("%s detail", p.program) << program << detail;
        if (p.hasField) {
            QTest::addRow("%s detail cleared", p.program) << program << cleared;
        }
    }
}

void TestPalettes::everyTextReads() {
    QFETCH(QString, program);
    QFETCH(QStringList, path);
    QStringList faults;
    for (const auto& [paletteName, palette] :
         {std::pair{u"light"_s, m_light}, std::pair{u"dark"_s, contrast::breezeDark()}}) {
        // Windows are closed and reopened for each palette, so their widgets are created under it.
        // Changing it under open windows is the other test's matter.
        QVERIFY(m_windows->closeAll());
        QApplication::setPalette(palette);
        const QList<QWidget*> tops = reach(program, path);
        QVERIFY2(!tops.isEmpty(), "every step of the path was taken");
        // Guards against passing on a screen where no text was found at all.
        int measured = 0;
        for (QWidget* top : tops) {
            const QImage image = top->grab().toImage();
            for (const Text& text : textsOf(top)) {
                const contrast::Measured m = contrast::measure(image, text.area, text.skip);
                const QString seen = u"%1: %2 on %3 (%4:1) in the %5 palette"_s.arg(
                    text.name, m.ink.name(), m.background.name(), QString::number(m.ratio, 'f', 2),
                    paletteName);
                ++measured;
                // Colours fixed by a button style or link are logged with their ratio but never
                // fail the test.
                if (text.fixedByStyle) {
                    qInfo("%s", qPrintable(seen));
                } else if (m.ratio < contrast::kMinimumRatio) {
                    faults << seen;
                }
            }
        }
        QVERIFY2(measured > 0, "found texts to measure");
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"\n"_s)));
}

// The palette changes while the windows are open, as when the desktop's colour scheme changes.
void TestPalettes::textsFollowAPaletteChangeWhileOpen() {
    const QList<QWidget*> tops = reach(u"zorvAlert"_s, {u"setAddressButton"_s});
    // The window and its address alert; any other number means that the path was not completed.
    QVERIFY(tops.size() == 2);
    QStringList faults;
    QHash<QString, QColor> lightInk;
    // Light has to come first: the dark round compares its inks with those stored by the light
    // one.
    for (const auto& [paletteName, palette] :
         {std::pair{u"light"_s, m_light}, std::pair{u"dark"_s, contrast::breezeDark()}}) {
        QApplication::setPalette(palette);
        QTest::qWait(50);
        // Only the alert, last in the list, is measured here.
        const QImage image = tops.last()->grab().toImage();
        for (const Text& text : textsOf(tops.last())) {
            const contrast::Measured m = contrast::measure(image, text.area, text.skip);
            if (m.ratio < contrast::kMinimumRatio) {
                faults << u"%1: %2:1 in the %3 palette"_s.arg(
                    text.name, QString::number(m.ratio, 'f', 2), paletteName);
            }
            if (paletteName == u"light"_s) {
                // A text seen only in the dark round finds no entry, and the invalid colour
                // returned equals no valid ink, so it is not reported as unchanged.
                lightInk.insert(text.name, m.ink);
            } else if (lightInk.value(text.name) == m.ink) {
                faults << text.name + u" kept its light palette colour"_s;
            }
        }
    }
    QVERIFY(!lightInk.isEmpty());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"\n"_s)));
}

QTEST_MAIN(TestPalettes)
#include "tst_palettes.moc"
