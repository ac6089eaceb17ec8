#pragma once

#include <QString>

class QApplication;

namespace toolkit {

// Names the program, gives it the desktop file id it is installed under and installs the
// translations for the system's language; every fixed text then shows translated, or as written
// where no translation exists.
void setUpApplication(QApplication& app, const QString& programName);

// The reverse-DNS id of the .desktop file installed for an executable or program name; empty
// for a name that has none.
QString desktopFileId(const QString& name);

} // namespace toolkit
