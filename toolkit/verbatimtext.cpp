#include "toolkit/verbatimtext.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace toolkit {

namespace {

constexpr int kTextFlags = Qt::TextSingleLine | Qt::TextExpandTabs | Qt::TextDontClip;
// Lines measured exactly for the width: the longest by characters. Measuring all of a million
// lines would hold the window for seconds; the widest line is nearly always among these.
constexpr std::size_t kMeasuredLines = 256;
// Wrapping measures every line: past this much text it would hold the window, and a text so
// long is output rather than a sentence, so its lines stay whole.
constexpr qsizetype kMaxWrappedText = 64 * 1024;

} // namespace

VerbatimText::VerbatimText(QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    measure();
}

void VerbatimText::setText(const QString& text) {
    m_text = text;
    m_anchor = m_cursor = 0;
    m_goalX = -1;
    m_topLine = 0;
    layOut();
}

void VerbatimText::setWrapWidth(int width) {
    width = std::max(0, width);
    if (width != m_wrapWidth) {
        m_wrapWidth = width;
        layOut();
    }
}

// The rows drawn: one at each line break, more where a line wraps.
void VerbatimText::layOut() {
    m_lines.clear();
    const bool wrap = m_wrapWidth > 0 && m_text.size() <= kMaxWrappedText;
    for (qsizetype from = 0; !m_text.isEmpty();) {
        const qsizetype to = m_text.indexOf(QLatin1Char('\n'), from);
        if (to < 0) {
            // A final line break ends the last line; it does not start an empty one.
            if (from < m_text.size()) {
                addLine(from, m_text.size(), wrap);
            }
            break;
        }
        addLine(from, to, wrap);
        from = to + 1;
    }
    m_goalX = -1;
    m_topLine = std::clamp(m_topLine, 0, std::max(0, lineCount() - 1));
    measure();
}

// A line as one row, or wrapped into the rows that fit.
void VerbatimText::addLine(qsizetype from, qsizetype to, bool wrap) {
    if (!wrap || fits(QStringView(m_text).mid(from, to - from))) {
        m_lines.push_back({from, to - from});
        return;
    }
    const QString line = m_text.mid(from, to - from);
    const QStringView view(line);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, line);
    std::vector<qsizetype> breaks;
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < line.size();
         at = finder.toNextBoundary()) {
        breaks.push_back(at);
    }
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, line);
    qsizetype start = 0;
    for (;;) {
        // No more characters than the width has pixels: only what is measured costs time, and
        // a row of characters narrower than a pixel just ends early.
        const qsizetype most = std::min(line.size() - start, qsizetype(m_wrapWidth));
        if (most == line.size() - start && fits(view.mid(start))) {
            break;
        }
        const qsizetype end = rowEnd(view, start, most, breaks, characters);
        m_lines.push_back({from + start, end - start, true});
        start = end;
    }
    m_lines.push_back({from + start, line.size() - start});
}

// Within the wrap width as measure() counts it; a space that ends the row counts too, so
// every character of a row is drawn inside it.
bool VerbatimText::fits(QStringView row) const {
    return int(std::ceil(advance(row))) + 1 <= m_wrapWidth;
}

// Where the row from `start` ends, within `most` characters: at the last break that fits, else
// after the last character that fits, and after one character at least.
qsizetype VerbatimText::rowEnd(QStringView line, qsizetype start, qsizetype most,
                               const std::vector<qsizetype>& breaks,
                               QTextBoundaryFinder& characters) const {
    const auto first = std::upper_bound(breaks.begin(), breaks.end(), start);
    auto lo = first;
    auto hi = std::upper_bound(first, breaks.end(), start + most);
    while (lo < hi) {
        const auto mid = lo + (hi - lo) / 2;
        if (fits(line.mid(start, *mid - start))) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo != first) {
        return *(lo - 1);
    }
    // A word wider than the row: as much of it as fits, never half a character.
    qsizetype n = 1;
    for (qsizetype top = most; n < top;) {
        const qsizetype mid = (n + top + 1) / 2;
        if (fits(line.mid(start, mid))) {
            n = mid;
        } else {
            top = mid - 1;
        }
    }
    characters.setPosition(start + n);
    if (!characters.isAtBoundary()) {
        characters.toPreviousBoundary();
    }
    if (characters.position() <= start) {
        characters.setPosition(start);
        characters.toNextBoundary();
    }
    return characters.position();
}

