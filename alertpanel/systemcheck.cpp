/*
 * Decides from the system version whether window sizing to content is applied to a scene.
 */
#include "alertpanel/systemcheck.h"

#include "toolkit/window.h"

namespace alertpanel {

bool SystemCheck::hasFeatures(const QOperatingSystemVersion& version) {
    // Versions of different systems do not compare, so others are answered before the comparison;
    // 12.7 fails it, 13.0 passes.
    if (version.type() != QOperatingSystemVersion::MacOS) {
        return true;
    }
    return version >= QOperatingSystemVersion(QOperatingSystemVersion::MacOS, 13, 0, 0);
}

toolkit::WindowGroup& windowResizabilityContentSize(toolkit::WindowGroup& scene,
                                                    const SystemCheck& check) {
    if (check.passes()) {
        scene.windowResizabilityContentSize();
    }
    return scene;
}

} // namespace alertpanel
