#pragma once

#include <QString>

class QApplication;

namespace toolkit {

// Names the program and installs the translations found for the user's language; every fixed
// text then shows translated, or as written where no translation exists.
void setUpApplication(QApplication& app, const QString& programName);

} // namespace toolkit
