#pragma once

#include <QString>

#include <functional>
#include <memory>

class QApplication;

namespace toolkit {

class OperationRunner;
class WindowGroup;

// Names the program, gives it the desktop file id it is installed under and installs the
// translations for the system's language; every fixed text then shows translated, or as written
// where no translation exists.
void setUpApplication(QApplication& app, const QString& programName);

// A program's whole run: the application object and its one runner, which it hands to `early`
// (work that may start before anything is built, so that it runs while the window is made) and
// to the scene; the set-up, then `load` (the program's own resources), the scene's first window
// and the event loop until the last window closes.
int runApplication(int argc, char** argv, const QString& programName,
                   const std::function<std::unique_ptr<WindowGroup>(OperationRunner*)>& scene,
                   const std::function<void()>& load = {},
                   const std::function<void(OperationRunner*)>& early = {});

// The reverse-DNS id of the .desktop file installed for an executable or program name; empty
// for a name that has none.
QString desktopFileId(const QString& name);

} // namespace toolkit
