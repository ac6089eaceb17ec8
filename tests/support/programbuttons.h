#pragma once

#include <QString>

#include <span>

#include "alertpanel/contentview.h"
#include "compactpanel/contentview.h"
#include "controlpanel/contentview.h"
#include "toolkit/panelbutton.h"

// The buttons of each program, top to bottom, as the panels' own tables hold them (objectName,
// English label, what a press does); a test that includes this links the three panels.
namespace programbuttons {

using Button = toolkit::PanelButton;

// By program name, as ProgramWindows knows them; the status window has none.
inline std::span<const Button> of(const QString& program) {
    if (program == QLatin1String("ZORVApp")) {
        return controlpanel::ContentView::buttons();
    }
    if (program == QLatin1String("zorvAlert")) {
        return alertpanel::ContentView::buttons();
    }
    if (program == QLatin1String("zorvAlert-compact")) {
        return compactpanel::ContentView::buttons();
    }
    return {};
}

} // namespace programbuttons
