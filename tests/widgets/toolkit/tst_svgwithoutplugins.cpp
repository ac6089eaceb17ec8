// The programs' SVG images on a system without Qt's SVG plugins (some releases ship them in a
// package of their own that a minimal install leaves out): the plugin folders are hidden before
// the application starts, and the globe and the window icon must still be drawn.
#include <QApplication>
#include <QImageReader>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTest>

#include "toolkit/symbolimage.h"

using namespace Qt::StringLiterals;

namespace {

int inked(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        }
    }
    return count;
}

} // namespace

class TestSvgWithoutPlugins : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void noImagePluginIsThere() {
        QVERIFY2(!QImageReader::supportedImageFormats().contains("svg"),
                 "the SVG image plugin is still found: the test would prove nothing");
    }

    void programIconIsDrawnAtEverySize_data() {
        QTest::addColumn<int>("side");
        for (int side : {16, 48, 256}) {
            QTest::addRow("%d px", side) << side;
        }
    }
    void programIconIsDrawnAtEverySize() {
        QFETCH(int, side);
        const QIcon icon = toolkit::programIcon();
        QVERIFY(!icon.isNull());
        const QPixmap pixmap = icon.pixmap(QSize(side, side));
        QCOMPARE(pixmap.size(), QSize(side, side));
        QVERIFY2(inked(pixmap.toImage()) > side * side / 4,
                 qPrintable(QString::number(inked(pixmap.toImage()))));
    }

    void globeIsDrawn() {
        toolkit::SymbolImage* globe = toolkit::makeGlobe();
        globe->resize(globe->sizeHint());
        const QImage image = globe->grab().toImage();
        // The grab has the window's background behind the globe: only the tint counts.
        const QRgb tint = globe->tint().rgb();
        int ink = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                ink += image.pixel(x, y) == tint ? 1 : 0;
            }
        }
        delete globe;
        QVERIFY2(ink > image.width() * 2, qPrintable(QString::number(ink)));
    }
};

int main(int argc, char** argv) {
    // An empty plugin folder in place of Qt's; only the platform plugin is kept.
    QTemporaryDir nothing;
    const QByteArray platforms =
        QLibraryInfo::path(QLibraryInfo::PluginsPath).toLocal8Bit() + QByteArray("/platforms");
    qputenv("QT_QPA_PLATFORM_PLUGIN_PATH", platforms);
    QCoreApplication::setLibraryPaths({nothing.path()});
    QApplication app(argc, argv);
    TestSvgWithoutPlugins test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_svgwithoutplugins.moc"
