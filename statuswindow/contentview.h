#pragma once

#include <QWidget>

class QLabel;

namespace toolkit {
class SymbolImage;
}

namespace statuswindow {

// The globe above the client's status output, read once when the view is made.
// objectNames: "globe", "statusText".
class ContentView : public QWidget {
    Q_OBJECT

public:
    explicit ContentView(QWidget* parent = nullptr);

    bool hasStatus() const { return m_hasStatus; }
    QString statusText() const;
    toolkit::SymbolImage* globe() const { return m_globe; }

Q_SIGNALS:
    void statusShown(const QString& text);

private:
    void showStatus(const QString& text);

    toolkit::SymbolImage* m_globe;
    QLabel* m_text;
    bool m_hasStatus = false;
};

} // namespace statuswindow
