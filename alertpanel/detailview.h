#pragma once

#include <QString>
#include <QWidget>

#include "toolkit/operationrunner.h"

class QLineEdit;

namespace alertpanel {

// The last command output in an editable one-line field, with the client's status output as
// the field's placeholder. The status is read on the runner when the view is made; that output
// also becomes the last output (`name`).
//
// objectNames: "detailView", "detailField".
class DetailView : public QWidget {
    Q_OBJECT

public:
    struct State {
        QString TextValue;
    };

    // TextValue starts as a copy of the last output as it is now.
    explicit DetailView(toolkit::OperationRunner* runner, QWidget* parent = nullptr);
    DetailView(const QString& TextValue, toolkit::OperationRunner* runner,
               QWidget* parent = nullptr);

    const State& state() const { return m_state; }
    QLineEdit* field() const { return m_field; }
    bool hasPlaceholder() const { return m_hasPlaceholder; }

    static constexpr int kSideInset = 20;
    static constexpr int kFontPixelSize = 16;
    // Room for a line of output also where the window is only as wide as its buttons.
    static constexpr int kMinimumFieldWidth = 260;
    // A status longer than this shows a part of itself in the placeholder and the tooltip.
    static constexpr int kShownChars = 1024;
    static constexpr int kToolTipLines = 30;

    // `text` whole when it is short and has no more than `lines` lines; else its first `lines`
    // lines, each cut at kShownChars, with an ellipsis where something was left out.
    static QString bounded(const QString& text, int lines);

    // The field starts wide enough for the first line of TextValue (up to half the screen).
    void fitFieldToText();

Q_SIGNALS:
    void placeholderShown(const QString& placeholder);

private:
    State m_state;
    QLineEdit* m_field;
    bool m_hasPlaceholder = false;
};

} // namespace alertpanel
