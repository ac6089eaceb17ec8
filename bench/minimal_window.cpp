// The floor of a Qt Widgets program: one window with one line of text, nothing else; with
// WIDTHxHEIGHT, as large as the program it is the floor of.
//   bench_minimal_window [WIDTHxHEIGHT]
#include <QApplication>
#include <QLabel>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("ZORV"));
    int width = 0;
    int height = 0;
    if (argc > 1 && std::sscanf(argv[1], "%dx%d", &width, &height) == 2) {
        window.setAlignment(Qt::AlignCenter);
        window.setFixedSize(width, height);
    }
    window.show();
    return QApplication::exec();
}
