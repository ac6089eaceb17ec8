#pragma once

#include <QColor>

#include "command/operation.h"

namespace toolkit {

// One row of a panel's button table, top to bottom: what a press does, by its label. A row with
// neither an operation nor a command does the panel's own thing (the address alert).
struct PanelButton {
    const char* objectName;
    const char* label;                        // translated in the panel's own context
    zorv::Operation (*operation)() = nullptr; // a change as root
    const char* command = nullptr;            // a read-only command whose output an alert shows
    QColor (*color)() = nullptr;              // the panel's colour for it; none: the default look
    int link = 0;                             // the number of the link that follows it, if any
};

} // namespace toolkit
