#pragma once

#include <QIcon>
#include <QString>

namespace toolkit {

// An icon drawn from an SVG file by QtSvg itself, at whatever size is asked for. A QIcon made
// from an .svg path needs Qt's SVG icon-engine plugin, which some releases ship in a package of
// its own; without it the icon is silently empty.
QIcon svgIcon(const QString& path);

} // namespace toolkit
