// The floor of a Qt Widgets program: one window with one line of text and the programs' window
// icon (a real window's cost), nothing else; with WIDTHxHEIGHT, as large as the program it is the
// floor of; with TEXTFILE, showing that file's text instead (the status window's content).
//   bench_minimal_window [WIDTHxHEIGHT [TEXTFILE]]
#include <QApplication>
#include <QFile>
#include <QLabel>

#include <cstdio>

#include "toolkit/svgicon.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString text = QStringLiteral("ZORV");
    if (argc > 2) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "bench_minimal_window: cannot read %s\n", argv[2]);
            return 1;
        }
        text = QString::fromUtf8(file.readAll());
    }
    QLabel window(text);
    window.setWindowIcon(toolkit::svgIcon(QStringLiteral(":/toolkit/icon.svg")));
    int width = 0;
    int height = 0;
    if (argc > 1 && std::sscanf(argv[1], "%dx%d", &width, &height) == 2) {
        window.setAlignment(Qt::AlignCenter);
        window.setFixedSize(width, height);
    }
    window.show();
    return QApplication::exec();
}