// The last place the caret takes on a row: where a wrapped row ends, the next one begins.
int VerbatimText::lastColumn(int index) const {
    const Line& l = m_lines[std::size_t(index)];
    return int(l.length) - (l.wrapped ? 1 : 0);
}

QStringView VerbatimText::line(int index) const {
    const Line& l = m_lines[std::size_t(index)];
    return QStringView(m_text).mid(l.start, l.length);
}

// Width of the text in whole pixels, laid out from the start of a line. Callers pass prefixes of a
// line because a tab's width depends on what precedes it.
qreal VerbatimText::advance(QStringView text) const {
    return fontMetrics().size(kTextFlags, text.toString()).width();
}

// Works out the preferred size. Sorting indices leaves m_lines in text order, which the search in
// positionOf depends on, and the partial sort orders just the candidates that get measured.
void VerbatimText::measure() {
    std::vector<int> order(m_lines.size());
    std::iota(order.begin(), order.end(), 0);
    const std::size_t n = std::min(kMeasuredLines, order.size());
    std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(n), order.end(),
                      [this](int a, int b) {
                          return m_lines[std::size_t(a)].length > m_lines[std::size_t(b)].length;
                      });
    qreal widest = 0;
    for (std::size_t i = 0; i < n; ++i) {
        widest = std::max(widest, advance(line(order[i])));
    }
    // The product needs 64 bits and then a cap: a million lines at 17 pixels make 17,000,000,
    // above the largest size Qt allows a widget.
    const qint64 height = qint64(fontMetrics().lineSpacing()) * qint64(m_lines.size());
    m_size = QSize(int(std::ceil(widest)) + 1, int(std::min<qint64>(height, QWIDGETSIZE_MAX)));
    updateGeometry();
    update();
}

void VerbatimText::setTopLine(int line) {
    // The inner max keeps the clamp's upper bound from falling below zero when there are no lines.
    // No signal comes from here; keepCursorInView and moveByKey emit topLineChanged themselves.
    line = std::clamp(line, 0, std::max(0, lineCount() - 1));
    if (line != m_topLine) {
        m_topLine = line;
        update();
    }
}

QSize VerbatimText::sizeHint() const {
    return m_size;
}

void VerbatimText::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        layOut();
    }
    QWidget::changeEvent(event);
}

void VerbatimText::paintEvent(QPaintEvent* event) {
    if (m_lines.empty()) {
        return;
    }
    QPainter p(this);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = visibleRegion().boundingRect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
    const int spacing = fontMetrics().lineSpacing();
    const int first = std::max(0, m_topLine + event->rect().top() / spacing);
    const int last = std::min(lineCount() - 1, m_topLine + event->rect().bottom() / spacing);
    const auto [start, end] = selectionOffsets();
    const Position from = positionOf(start);
    const Position to = positionOf(end);
    for (int i = first; i <= last; ++i) {
        const QRectF row(0, qreal(i - m_topLine) * spacing, width(), spacing);
        if (hasSelection() && i >= from.line && i <= to.line) {
            const QStringView text = line(i);
            const qreal x0 = i == from.line ? advance(text.left(from.column)) : 0;
            // A selected line break shows as a little room past the end of its line; a
            // wrapped row has none.
            const bool breakSelected =
                !m_lines[std::size_t(i)].wrapped && end > offsetOf({i, int(text.size())});
            const qreal x1 = breakSelected ? advance(text) + 4
                             : i < to.line ? advance(text)
                                           : advance(text.left(to.column));
            p.fillRect(QRectF(x0, row.top(), x1 - x0, spacing), palette().highlight());
        }
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(row, kTextFlags | Qt::AlignLeft | Qt::AlignVCenter, line(i).toString());
    }
    // Selected text in the highlighted-text colour, over its background.
    if (hasSelection()) {
        p.setPen(palette().color(QPalette::HighlightedText));
        for (int i = std::max(first, from.line); i <= std::min(last, to.line); ++i) {
            const QStringView text = line(i);
            const int c0 = i == from.line ? from.column : 0;
            const int c1 = i == to.line ? to.column : int(text.size());
            const qreal x0 = advance(text.left(c0));
            p.drawText(QRectF(x0, qreal(i - m_topLine) * spacing, width(), spacing),
                       kTextFlags | Qt::AlignLeft | Qt::AlignVCenter,
                       text.mid(c0, c1 - c0).toString());
        }
    }
    // The caret, where the keyboard moves from; clear of the focus frame at the left edge.
    if (m_selectable && hasFocus()) {
        const int at = cursorLine();
        if (at >= first && at <= last) {
            const QRect caret = cursorRect();
            p.fillRect(QRect(std::max(caret.left(), 1), caret.top(), 1, caret.height()),
                       palette().color(QPalette::WindowText));
        }
    }
}

