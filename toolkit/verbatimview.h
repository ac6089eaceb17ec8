#pragma once

#include <QWidget>

class QScrollBar;

namespace toolkit {

class VerbatimText;

// VerbatimText with scroll bars, for output that may be larger than the room it is given: the
// vertical bar steps through lines, so even a million lines stay reachable and cheap to draw.
// Its size hint is the text's own, so short output takes only the room it needs. The arrow and
// page keys that the text leaves scroll it, as in any scroll area.
class VerbatimView : public QWidget {
    Q_OBJECT

public:
    explicit VerbatimView(QWidget* parent = nullptr);

    VerbatimText* text() const { return m_text; }
    void setText(const QString& text);
    QScrollBar* verticalBar() const { return m_vertical; }
    QScrollBar* horizontalBar() const { return m_horizontal; }
    // Where the text shows: the view less the bars that are shown.
    QWidget* viewport() const { return m_clip; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The size to take within `bound`: the whole text where it fits, plus room for each bar
    // that is needed where it does not.
    QSize sizeWithin(QSize bound) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Bars {
        bool vertical = false;
        bool horizontal = false;
    };
    Bars barsFor(QSize area) const;
    void relayout();

    QWidget* m_clip;
    VerbatimText* m_text;
    QScrollBar* m_vertical;
    QScrollBar* m_horizontal;
};

} // namespace toolkit
