#include "toolkit/decoration.h"

#include <QGuiApplication>

#include <cstring>

#ifdef ZORV_HAVE_WAYLAND_CLIENT
#include <wayland-client.h>
#endif

namespace toolkit {

#ifdef ZORV_HAVE_WAYLAND_CLIENT
namespace {

void onGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0) {
        *static_cast<bool*>(data) = true;
    }
}

void onGlobalRemove(void*, wl_registry*, uint32_t) {}

// Qt 6.4 gives no public way to its own display, so a connection of our own lists the
// compositor's globals once.
bool listGlobals() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        return false;
    }
    bool found = false;
    static const wl_registry_listener listener{onGlobal, onGlobalRemove};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &found);
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return found;
}

} // namespace
#endif

bool compositorDecorates() {
#ifdef ZORV_HAVE_WAYLAND_CLIENT
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        static const bool decorates = listGlobals();
        return decorates;
    }
#endif
    return false;
}

} // namespace toolkit
