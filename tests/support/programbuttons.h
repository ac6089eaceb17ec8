#pragma once

#include <QString>

#include <span>

// The buttons of each program, top to bottom, by objectName and English label: the one C++
// table a new button is added to (tests/README.md says where else it is named).
namespace programbuttons {

struct Button {
    const char* objectName;
    const char* label;
};

inline constexpr Button kControlPanel[] = {
    {"installButton", "Install/Update"},
    {"aboutButton", "About"},
    {"reloadButton", "Reload"},
    {"setAddressButton", "Set Address"},
    {"settingsButton", "Settings"},
    {"zorvIpButton", "ZORV IP"},
    {"onButton", "ON"},
    {"offButton", "OFF"},
};

inline constexpr Button kAlertPanel[] = {
    {"setAddressButton", "Set Address"},
    {"aboutButton", "About"},
    {"settingsButton", "Settings"},
    {"onButton", "ON"},
    {"offButton", "OFF"},
    {"installButton", "Install"},
    {"reloadButton", "Reload"},
};

inline constexpr Button kCompactPanel[] = {
    {"aboutButton", "About"},
    {"settingsButton", "Settings"},
    {"onButton", "ON"},
    {"offButton", "OFF"},
};

// By program name, as ProgramWindows knows them; the status window has none.
inline std::span<const Button> of(const QString& program) {
    if (program == QLatin1String("ZORVApp")) {
        return kControlPanel;
    }
    if (program == QLatin1String("zorvAlert")) {
        return kAlertPanel;
    }
    if (program == QLatin1String("zorvAlert-compact")) {
        return kCompactPanel;
    }
    return {};
}

} // namespace programbuttons
