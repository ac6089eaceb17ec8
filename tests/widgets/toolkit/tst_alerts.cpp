/*
 * Drives the alert and the verbatim text widgets with key, mouse and menu events and checks that
 * text is shown, scrolled, selected and copied character for character. Tests of the alert parent
 * it to a window that init() makes anew for each row, present it through the operation runner and
 * close it by a way a person has; cleanup() then deletes the window and waits until no alert is
 * listed. Tests of the text widgets build their own view and need no alert. Expected caret places
 * are offsets into the whole text, while scroll positions count lines, and helpers convert between
 * the two. The rows on a million lines share one string, built on first use.
 */
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include "toolkit/alert.h"
#include "toolkit/verbatimtext.h"
#include "toolkit/verbatimview.h"

using namespace Qt::StringLiterals;
using toolkit::Alert;
using toolkit::TextFieldAlert;

// Translates every text it is asked for, so a text shown untranslated was never looked up.
class Translator : public QTranslator {
public:
    // The brackets mark a looked-up text: "OK" comes back as "[OK]". Context, disambiguation and
    // count are ignored.
    QString translate(const char*, const char* source, const char*, int) const override {
        return QStringLiteral("[") + QString::fromUtf8(source) + QStringLiteral("]");
    }
};

namespace {

// Where line `n` of `text` starts.
int lineStart(const QString& text, int n) {
    // Lines count from 0, so n = 0 gives 0. In "a\nbc\nd", n = 2 goes from 0 to 2 to 5, where "d"
    // stands. The text must hold at least n line breaks: when indexOf() finds none it returns -1,
    // and the count would begin again at 0.
    int at = 0;
    for (int i = 0; i < n; ++i) {
        at = int(text.indexOf(u'\n', at)) + 1;
    }
    return at;
}

// A million lines, "line 0" to "line 999999", each with its line break.
const QString& millionLines() {
    // Built once, on the first call, and then handed out by reference, as the many rows that use
    // it would otherwise each assemble its 11,888,890 characters.
    static const QString text = [] {
        QString all;
        for (int i = 0; i < 1000000; ++i) {
            all += u"line %1\n"_s.arg(i);
        }
        return all;
    }();
    return text;
}

} // namespace

// The ways a person closes an alert.
enum class WayOut { Button, Return, Escape, WindowClose };
// Lets a WayOut travel through the test table, whose values are stored as QVariant.
Q_DECLARE_METATYPE(WayOut)