int VerbatimText::offsetOf(Position position) const {
    if (m_lines.empty()) {
        return 0;
    }
    return int(m_lines[std::size_t(position.line)].start) + position.column;
}

VerbatimText::Position VerbatimText::positionOf(int offset) const {
    if (m_lines.empty()) {
        return {};
    }
    // The last line that starts at or before the offset.
    const auto after = std::upper_bound(m_lines.begin(), m_lines.end(), qsizetype(offset),
                                        [](qsizetype o, const Line& l) { return o < l.start; });
    const int index = std::max(0, int(after - m_lines.begin()) - 1);
    const Line& l = m_lines[std::size_t(index)];
    return {index, int(std::clamp<qsizetype>(offset - l.start, 0, l.length))};
}

std::pair<int, int> VerbatimText::selectionOffsets() const {
    // The caret may lie before the anchor after a backward selection; callers get the two in
    // order, with the end exclusive.
    return {std::min(m_anchor, m_cursor), std::max(m_anchor, m_cursor)};
}

void VerbatimText::selectOffsets(int start, int end) {
    if (!m_selectable || m_lines.empty()) {
        return;
    }
    // This sets the selection without scrolling to it, and emits selectionChanged even if the
    // offsets are the same as before.
    select(start, end);
    Q_EMIT selectionChanged();
}

// Sets both ends, clamped to the text, before telling anyone, so that listeners read the new
// state. It does not emit selectionChanged: a drag calls this for each movement and the signal
// waits for the release.
void VerbatimText::select(int anchor, int cursor) {
    const std::pair<int, int> before = selectionOffsets();
    const int from = m_cursor;
    m_anchor = std::clamp(anchor, 0, int(m_text.size()));
    m_cursor = std::clamp(cursor, 0, int(m_text.size()));
    update();
    // A screen reader follows the caret and the selection by these.
    if (m_cursor != from) {
        QAccessibleTextCursorEvent moved(this, m_cursor);
        QAccessible::updateAccessibility(&moved);
    }
    if (selectionMoved(before)) {
        const auto [start, end] = selectionOffsets();
        QAccessibleTextSelectionEvent selected(this, start, end);
        QAccessible::updateAccessibility(&selected);
    }
    if (m_cursor != from) {
        Q_EMIT cursorMoved();
    }
}

int VerbatimText::cursorLine() const {
    return positionOf(m_cursor).line;
}

// The rectangle is relative to the top line, so its y is negative when the caret is above the
// view.
QRect VerbatimText::cursorRect() const {
    const Position at = positionOf(m_cursor);
    const qreal x = m_lines.empty() ? 0 : advance(line(at.line).left(at.column));
    const int spacing = fontMetrics().lineSpacing();
    return QRectF(x, qreal(at.line - m_topLine) * spacing, 1, spacing).toAlignedRect();
}

int VerbatimText::visibleLines() const {
    // Whole lines that fit: 105 pixels at a spacing of 20 give 5. At least one is reported, so
    // that a page key still moves in a very low widget.
    return std::max(1, height() / std::max(1, fontMetrics().lineSpacing()));
}

// The caret to `offset`; the selection's anchor stays where it was when extending.
void VerbatimText::moveCursor(int offset, bool extend) {
    // Taken before select overwrites the offsets; afterwards there would be nothing to compare
    // with.
    const std::pair<int, int> before = selectionOffsets();
    select(extend ? m_anchor : offset, offset);
    keepCursorInView();
    if (selectionMoved(before)) {
        Q_EMIT selectionChanged();
    }
}

// A caret that moves with nothing selected moves no selection.
bool VerbatimText::selectionMoved(std::pair<int, int> before) const {
    return selectionOffsets() != before && (hasSelection() || before.first != before.second);
}

