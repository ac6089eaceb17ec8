// The floor of a Qt Widgets program: one window with one line of text, nothing else.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("ZORV"));
    window.show();
    return QApplication::exec();
}
