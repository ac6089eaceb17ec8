#include "toolkit/decoration.h"

#include <QGuiApplication>

#include <cstring>

#ifdef ZORV_HAVE_WAYLAND_CLIENT
#include <dlfcn.h>
#include <wayland-client-core.h>
#endif

namespace toolkit {

#ifdef ZORV_HAVE_WAYLAND_CLIENT
namespace {

// libwayland-client is loaded here, off every X11 start: only a Wayland session asks. The
// protocol's inline helpers would link it, so the few calls are looked up by name.
struct WaylandClient {
    void* library = nullptr;
    wl_display* (*connect)(const char*) = nullptr;
    int (*roundtrip)(wl_display*) = nullptr;
    void (*disconnect)(wl_display*) = nullptr;
    wl_proxy* (*marshalFlags)(wl_proxy*, uint32_t, const wl_interface*, uint32_t, uint32_t,
                              ...) = nullptr;
    uint32_t (*version)(wl_proxy*) = nullptr;
    int (*addListener)(wl_proxy*, void (**)(void), void*) = nullptr;
    void (*destroy)(wl_proxy*) = nullptr;
    const wl_interface* registryInterface = nullptr;

    template <typename F>
    bool find(F& fn, const char* name) {
        fn = reinterpret_cast<F>(::dlsym(library, name));
        return fn != nullptr;
    }

    bool load() {
        library = ::dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            return false;
        }
        registryInterface =
            static_cast<const wl_interface*>(::dlsym(library, "wl_registry_interface"));
        return registryInterface && find(connect, "wl_display_connect") &&
               find(roundtrip, "wl_display_roundtrip") &&
               find(disconnect, "wl_display_disconnect") &&
               find(marshalFlags, "wl_proxy_marshal_flags") &&
               find(version, "wl_proxy_get_version") &&
               find(addListener, "wl_proxy_add_listener") && find(destroy, "wl_proxy_destroy");
    }
};

// The registry's events, as wl_registry_listener lays them out.
struct RegistryListener {
    void (*global)(void*, wl_proxy*, uint32_t, const char*, uint32_t);
    void (*globalRemove)(void*, wl_proxy*, uint32_t);
};

void onGlobal(void* data, wl_proxy*, uint32_t, const char* interface, uint32_t) {
    if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0) {
        *static_cast<bool*>(data) = true;
    }
}

void onGlobalRemove(void*, wl_proxy*, uint32_t) {}

// Qt 6.4 gives no public way to its own display, so a connection of our own lists the
// compositor's globals once.
bool listGlobals() {
    WaylandClient wl;
    if (!wl.load()) {
        return false;
    }
    wl_display* display = wl.connect(nullptr);
    if (!display) {
        return false;
    }
    bool found = false;
    static const RegistryListener listener{onGlobal, onGlobalRemove};
    auto* proxy = reinterpret_cast<wl_proxy*>(display);
    // wl_display.get_registry, request 1.
    wl_proxy* registry =
        wl.marshalFlags(proxy, 1, wl.registryInterface, wl.version(proxy), 0, nullptr);
    if (registry) {
        wl.addListener(registry,
                       reinterpret_cast<void (**)(void)>(const_cast<RegistryListener*>(&listener)),
                       &found);
        wl.roundtrip(display);
        wl.destroy(registry);
    }
    wl.disconnect(display);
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
