#pragma once

#include <QWidget>

namespace toolkit {
class Displaced;
class VerbatimView;
} // namespace toolkit

namespace controlpanel {

// The program's last output (`name`) in a framed, selectable, read-only block, drawn 50 to the
// left of its place. Made anew each time the panel presents it.
// objectNames: "detailView" (the slot), "detailFace" (what is drawn), "detailText".
class DetailView : public QWidget {
    Q_OBJECT

public:
    explicit DetailView(QWidget* canvas = nullptr, QWidget* parent = nullptr);

    QString text() const;
    QWidget* face() const { return m_face; }
    toolkit::VerbatimView* textView() const { return m_text; }

    static constexpr int kOffsetX = -50;

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitFace();

    QWidget* m_face;
    toolkit::VerbatimView* m_text;
    QWidget* m_canvas;
    toolkit::Displaced* m_displaced = nullptr;
};

} // namespace controlpanel
