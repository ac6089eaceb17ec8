#include "alertpanel/assets.h"

#include <QtGlobal>

// Outside any namespace: the resource's init function is a global symbol.
static void initAlertPanelResources() {
    Q_INIT_RESOURCE(alertpanel);
}

namespace alertpanel {

void loadAssets() {
    initAlertPanelResources();
}

} // namespace alertpanel
