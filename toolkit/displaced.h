#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QMouseEvent;

namespace toolkit {

// Draws `face` displaced by `offset` from where the layout puts `slot`: the layout keeps the
// slot, only the drawing moves. The face is a child of `canvas` (an ancestor of the slot) so
// that it may be drawn outside the slot's own parent; it follows the slot's geometry and
// visibility and stays on top. The face dies with the slot.
class Displaced : public QObject {
    Q_OBJECT

public:
    // Slot: the face takes the slot's size. FaceHint: the face keeps its size hint (at most the
    // slot's) and sits centred where the slot is. AtLeastSlot: the slot's size, or the hint's
    // where that is larger, centred on the slot (a label not clipped to a small frame).
    enum class Fit { Slot, FaceHint, AtLeastSlot };
    // Face: the face takes the pointer like any widget on top. Uncovered: whatever lies under
    // the face takes a press first (a button drawn over stays pressable); the face takes the
    // presses that nothing under it took. Such a face stays above the other faces.
    enum class Pointer { Face, Uncovered };

    Displaced(QWidget* slot, QWidget* face, QPoint offset, QWidget* canvas, Fit fit = Fit::Slot,
              Pointer pointer = Pointer::Face);
    ~Displaced() override;

    QWidget* face() const { return m_face; }
    QPoint offset() const { return m_offset; }
    void reposition();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool forwardToFace(QMouseEvent* event);

    QPointer<QWidget> m_slot;
    QPointer<QWidget> m_face;
    QPoint m_offset;
    QPointer<QWidget> m_canvas;
    Fit m_fit;
    Pointer m_pointer;
    bool m_pressed = false;
};

// Raises `widget` among its siblings, but under the faces that stay on top (Pointer::Uncovered).
void raiseUnderOverlays(QWidget* widget);

} // namespace toolkit
