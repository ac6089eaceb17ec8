#pragma once

#include <QTimer>
#include <QWidget>

namespace toolkit {

class OperationRunner;

// A small spinner that shows while the runner is busy and hides when it is idle.
class BusySpinner : public QWidget {
    Q_OBJECT

public:
    explicit BusySpinner(OperationRunner* runner, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setBusy(bool busy);

    QTimer m_timer;
    int m_angle = 0;
};

} // namespace toolkit
