// The palette test's contrast measure for the desktop sessions' screenshots:
//   zorv_desktop_contrast kdeglobals              prints KDE's Breeze Dark kdeglobals
//   zorv_desktop_contrast IMAGE X Y W H...        prints "ratio #ink #background" per box
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

#include "tests/support/contrast.h"

int main(int argc, char** argv) {
    if (argc == 2 && QByteArrayView(argv[1]) == "kdeglobals") {
        const QByteArray text = contrast::breezeDarkKdeglobals();
        std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
        return 0;
    }
    if (argc < 6 || (argc - 2) % 4 != 0) {
        std::fprintf(stderr, "usage: %s kdeglobals | IMAGE X Y W H...\n", argv[0]);
        return 2;
    }
    const QImage image(QString::fromLocal8Bit(argv[1]));
    if (image.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    for (int i = 2; i + 3 < argc; i += 4) {
        const QRect box(atoi(argv[i]), atoi(argv[i + 1]), atoi(argv[i + 2]), atoi(argv[i + 3]));
        const contrast::Measured m = contrast::measure(image, box);
        std::printf("%.2f %s %s\n", m.ratio, qPrintable(m.ink.name()),
                    qPrintable(m.background.name()));
    }
    return 0;
}
