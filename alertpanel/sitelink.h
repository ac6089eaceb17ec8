#pragma once

#include <QFont>
#include <QPoint>
#include <QSize>
#include <QStringList>

namespace alertpanel {

// The site link's look and place: white, 40 px bold in a rounded face where there is one,
// framed 350 x 1 and drawn 50 left of and 350 above that frame.
inline constexpr QSize kSiteLinkFrame{350, 1};
inline constexpr QPoint kSiteLinkOffset{-50, -350};
inline constexpr int kSiteLinkPixelSize = 40;

// The family nearest to a rounded design among `families`, or none.
QString roundedFamily(const QStringList& families);

// The system font at the site link's size and weight, rounded when the system has such a face.
QFont siteLinkFont();

} // namespace alertpanel