void VerbatimText::keepCursorInView() {
    const int line = cursorLine();
    const int shown = visibleLines();
    int top = m_topLine;
    if (line < top) {
        top = line;
    } else if (line >= top + shown) {
        top = line - shown + 1;
    }
    if (top != m_topLine) {
        setTopLine(top);
        Q_EMIT topLineChanged(m_topLine);
    }
}

// The caret keys of a read-only text view, Shift extending the selection.
bool VerbatimText::moveByKey(const QKeyEvent* event) {
    using Key = QKeySequence::StandardKey;
    enum class Step { Char, Row, Page, RowEdge, TextEdge };
    struct Binding {
        Key move;
        Key select;
        Step step;
        int direction;
    };
    static constexpr Binding kBindings[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Step::Char, 1},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Step::Char, -1},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Step::Row, 1},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Step::Row, -1},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, Step::Page, 1},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, Step::Page, -1},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, Step::RowEdge, 1},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Step::RowEdge, -1},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Step::TextEdge, 1},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Step::TextEdge,
         -1},
    };
    const Binding* found = nullptr;
    bool extend = false;
    for (const Binding& b : kBindings) {
        if (event->matches(b.move) || event->matches(b.select)) {
            found = &b;
            extend = event->matches(b.select);
            break;
        }
    }
    if (!found || m_lines.empty()) {
        return found != nullptr;
    }
    const int dir = found->direction;
    const Position at = positionOf(m_cursor);
    const int last = lineCount() - 1;
    const bool vertical = found->step == Step::Row || found->step == Step::Page;
    if (!vertical) {
        m_goalX = -1;
    } else if (m_goalX < 0) {
        m_goalX = advance(line(at.line).left(at.column));
    }
    int to = m_cursor;
    switch (found->step) {
    case Step::Char:
        if (!extend && hasSelection()) {
            // An arrow first collapses the selection to the side it points to.
            const auto [start, end] = selectionOffsets();
            to = dir > 0 ? end : start;
        } else if (dir < 0) {
            // The end of the text past a final line break draws where the last line ends.
            to = std::max(0, std::min(m_cursor, offsetOf(at)) - 1);
        } else {
            to = std::min(int(m_text.size()), m_cursor + 1);
        }
        break;
    case Step::Row:
    case Step::Page: {
        const int lines = found->step == Step::Page ? visibleLines() : 1;
        const int target = std::clamp(at.line + dir * lines, 0, last);
        if (found->step == Step::Page) {
            // The page turns with the caret, which keeps its place in the view.
            setTopLine(std::clamp(m_topLine + dir * lines, 0, std::max(0, lineCount() - lines)));
            Q_EMIT topLineChanged(m_topLine);
        }
        if (target == at.line && found->step == Step::Page) {
            // The last page turned: on to the end of the text, or back to its start.
            to = dir > 0 ? offsetOf({last, int(line(last).size())}) : 0;
        } else if (target != at.line) {
            to = offsetOf({target, std::min(columnAt(target, m_goalX), lastColumn(target))});
        }
        break;
    }
    case Step::RowEdge:
        to = offsetOf({at.line, dir > 0 ? lastColumn(at.line) : 0});
        break;
    case Step::TextEdge:
        to = dir > 0 ? int(m_text.size()) : 0;
        break;
    }
    moveCursor(to, extend);
    return true;
}

int VerbatimText::cursorOffset() const {
    return m_cursor;
}

QRect VerbatimText::characterRect(int offset) const {
    if (m_lines.empty() || offset < 0 || offset >= m_text.size()) {
        return {};
    }
    const Position at = positionOf(offset);
    const QStringView text = line(at.line);
    const qreal x0 = advance(text.left(at.column));
    // A line break has no glyph, so it gets a width of one pixel. Other characters get the
    // difference between two prefix widths.
    const qreal x1 = at.column < text.size() ? advance(text.left(at.column + 1)) : x0 + 1;
    const int spacing = fontMetrics().lineSpacing();
    return QRectF(x0, qreal(at.line - m_topLine) * spacing, x1 - x0, spacing).toAlignedRect();
}

int VerbatimText::offsetAt(QPoint point) const {
    return offsetOf(hit(point));
}

