#include "alertpanel/sitelink.h"

#include <QApplication>
#include <QFontDatabase>

#include <algorithm>

namespace alertpanel {

QString roundedFamily(const QStringList& families) {
    QStringList rounded;
    for (const QString& family : families) {
        if (family.contains(QLatin1String("rounded"), Qt::CaseInsensitive)) {
            rounded.append(family);
        }
    }
    // Several: the shortest name is the plainest face of its kind ("X Rounded" before
    // "X Rounded Condensed"); ties in name order so that the choice is stable.
    std::sort(rounded.begin(), rounded.end(), [](const QString& a, const QString& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return rounded.value(0);
}

QFont siteLinkFont() {
    QFont font = QApplication::font();
    // On Linux the font database is fontconfig's list of installed families.
    const QString family = roundedFamily(QFontDatabase::families());
    if (!family.isEmpty()) {
        font.setFamilies({family});
    }
    font.setPixelSize(kSiteLinkPixelSize);
    font.setWeight(QFont::Bold);
    return font;
}

} // namespace alertpanel