class TestAlerts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each data row. The alerts are window modal and need a window to stand over, so
    // it has to be on screen before a test starts.
    void init() {
        m_window = new QWidget;
        m_window->resize(400, 300);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    // Deleting the window takes along child alerts that a failed row left open. The wait runs the
    // event loop, so an alert that goes away a little later does not count as left over.
    void cleanup() {
        delete m_window;
        QTRY_VERIFY(Alert::presented().isEmpty());
    }

    void messageIsVerbatim_data() {
        QTest::addColumn<QString>("message");
        // This row and the next hold what a widget might interpret instead of showing: rich text
        // tags, an entity, a mnemonic's ampersand and arg() placeholders.
        QTest::newRow("markup") << u"<b>bold</b> &amp; <a href=\"x\">link</a>"_s;
        QTest::newRow("mnemonic and placeholders") << u"&File %1 %n"_s;
        QTest::newRow("lines kept, trailing break too") << u"line 1\n\n  line 3\t tab\n"_s;
        QTest::newRow("not valid UTF-8, replaced") << QString::fromUtf8("bad \xEF\xBF\xBD end");
        QTest::newRow("empty") << QString();
    }
    void messageIsVerbatim() {
        QFETCH(QString, message);
        auto* alert = new Alert(u"Attention"_s, message, m_window);
        alert->present(toolkit::OperationRunner::instance());
        // Both the widget that draws the text and the alert's own getter are asked, so a change
        // made on the way between them would show.
        QCOMPARE(alert->messageText()->text(), message);
        QCOMPARE(alert->message(), message);
        // With an empty message the whole area is hidden, not shown blank.
        QCOMPARE(alert->messageArea()->isVisible(), !message.isEmpty());
        QCOMPARE(alert->title(), u"Attention"_s);
        QCOMPARE(alert->button()->text(), u"OK"_s);
        QVERIFY(alert->button()->isDefault());
        QVERIFY(alert->messageText()->isSelectable());
        // Closes the alert within the test, so cleanup() has nothing left to wait for.
        alert->button()->click();
    }

    void fixedTextsAreLookedUpTheMessageIsNot() {
        Translator translator;
        QCoreApplication::installTranslator(&translator);
        // The message deliberately equals the button's source text: if the alert looked the
        // message up as well, it would read "[OK]". The translator is removed before present(), so
        // the button's "[OK]" comes from a lookup made during construction.
        auto* alert = new Alert(u"Attention"_s, u"OK"_s, m_window);
        QCoreApplication::removeTranslator(&translator);
        alert->present(toolkit::OperationRunner::instance());
        QCOMPARE(alert->button()->text(), u"[OK]"_s);
        QCOMPARE(alert->message(), u"OK"_s);
        alert->button()->click();
    }

    void isWindowModalAndFoundOverItsWindow() {
        auto* alert = new Alert(u"Attention"_s, u"text"_s, m_window);
        alert->present(toolkit::OperationRunner::instance());
        QVERIFY(QTest::qWaitForWindowExposed(alert));
        QCOMPARE(alert->windowModality(), Qt::WindowModal);
        QCOMPARE(Alert::presented(m_window), QList<Alert*>{alert});
        QVERIFY(m_window->findChild<Alert*>(u"alert"_s));
        alert->button()->click();
        // Asked straight after the click, without a wait: the alert has to leave the list while
        // the click is being handled.
        QVERIFY(Alert::presented(m_window).isEmpty());
    }

    // The title shows once: in bold over the message, not again in the title bar; the window
    // manager gets a fixed size and no maximise control.
    void titleShowsOnceAndTheSizeIsFixed_data() {
        QTest::addColumn<bool>("withField");
        QTest::newRow("alert") << false;
        QTest::newRow("with a field") << true;
    }
    void titleShowsOnceAndTheSizeIsFixed() {
        QFETCH(bool, withField);
        // The field's placeholder has the same words as the title in this row. It is not a QLabel,
        // so it does not enter the count below.
        const QString title = withField ? u"Enter address"_s : u"Attention"_s;
        Alert* alert = withField ? new TextFieldAlert(title, u"Enter address"_s, {}, m_window)
                                 : new Alert(title, u"text"_s, m_window);
        alert->present(toolkit::OperationRunner::instance());
        QVERIFY(QTest::qWaitForWindowExposed(alert));
        // Gathers the title bar's text and that of the visible labels. count() compares whole
        // entries, so the title must stand alone in exactly one of them.
        QStringList shown{alert->windowTitle()};
        for (QLabel* label : alert->findChildren<QLabel*>()) {
            if (label->isVisible()) {
                shown << label->text();
            }
        }
        QCOMPARE(shown.count(title), 1);
        // Its title bar names it, apart from its window, which shows the program's name.
        QVERIFY(!alert->windowTitle().isEmpty());
        QVERIFY(alert->windowTitle() != QGuiApplication::applicationDisplayName());
        QCOMPARE(alert->accessibleName(), title);
        // Equal minimum and maximum sizes are how a Qt window is given a fixed size.
        QCOMPARE(alert->minimumSize(), alert->maximumSize());
        QVERIFY(!(alert->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(alert->windowFlags() & Qt::WindowCloseButtonHint);
        alert->button()->click();
    }

    // closed() first on every way out; buttonPressed() only for the button.
    void closesByButtonEscapeOrWindow_data() {
        QTest::addColumn<WayOut>("how");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("button") << WayOut::Button << QStringList{u"closed"_s, u"button"_s};
        QTest::newRow("Return") << WayOut::Return << QStringList{u"closed"_s, u"button"_s};
        QTest::newRow("Escape") << WayOut::Escape << QStringList{u"closed"_s};
        QTest::newRow("window close") << WayOut::WindowClose << QStringList{u"closed"_s};
    }
    void closesByButtonEscapeOrWindow() {
        QFETCH(WayOut, how);
        QFETCH(QStringList, expected);
        auto* alert = new Alert(u"Attention"_s, u"message"_s, m_window);
        // Both signals write to one list, so their order is tested along with their number: Return
        // has to give "closed" and then "button", Escape just "closed".
        QStringList events;
        connect(alert, &Alert::closed, this, [&] { events << u"closed"_s; });
        connect(alert, &Alert::buttonPressed, this, [&] { events << u"button"_s; });
        QPointer<Alert> guard(alert);
        alert->present(toolkit::OperationRunner::instance());
        QVERIFY(QTest::qWaitForWindowExposed(alert));
        switch (how) {
        case WayOut::Button:
            QTest::mouseClick(alert->button(), Qt::LeftButton);
            break;
        case WayOut::Return:
            // The key goes to the alert and not to its button, so this covers the default button's
            // part in it.
            QTest::keyClick(alert, Qt::Key_Return);
            break;
        case WayOut::Escape:
            QTest::keyClick(alert, Qt::Key_Escape);
            break;
        case WayOut::WindowClose:
            alert->close();
            break;
        }
        // Compared before the event loop runs again, so the signals have to be sent while the
        // closing is handled, not queued.
        QCOMPARE(events, expected);
        QVERIFY(!alert->isVisible());
        // The test does not delete the alert: once closed, it is expected to delete itself. That
        // happens later, through the event loop, hence the wait.
        QTRY_VERIFY(guard.isNull());
    }

    void tallMessageScrollsWithinTheScreen() {
        QStringList lines;
        for (int i = 0; i < 3000; ++i) {
            lines << u"line %1"_s.arg(i);
        }
        const QString message = lines.join(u'\n');
        auto* alert = new Alert(u"Attention"_s, message, m_window);
        alert->present(toolkit::OperationRunner::instance());
        QVERIFY(QTest::qWaitForWindowExposed(alert));
        // The available geometry leaves out what the desktop reserves, such as a task bar, and the
        // comparison uses the frame, so the title bar has to fit as well.
        const QRect screen = alert->screen()->availableGeometry();
        QVERIFY2(
            alert->frameGeometry().height() <= screen.height(),
            qPrintable(u"%1 > %2"_s.arg(alert->frameGeometry().height()).arg(screen.height())));
        QScrollBar* bar = alert->messageArea()->verticalBar();
        QVERIFY(bar->isVisible());
        QVERIFY(bar->maximum() > 0);
        // The page keys turn it while the message has the keyboard; an arrow moves the caret,
        // which stays in view.
        alert->messageText()->setFocus();
        QTest::keyClick(alert->messageText(), Qt::Key_PageDown);
        QCOMPARE(bar->value(), bar->pageStep());
        QTest::keyClick(alert->messageText(), Qt::Key_Down);
        QCOMPARE(bar->value(), bar->pageStep());
        QCOMPARE(alert->messageText()->cursorOffset(), lineStart(message, bar->pageStep() + 1));
        QTest::keyClick(alert->messageText(), Qt::Key_PageUp);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(alert->messageText()->cursorOffset(), lineStart(message, 1));
        QCOMPARE(alert->message(), message); // whole, not cut
        QVERIFY(alert->button()->isVisible());
        alert->button()->click();
    }

    // At a font whose lines, all together, are taller than any widget may be, the last line of
    // a million still scrolls into view.
    void millionLinesScrollToTheLast() {
        QStringList lines;
        for (int i = 0; i < 1000000; ++i) {
            lines << u"line %1"_s.arg(i);
        }
        // The final break ends the last line without starting another, so the count stays at a
        // million. It also takes up the last offset, which matters when the last visible character
        // is looked up below.
        const QString message = lines.join(u'\n') + u'\n';
        auto* alert = new Alert(u"Attention"_s, message, m_window);
        QFont larger = alert->font();
        // A size in pixels keeps the line height from depending on the platform's default font. It
        // is set before present(), so the alert is laid out with it.
        larger.setPixelSize(16);
        alert->setFont(larger);
        alert->present(toolkit::OperationRunner::instance());
        QVERIFY(QTest::qWaitForWindowExposed(alert));
        toolkit::VerbatimText* text = alert->messageText();
        // Makes sure that the case is the one meant. QWIDGETSIZE_MAX is 16,777,215, so a million
        // lines need a spacing of at least 17 pixels: 17,000,000 is over it, 16,000,000 is not.
        // The product is taken in 64 bits so that a large spacing cannot overflow.
        QVERIFY(qint64(text->fontMetrics().lineSpacing()) * text->lineCount() > QWIDGETSIZE_MAX);

        auto* area = alert->findChild<QWidget*>(u"alertMessageArea"_s);
        QVERIFY(area);
        QScrollBar* bar = nullptr;
        for (QScrollBar* b : area->findChildren<QScrollBar*>()) {
            // The area may hold bars of both directions, and hidden ones; the visible vertical one
            // is wanted.
            if (b->orientation() == Qt::Vertical && b->isVisible()) {
                bar = b;
            }
        }
        QVERIFY(bar);
        bar->setValue(bar->maximum());
        // Lets events that the scrolling posted be handled before positions are read.
        QCoreApplication::processEvents();
        // Where the last character is drawn lies within the part of the area that shows text.
        const QRect last = text->characterRect(int(message.size()) - 2);
        QVERIFY(!last.isNull());
        // Brings the character's place into the area's coordinates, in which `port` is measured.
        const QRect shown(text->mapTo(area, last.topLeft()), last.size());
        QRect port = area->rect();
        // The strip under the bar shows no text. QRect's right edge is inclusive, hence the - 1.
        port.setRight(bar->geometry().left() - 1);
        QVERIFY2(port.contains(shown),
                 qPrintable(
                     u"last line at %1, area shows 0 to %2"_s.arg(shown.top()).arg(port.bottom())));
        alert->button()->click();
    }

    void shortMessageDoesNotScroll() {
        auto* alert = new Alert(u"Attention"_s, u"one\ntwo\nthree"_s, m_window);
        alert->present(toolkit::OperationRunner::instance());
        QVERIFY(QTest::qWaitForWindowExposed(alert));
        QVERIFY(!alert->messageArea()->verticalBar()->isVisible());
        // No bar alone would not prove that the text fits, so the area must also be at least as
        // high as the text asks for.
        QVERIFY(alert->messageArea()->height() >= alert->messageText()->sizeHint().height());
        alert->button()->click();
    }

    void textFieldAlertBindsBothWays() {
        auto* alert =
            new TextFieldAlert(u"Enter address"_s, u"Enter address"_s, u"ZORV ON"_s, m_window);
        QStringList written;
        // Connected after construction, so the initial text is not among the recorded edits.
        connect(alert, &TextFieldAlert::textChanged, this, [&](const QString& t) { written << t; });
        alert->present(toolkit::OperationRunner::instance());
        QVERIFY(QTest::qWaitForWindowExposed(alert));
        QLineEdit* field = alert->findChild<QLineEdit*>(u"alertTextField"_s);
        QVERIFY(field);
        QCOMPARE(field->text(), u"ZORV ON"_s);
        // For this alert the message is the field's content, so it has to follow the edits below
        // without a separate update.
        QCOMPARE(alert->message(), u"ZORV ON"_s);
        QCOMPARE(field->placeholderText(), u"Enter address"_s);
        // Focus arrives with the window's activation, which may come after the window is exposed.
        QTRY_VERIFY(field->hasFocus());

        field->clear();
        QCOMPARE(alert->message(), QString());
        QTest::keyClicks(field, u"<b>a' ; $x"_s);
        QCOMPARE(alert->message(), u"<b>a' ; $x"_s);
        // One for clear() and one for each of the 10 characters typed.
        QCOMPARE(written.size(), 11); // every edit, the clear included
        QCOMPARE(written.last(), u"<b>a' ; $x"_s);

        QSignalSpy pressed(alert, &Alert::buttonPressed);
        QTest::keyClick(field, Qt::Key_Return); // the default button
        QCOMPARE(pressed.count(), 1);
    }

    // An empty initial text has to give empty strings and a hidden message area, and Escape still
    // closes the alert.
    void textFieldAlertStartsEmpty() {
        auto* alert = new TextFieldAlert(u"Enter address"_s, u"Enter address"_s, {}, m_window);
        alert->present(toolkit::OperationRunner::instance());
        QCOMPARE(alert->text(), QString());
        QCOMPARE(alert->message(), QString());
        QVERIFY(!alert->messageArea()->isVisible());
        QTest::keyClick(alert, Qt::Key_Escape);
        QVERIFY(!alert->isVisible());
    }

    void verbatimTextKeepsEveryLine_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        // An empty text has no line at all, not one empty line, and so a height of 0.
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("one line, no break") << u"one"_s << 1;
        QTest::newRow("final break ends the line") << u"one\n"_s << 1;
        // A break ends a line and does not open a new one: the lines are "", "", "three" and "",
        // which makes 4.
        QTest::newRow("blank lines count") << u"\n\nthree\n\n"_s << 4;
        QTest::newRow("CR stays in its line") << u"a\r\nb"_s << 2;
    }
    void verbatimTextKeepsEveryLine() {
        QFETCH(QString, text);
        QFETCH(int, lines);
        toolkit::VerbatimText view;
        view.setText(text);
        QCOMPARE(view.text(), text);
        QCOMPARE(view.lineCount(), lines);
        // The height follows from the line count alone, so blank lines take as much room as full
        // ones.
        QCOMPARE(view.sizeHint().height(), lines * view.fontMetrics().lineSpacing());
    }

    void verbatimTextIsAsWideAsItsWidestLine() {
        toolkit::VerbatimText view;
        view.setText(u"short\n<b>a much longer line\tof text</b>\nmid"_s);
        const QFontMetrics fm(view.font());
        // Measured as plain text with the tab expanded, so the tags have to take up width as
        // characters. The 2 pixels allowed below leave room for rounding.
        const int widest =
            fm.size(Qt::TextExpandTabs, u"<b>a much longer line\tof text</b>"_s).width();
        QVERIFY(qAbs(view.sizeHint().width() - widest) <= 2);
    }

    void selectionCopiesTheTextAsItIs() {
        toolkit::VerbatimText view;
        view.setSelectable(true);
        const QString text = u"first line\n<i>second</i> & more\n"_s;
        view.setText(text);
        // At its full size the view shows both lines, so heights worked out from the spacing hit
        // the intended one: spacing / 2 is the middle of the first line, 1.5 times the spacing
        // that of the second.
        view.resize(view.sizeHint());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const int spacing = view.fontMetrics().lineSpacing();
        // From the start of the first line into the second.
        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(0, spacing / 2));
        // The event is built by hand to say that the left button is held during the move, which is
        // what makes it a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(view.width() - 1, spacing * 1.5),
                         view.mapToGlobal(QPointF(view.width() - 1, spacing * 1.5)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(&view, &move);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(view.width() - 1, spacing * 3 / 2));
        // The drag ends beyond the second line's last character, yet that line's break is not
        // selected. Ctrl+A below does take it, which makes that selection one character longer.
        QCOMPARE(view.selectedText(), u"first line\n<i>second</i> & more"_s);

        QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(view.selectedText(), text);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), text);

        // Switching selection off has to drop the existing selection, and a new drag must not
        // start another.
        view.setSelectable(false);
        QCOMPARE(view.selectedText(), QString());
        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(0, spacing / 2));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(view.width() - 1, spacing / 2));
        QCOMPARE(view.selectedText(), QString());
    }

    // A line wrapped at the width of "wonderful ": rows "wonderful ", "ox ", "wonderful ", "end".
    // The text stays whole, and the caret keys keep to the rows as drawn: the place where a row
    // wraps is the start of the next one, so a key that stays on a row stops short of it.
    void caretKeysOnWrappedRows_data() {
        // The rows start at offsets 0, 10, 13 and 23, and the text ends at 26.
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("caret"); // an offset into the text
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("selected");
        QTest::newRow("End") << QStringList{u"End"_s} << 9 << 0 << QString();
        QTest::newRow("Down") << QStringList{u"Down"_s} << 10 << 1 << QString();
        // End leaves the caret at column 9. Row 1, "ox ", has the offsets 10 to 12 to itself,
        // since 13 already starts row 2, so Down stops at 12.
        QTest::newRow("End, then Down to a shorter row")
            << QStringList{u"End"_s, u"Down"_s} << 12 << 1 << QString();
        QTest::newRow("Right past a row's end")
            << QStringList{u"End"_s, u"Right"_s} << 10 << 1 << QString();
        // The selection ends at 9 and leaves out the space before the wrap. Shift+Down in the next
        // row reaches 10 and includes it.
        QTest::newRow("Shift+End") << QStringList{u"Shift+End"_s} << 9 << 0 << u"wonderful"_s;
        QTest::newRow("Shift+Down") << QStringList{u"Shift+Down"_s} << 10 << 1 << u"wonderful "_s;
        // No row follows the last one, so here the caret may stand behind the final character, at
        // 26.
        QTest::newRow("Ctrl+End") << QStringList{u"Ctrl+End"_s} << 26 << 3 << QString();
    }
    void caretKeysOnWrappedRows() {
        QFETCH(QStringList, keys);
        QFETCH(int, caret);
        QFETCH(int, row);
        QFETCH(QString, selected);
        const QString text = u"wonderful ox wonderful end"_s;
        toolkit::VerbatimText view;
        view.setSelectable(true);
        view.setText(text);
        // Measured with its trailing space, plus one pixel, so that "wonderful " just fits a row
        // and "ox wonderful " does not.
        const int width = view.fontMetrics().size(Qt::TextSingleLine, u"wonderful "_s).width() + 1;
        view.setWrapWidth(width);
        QCOMPARE(view.lineCount(), 4);
        // Wrapping may change the rows but must not put breaks into the text itself.
        QCOMPARE(view.text(), text);
        QVERIFY(view.sizeHint().width() <= width);
        view.resize(view.sizeHint());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        for (const QString& key : std::as_const(keys)) {
            // The names in the table are read as shortcuts, so "Shift+End" yields the key and its
            // modifier; [0] takes the first and sole combination.
            const QKeyCombination press = QKeySequence(key)[0];
            QTest::keyClick(&view, press.key(), press.keyboardModifiers());
        }
        QCOMPARE(view.cursorOffset(), caret);
        QCOMPARE(view.cursorLine(), row);
        QCOMPARE(view.selectedText(), selected);
    }

    // The caret keys of a read-only text view, on a million lines: where the caret and the
    // selection end, that the caret's line is in view, and what Copy copies. A place is "L:C"
    // (line, column; "last" the last line, "page" the first line of the next page, "end" the line's
    // end) or "text end", past the final line break.
    void caretKeysOnAMillionLines_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("caret");
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QString>("top");    // the line at the top: "0", "page" or "last page"
        QTest::addColumn<QString>("copied"); // null: as selected
        const QString none;
        QTest::newRow("End") << QStringList{u"End"_s} << u"0:end"_s << u"0:end"_s << u"0"_s << none;
        QTest::newRow("Home") << QStringList{u"End"_s, u"Home"_s} << u"0:0"_s << u"0:0"_s << u"0"_s
                              << none;
        QTest::newRow("Ctrl+End") << QStringList{u"Ctrl+End"_s} << u"text end"_s << u"text end"_s
                                  << u"last page"_s << none;
        QTest::newRow("Ctrl+Home")
            << QStringList{u"Ctrl+End"_s, u"Ctrl+Home"_s} << u"0:0"_s << u"0:0"_s << u"0"_s << none;
        // Two steps down reach 2:0, Right makes it 2:1, and Up keeps the column: 1:1.
        QTest::newRow("arrows") << QStringList{u"Down"_s, u"Down"_s, u"Right"_s, u"Up"_s}
                                << u"1:1"_s << u"1:1"_s << u"0"_s << none;
        QTest::newRow("Left from the text end")
            << QStringList{u"Ctrl+End"_s, u"Left"_s} << u"last:10"_s << u"last:10"_s
            << u"last page"_s << none;
        QTest::newRow("PageDown") << QStringList{u"PgDown"_s} << u"page:0"_s << u"page:0"_s
                                  << u"page"_s << none;
        QTest::newRow("PageUp") << QStringList{u"PgDown"_s, u"PgUp"_s} << u"0:0"_s << u"0:0"_s
                                << u"0"_s << none;
        QTest::newRow("Shift+End") << QStringList{u"Right"_s, u"Right"_s, u"Shift+End"_s}
                                   << u"0:end"_s << u"0:2"_s << u"0"_s << u"ne 0"_s;
        QTest::newRow("Shift+Home") << QStringList{u"Down"_s, u"End"_s, u"Shift+Home"_s} << u"1:0"_s
                                    << u"1:end"_s << u"0"_s << u"line 1"_s;
        QTest::newRow("Shift+Down") << QStringList{u"Shift+Down"_s, u"Shift+Down"_s} << u"2:0"_s
                                    << u"0:0"_s << u"0"_s << u"line 0\nline 1\n"_s;
        // Two characters are selected and one is given back, so the anchor stays at 0 and "l"
        // remains.
        QTest::newRow("Shift+Right, Shift+Left")
            << QStringList{u"Shift+Right"_s, u"Shift+Right"_s, u"Shift+Left"_s} << u"0:1"_s
            << u"0:0"_s << u"0"_s << u"l"_s;
        // Characters 1 and 2 are selected with the caret at 3. Left does not step back to 2 but
        // goes to the start of the selection, 1, and clears it.
        QTest::newRow("Left ends a selection at its start")
            << QStringList{u"Right"_s, u"Shift+Right"_s, u"Shift+Right"_s, u"Left"_s} << u"0:1"_s
            << u"0:1"_s << u"0"_s << none;
        QTest::newRow("Shift+PageDown")
            << QStringList{u"Shift+PgDown"_s} << u"page:0"_s << u"0:0"_s << u"page"_s << none;
        QTest::newRow("Shift+Ctrl+End") << QStringList{u"Ctrl+Shift+End"_s} << u"text end"_s
                                        << u"0:0"_s << u"last page"_s << none;
        QTest::newRow("Shift+Ctrl+Home") << QStringList{u"Ctrl+End"_s, u"Ctrl+Shift+Home"_s}
                                         << u"0:0"_s << u"text end"_s << u"0"_s << none;
        QTest::newRow("Shift+Up from the text end")
            << QStringList{u"Ctrl+End"_s, u"Shift+Up"_s} << u"last-1:11"_s << u"text end"_s
            << u"last page"_s << u"\nline 999999\n"_s;
    }
    void caretKeysOnAMillionLines() {
        QFETCH(QStringList, keys);
        QFETCH(QString, caret);
        QFETCH(QString, anchor);
        QFETCH(QString, top);
        QFETCH(QString, copied);
        const QString& text = millionLines();
        QWidget window;
        auto* view = new toolkit::VerbatimView(&window);
        view->text()->setSelectable(true);
        view->setText(text);
        view->setGeometry(0, 0, 300, 200);
        window.resize(300, 200);
        window.show();
        // hasFocus() is true only in the active window, so activation is requested and awaited
        // before the focus is set and checked.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        toolkit::VerbatimText* shown = view->text();
        shown->setFocus();
        QVERIFY(shown->hasFocus());
        QScrollBar* bar = view->verticalBar();
        // The number of lines in a page depends on the font, so it is read from the bar and the
        // table says "page" instead of a number.
        const int page = bar->pageStep();
        const int last = shown->lineCount() - 1;
        QCOMPARE(last, 999999);

        for (const QString& key : std::as_const(keys)) {
            const QKeyCombination press = QKeySequence(key)[0];
            // A misspelt key name in the table fails here instead of being sent as a key that does
            // nothing.
            QVERIFY2(press.key() != Qt::Key_unknown, qPrintable(key));
            QTest::keyClick(shown, press.key(), press.keyboardModifiers());
        }

        const auto place = [&](const QString& where) {
            if (where == u"text end"_s) {
                return int(text.size());
            }
            const QString l = where.section(u':', 0, 0);
            const QString c = where.section(u':', 1);
            const int line = l == u"last"_s     ? last
                             : l == u"last-1"_s ? last - 1
                             : l == u"page"_s   ? page
                                                : l.toInt();
            // Each line is the only place its text stands, with its break.
            const int start = int(text.indexOf(u"line %1\n"_s.arg(line)));
            const int length = int(u"line %1"_s.arg(line).size());
            return start + (c == u"end"_s ? length : c.toInt());
        };
        const int wantCaret = place(caret);
        const int wantAnchor = place(anchor);
        const std::pair<int, int> selection{std::min(wantCaret, wantAnchor),
                                            std::max(wantCaret, wantAnchor)};
        QCOMPARE(shown->cursorOffset(), wantCaret);
        QCOMPARE(shown->selectionOffsets(), selection);
        // With a page of 10 lines the last page starts at 999999 + 1 - 10 = 999990.
        const int topLine = top == u"0"_s ? 0 : top == u"page"_s ? page : last + 1 - page;
        QCOMPARE(bar->value(), topLine);
        // The bar and the text keep a position each, and the two have to agree.
        QCOMPARE(shown->topLine(), topLine);
        // The caret's line is among those shown.
        const int caretLine = int(text.left(wantCaret).count(u'\n')) - (wantCaret == text.size());
        // At the text end a million breaks lie before the caret, one more than the last line's
        // number, so one was taken off above to give 999999.
        QVERIFY2(
            caretLine >= topLine && caretLine < topLine + page,
            qPrintable(u"caret on line %1, lines %2 to %3 shown"_s.arg(caretLine).arg(topLine).arg(
                topLine + page - 1)));

        // A marker: with nothing selected, Copy has to leave the clipboard as it was.
        QGuiApplication::clipboard()->setText(u"before"_s);
        QTest::keyClick(shown, Qt::Key_C, Qt::ControlModifier);
        const QString expected =
            selection.first == selection.second
                ? u"before"_s
                : text.mid(selection.first, selection.second - selection.first);
        QVERIFY(QGuiApplication::clipboard()->text() == expected); // not QCOMPARE: 12 MB
        // The literal from the table checks the result independently of the offsets worked out by
        // place(). Null means that the row gives none, which differs from expecting an empty text.
        if (!copied.isNull()) {
            QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        }
    }

    // The context menu opens without holding its caller in an event loop of its own, and
    // offers Copy whenever Copy would copy something.
    void contextMenuOffersCopyOfTheSelection_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<QString>("copied"); // null: Copy is disabled
        QTest::newRow("nothing selected") << u"one\ntwo"_s << false << QString();
        QTest::newRow("all of a line") << u"one"_s << true << u"one"_s;
        QTest::newRow("all of lines") << u"one\ntwo\n"_s << true << u"one\ntwo\n"_s;
        // A lone line break shows no characters when selected but is still a selection, so Copy
        // has to be enabled. Deciding by what is visible would fail here.
        QTest::newRow("all of one line break") << u"\n"_s << true << u"\n"_s;
        QTest::newRow("all of line breaks") << u"\n\n"_s << true << u"\n\n"_s;
    }
    void contextMenuOffersCopyOfTheSelection() {
        QFETCH(QString, text);
        QFETCH(bool, selectAll);
        QFETCH(QString, copied);
        QGuiApplication::clipboard()->setText(u"before"_s);
        toolkit::VerbatimText view;
        view.setSelectable(true);
        view.setText(text);
        view.resize(200, 100);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        if (selectAll) {
            QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
        }

        // Whenever the menu shows, inside the event or after it: what it offers, then Copy.
        bool handled = false;
        // Stays false unless the timer below runs while the context menu event is still being
        // handled.
        bool shownInsideTheEvent = false;
        QStringList offered;
        // A timer of 0 fires as soon as some event loop runs. If the menu opened its own loop,
        // that would be during sendEvent(), with `handled` still false; otherwise it is in the
        // wait that follows. It fires once: if no menu is open by then, `offered` stays empty and
        // the wait fails.
        QTimer::singleShot(0, &view, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) {
                return;
            }
            shownInsideTheEvent = !handled;
            for (QAction* action : menu->actions()) {
                // The state goes into the text, so one list comparison covers the entries, their
                // order and whether each can be chosen.
                offered << action->text() + (action->isEnabled() ? u""_s : u" (disabled)"_s);
                if (action->text() == u"Copy"_s && action->isEnabled()) {
                    action->trigger();
                }
            }
            // Closing would also end an event loop that the menu had opened, so the test gets to
            // report it instead of hanging.
            menu->close();
        });
        const QPoint at(10, 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.mapToGlobal(at));
        QApplication::sendEvent(&view, &event);
        handled = true;
        QTRY_VERIFY(!offered.isEmpty());
        const QString copy = copied.isNull() ? u"Copy (disabled)"_s : u"Copy"_s;
        QCOMPARE(offered, (QStringList{copy, u"Select All"_s}));
        // A disabled Copy was not triggered, so the marker set at the start has to be there still.
        QCOMPARE(QGuiApplication::clipboard()->text(), copied.isNull() ? u"before"_s : copied);
        QVERIFY2(!shownInsideTheEvent, "the menu held the event in a nested event loop");
        // Waits until the popup is gone before the view, a local object, is destroyed.
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }

private:
    // Made by init() and deleted by cleanup(), so a test may use it as parent but must not delete
    // it.
    QWidget* m_window = nullptr;
};

// Provides main() with the QApplication that widgets need. The include below brings in the moc
// code for the class defined in this .cpp file.
QTEST_MAIN(TestAlerts)
#include "tst_alerts.moc"
