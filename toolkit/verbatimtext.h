#pragma once

#include <QWidget>

#include <utility>
#include <vector>

class QTextBoundaryFinder;

namespace toolkit {

// Command output as it is: plain text, every line, no markup, no translation, no wrapping
// unless asked for. Only the lines in view are laid out and drawn, so a million lines cost no
// more to show than a screenful. Wrapping breaks a line into rows only where it is drawn: the
// text, its offsets, what is copied and what a screen reader reads stay the same. Optionally
// selectable: by mouse, and by keyboard as a read-only text view is, with a caret while it has
// focus (arrows, Home/End, Ctrl+Home/End, PageUp/PageDown, Shift with any to select, Ctrl+A,
// Ctrl+C); selectable text is in the Tab chain, so the keyboard reaches it.
class VerbatimText : public QWidget {
    Q_OBJECT

public:
    explicit VerbatimText(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    // The rows drawn: a line each, or more for a line that wraps.
    int lineCount() const { return int(m_lines.size()); }

    // Lines wider than `width` break into rows no wider, after a space or hyphen where the line
    // has one that fits, else between characters; 0 (the default) keeps every line whole, as
    // does a text too long to be a sentence (64 KiB).
    int wrapWidth() const { return m_wrapWidth; }
    void setWrapWidth(int width);

    bool isSelectable() const { return m_selectable; }
    void setSelectable(bool selectable);
    QString selectedText() const;
    void selectAll();

    // The same in offsets into text(), for a screen reader: the selection (start <= end, equal
    // when there is none), where a character is drawn and which one lies under a point.
    std::pair<int, int> selectionOffsets() const;
    void selectOffsets(int start, int end);
    int cursorOffset() const;
    // The caret's line and its place in this widget.
    int cursorLine() const;
    QRect cursorRect() const;
    QRect characterRect(int offset) const;
    int offsetAt(QPoint point) const;

    // The line drawn at the top: a scroll view moves through any number of lines this way,
    // where a widget as tall as the text would pass the window system's size limit.
    int topLine() const { return m_topLine; }
    void setTopLine(int line);
    int lineHeight() const { return fontMetrics().lineSpacing(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void selectionChanged();
    void cursorMoved();
    // The text scrolled itself to keep the caret in view.
    void topLineChanged(int line);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Position {
        int line = 0;
        int column = 0;
        auto operator<=>(const Position&) const = default;
    };
    struct Line {
        qsizetype start;
        qsizetype length;
        // The line goes on in the next row: no line break lies between them.
        bool wrapped = false;
    };

    QStringView line(int index) const;
    int offsetOf(Position position) const;
    Position positionOf(int offset) const;
    qreal advance(QStringView text) const;
    Position hit(QPointF point) const;
    int columnAt(int index, qreal x) const;
    void layOut();
    void addLine(qsizetype from, qsizetype to, bool wrap);
    bool fits(QStringView row) const;
    qsizetype rowEnd(QStringView line, qsizetype start, qsizetype most,
                     const std::vector<qsizetype>& breaks, QTextBoundaryFinder& characters) const;
    int lastColumn(int index) const;
    void measure();
    void copy(bool toSelectionClipboard) const;
    bool hasSelection() const { return m_anchor != m_cursor; }
    void select(int anchor, int cursor);
    int visibleLines() const;
    bool moveByKey(const QKeyEvent* event);
    void moveCursor(int offset, bool extend);
    bool selectionMoved(std::pair<int, int> before) const;
    void keepCursorInView();

    QString m_text;
    std::vector<Line> m_lines;
    QSize m_size;
    int m_topLine = 0;
    int m_wrapWidth = 0;
    bool m_selectable = false;
    bool m_selecting = false;
    // The selection as offsets into the text: a position on a line cannot stand for the final
    // line break, which Select All takes in.
    int m_anchor = 0;
    int m_cursor = 0;
    // Where up and down aim across short lines: the place the caret had before the first.
    qreal m_goalX = -1;
};

} // namespace toolkit
