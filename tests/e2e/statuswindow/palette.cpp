// Prints the colours a program of ours gets on this display, the reference the screenshot is
// checked against: "accent #rrggbb", "window #rrggbb", "text #rrggbb".
#include <QApplication>
#include <QPalette>

#include <cstdio>

#include "toolkit/symbolimage.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QPalette palette = QApplication::palette();
    std::printf("accent %s\nwindow %s\ntext %s\n", qPrintable(toolkit::accentColor(palette).name()),
                qPrintable(palette.color(QPalette::Window).name()),
                qPrintable(palette.color(QPalette::WindowText).name()));
    return 0;
}