VerbatimText::Position VerbatimText::hit(QPointF point) const {
    if (m_lines.empty()) {
        return {};
    }
    // Points outside the text go to the nearest line, so a drag that leaves the widget still
    // selects. A drag far enough above the top reaches lines scrolled out of view.
    const int index =
        std::clamp(m_topLine + int(point.y() / fontMetrics().lineSpacing()), 0, lineCount() - 1);
    return {index, columnAt(index, point.x())};
}

// The first column whose left edge lies past x's middle of a character.
int VerbatimText::columnAt(int index, qreal x) const {
    const QStringView text = line(index);
    int lo = 0;
    int hi = int(text.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const qreal middle = (advance(text.left(mid)) + advance(text.left(mid + 1))) / 2;
        if (middle < x) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

void VerbatimText::setSelectable(bool selectable) {
    m_selectable = selectable;
    setFocusPolicy(selectable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
    if (!selectable) {
        // Offsets of zero clear the selection, so nothing stays highlighted in text that can no
        // longer be selected. selectionChanged is not emitted.
        select(0, 0);
    }
}

QString VerbatimText::selectedText() const {
    const auto [start, end] = selectionOffsets();
    return m_text.mid(start, end - start);
}

void VerbatimText::selectAll() {
    selectOffsets(0, int(m_text.size()));
}

void VerbatimText::copy(bool toSelectionClipboard) const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QClipboard::Mode mode =
        toSelectionClipboard ? QClipboard::Selection : QClipboard::Clipboard;
    // Without a selection the clipboard keeps what it held. The separate selection clipboard
    // exists on some platforms only, hence the check.
    if (hasSelection() && (!toSelectionClipboard || clipboard->supportsSelection())) {
        clipboard->setText(selectedText(), mode);
    }
}

void VerbatimText::mousePressEvent(QMouseEvent* event) {
    if (!m_selectable || event->button() != Qt::LeftButton) {
        // Ignoring the event lets the parent widget handle the press.
        event->ignore();
        return;
    }
    const int at = offsetOf(hit(event->position()));
    // A click gives the caret a new x, so the goal of earlier vertical moves no longer applies.
    m_goalX = -1;
    select(at, at);
    m_selecting = true;
}

void VerbatimText::mouseMoveEvent(QMouseEvent* event) {
    if (!m_selecting) {
        event->ignore();
        return;
    }
    // The anchor stays where the button went down, and the caret follows the pointer in either
    // direction.
    select(m_anchor, offsetOf(hit(event->position())));
}

void VerbatimText::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_selecting) {
        event->ignore();
        return;
    }
    m_selecting = false;
    // A plain click leaves the selection empty, so copy does nothing then, though selectionChanged
    // is still emitted to report that an earlier selection is gone.
    copy(true);
    Q_EMIT selectionChanged();
}

void VerbatimText::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!m_selectable || m_lines.empty()) {
        event->ignore();
        return;
    }
    // The word under the pointer, whole where it wraps.
    int a = offsetOf(hit(event->position()));
    int b = a;
    while (a > 0 && m_text[a - 1].isLetterOrNumber()) {
        --a;
    }
    while (b < m_text.size() && m_text[b].isLetterOrNumber()) {
        ++b;
    }
    select(a, b);
    Q_EMIT selectionChanged();
}

void VerbatimText::keyPressEvent(QKeyEvent* event) {
    if (m_selectable && event == QKeySequence::SelectAll) {
        selectAll();
    } else if (m_selectable && event == QKeySequence::Copy) {
        // Copy counts as handled even with nothing selected. Keys that no branch here takes go to
        // QWidget, which leaves them to the parent.
        copy(false);
    } else if (!m_selectable || !moveByKey(event)) {
        QWidget::keyPressEvent(event);
    }
}

// The focus frame shows where the keyboard is.
void VerbatimText::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void VerbatimText::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void VerbatimText::contextMenuEvent(QContextMenuEvent* event) {
    if (!m_selectable) {
        event->ignore();
        return;
    }
    // Shown and left to run: a menu's own event loop would let the alert around it close, and
    // the text go, under the call.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copyAction = menu->addAction(tr("Copy"), this, [this] { copy(false); });
    copyAction->setEnabled(hasSelection());
    menu->addAction(tr("Select All"), this, &VerbatimText::selectAll);
    menu->popup(event->globalPos());
}

} // namespace toolkit
