#pragma once
// What each operation's authentication dialog says, in one place: the polkit policy is written
// from it, and the stand-in dialog of the demo shows it as a real agent shows the policy's.
#include <QtGlobal>
#include <iterator>

#include "command/client.h"

namespace zorv {

struct ActionText {
    const char* operation;
    const char* description;
    const char* message;
};

// What each authentication dialog says: the operation, never just "change the client".
inline constexpr ActionText kActions[] = {
    {kHelperOn, QT_TRANSLATE_NOOP("polkit", "Switch the ZORV client on"),
     QT_TRANSLATE_NOOP("polkit", "Authentication is required to switch the ZORV client on")},
    {kHelperOff, QT_TRANSLATE_NOOP("polkit", "Switch the ZORV client off"),
     QT_TRANSLATE_NOOP("polkit", "Authentication is required to switch the ZORV client off")},
    {kHelperReload, QT_TRANSLATE_NOOP("polkit", "Reload the ZORV client"),
     QT_TRANSLATE_NOOP("polkit", "Authentication is required to reload the ZORV client")},
    {kHelperInstallArm64,
     QT_TRANSLATE_NOOP("polkit", "Install or update the ZORV client for arm64"),
     QT_TRANSLATE_NOOP("polkit",
                       "Authentication is required to install or update the ZORV client for "
                       "arm64")},
    {kHelperInstallX86_64,
     QT_TRANSLATE_NOOP("polkit", "Install or update the ZORV client for x86_64"),
     QT_TRANSLATE_NOOP("polkit",
                       "Authentication is required to install or update the ZORV client for "
                       "x86_64")},
    {kHelperSetAddress, QT_TRANSLATE_NOOP("polkit", "Set the ZORV client's address"),
     QT_TRANSLATE_NOOP("polkit", "Authentication is required to set the ZORV client's address")},
};
static_assert(std::size(kActions) == std::size(kHelperOperations),
              "every operation of the helper needs its action");

// The action of a helper operation, or none.
inline const ActionText* actionOf(std::string_view operation) {
    for (const ActionText& a : kActions) {
        if (operation == a.operation) {
            return &a;
        }
    }
    return nullptr;
}

} // namespace zorv
