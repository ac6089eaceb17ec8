// Renders the scalable icon into the PNG sizes of the hicolor theme, at build time.
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ICON.svg SIZE OUT.png\n", argv[0]);
        return 2;
    }
    QSvgRenderer svg(QFile::decodeName(argv[1]));
    // toInt() gives 0 for text that is not a number, so the test for side <= 0 catches that too.
    const int side = QByteArray(argv[2]).toInt();
    if (!svg.isValid() || side <= 0) {
        std::fprintf(stderr, "%s: cannot render %s at %s\n", argv[0], argv[1], argv[2]);
        return 1;
    }
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, which would show wherever the drawing leaves gaps.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    // Painting has to be finished before the image is saved.
    painter.end();
    return image.save(QFile::decodeName(argv[3]), "PNG") ? 0 : 1;
}
