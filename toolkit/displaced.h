#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace toolkit {

// Draws `face` displaced by `offset` from where the layout puts `slot`: the layout keeps the
// slot, only the drawing moves. The face is a child of `canvas` (an ancestor of the slot) so
// that it may be drawn outside the slot's own parent; it follows the slot's geometry and
// visibility and stays on top. The face dies with the slot.
class Displaced : public QObject {
    Q_OBJECT

public:
    // Slot: the face takes the slot's size. FaceHint: the face keeps its size hint (at most the
    // slot's) and sits centred where the slot is.
    enum class Fit { Slot, FaceHint };

    Displaced(QWidget* slot, QWidget* face, QPoint offset, QWidget* canvas, Fit fit = Fit::Slot);
    ~Displaced() override;

    QWidget* face() const { return m_face; }
    QPoint offset() const { return m_offset; }
    void reposition();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_slot;
    QPointer<QWidget> m_face;
    QPoint m_offset;
    QPointer<QWidget> m_canvas;
    Fit m_fit;
};

} // namespace toolkit
