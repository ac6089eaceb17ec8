// Starts a program and times it from exec to its first top-level window created, mapped, and
// painted in full, watched from outside: the root window's substructure events for creation and
// mapping, the X DAMAGE extension on each window from its creation for the frame. The frame is
// the first moment the window's damage covers all of it; its pixels are read back once then, to
// check that it is complete (more than one colour: a window not yet drawn shows one). With
// --ink N it goes on to the content: at each later damage the pixels are read again until at
// least N are dark (such as a status text). With --settle it then waits and reads the program's
// peak RSS. Counts the window icons (_NET_WM_ICON) sent before the frame. Prints one JSON line.
//   bench_startup [--settle MS] [--ink N] -- PROGRAM [ARG...]
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

long statusField(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line)) {
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') {
            return std::strtol(line.c_str() + n + 1, nullptr, 10);
        }
    }
    return -1;
}

int threadCount(pid_t pid) {
    DIR* dir = ::opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (!dir) {
        return -1;
    }
    int n = 0;
    while (const dirent* entry = ::readdir(dir)) {
        n += entry->d_name[0] != '.';
    }
    ::closedir(dir);
    return n;
}

void stop(pid_t pid) {
    ::kill(-pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

struct Look {
    bool drawn = false; // more than one colour
    long dark = 0;      // pixels darker than a text's anti-aliased edge
};

// What the window shows now, read back from the server (24-bit TrueColor, as Xvfb gives).
Look look(xcb_connection_t* x, xcb_window_t window, int width, int height) {
    Look seen;
    auto* image = xcb_get_image_reply(
        x, xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, width, height, ~0u), nullptr);
    if (!image) {
        return seen;
    }
    const auto* px = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
    const int n = xcb_get_image_data_length(image) / 4;
    for (int i = 0; i < n; ++i) {
        const uint32_t p = px[i] & 0xffffff;
        seen.drawn = seen.drawn || p != (px[0] & 0xffffff);
        const int luma = int(((p >> 16) & 0xff) * 3 + ((p >> 8) & 0xff) * 6 + (p & 0xff)) / 10;
        seen.dark += luma < 90;
    }
    std::free(image);
    return seen;
}

// A top-level window of the program, watched from its creation on.
struct Watched {
    double createdMs = -1;
    int icons = 0; // _NET_WM_ICON written
    int width = 0;
    int height = 0;
    std::vector<bool> covered; // the pixels damaged since the last size
    long coveredCount = 0;

    void resize(int w, int h) {
        width = w;
        height = h;
        covered.assign(std::size_t(w) * std::size_t(h), false);
        coveredCount = 0;
    }
    void damage(const xcb_rectangle_t& r) {
        const int right = std::min<int>(r.x + r.width, width);
        const int bottom = std::min<int>(r.y + r.height, height);
        for (int y = std::max<int>(r.y, 0); y < bottom; ++y) {
            for (int xx = std::max<int>(r.x, 0); xx < right; ++xx) {
                auto bit = covered[std::size_t(y) * std::size_t(width) + std::size_t(xx)];
                if (!bit) {
                    bit = true;
                    ++coveredCount;
                }
            }
        }
    }
    bool full() const { return width > 0 && coveredCount == long(width) * height; }
};

} // namespace

int main(int argc, char** argv) {
    int settleMs = 0;
    long ink = 0;
    int i = 1;
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--settle") == 0 && i + 1 < argc) {
            settleMs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--ink") == 0 && i + 1 < argc) {
            ink = std::atol(argv[++i]);
        } else if (std::strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        } else {
            break;
        }
    }
    if (i >= argc) {
        std::fprintf(stderr, "usage: bench_startup [--settle MS] [--ink N] -- PROGRAM [ARG...]\n");
        return 2;
    }

    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "bench_startup: no X display\n");
        return 1;
    }
    const xcb_query_extension_reply_t* damageExt = xcb_get_extension_data(x, &xcb_damage_id);
    if (!damageExt || !damageExt->present) {
        std::fprintf(stderr, "bench_startup: the X server has no DAMAGE extension\n");
        return 1;
    }
    std::free(xcb_damage_query_version_reply(
        x, xcb_damage_query_version(x, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
        nullptr));
    const uint8_t damageNotify = damageExt->first_event + XCB_DAMAGE_NOTIFY;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    xcb_atom_t iconAtom = XCB_ATOM_NONE;
    if (auto* reply = xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, 12, "_NET_WM_ICON"),
                                            nullptr)) {
        iconAtom = reply->atom;
        std::free(reply);
    }
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    // A round trip: the server watches for us before the program starts.
    std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));

    posix_spawnattr_t attr;
    ::posix_spawnattr_init(&attr);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    ::posix_spawnattr_setpgroup(&attr, 0);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const auto start = Clock::now();
    if (::posix_spawn(&pid, argv[i], &actions, &attr, argv + i, environ) != 0) {
        std::fprintf(stderr, "bench_startup: cannot start %s\n", argv[i]);
        return 1;
    }
    const auto since = [&] {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };

    std::map<xcb_window_t, Watched> windows;
    xcb_window_t window = 0; // the first one mapped
    double createdMs = -1;
    double mappedMs = -1;
    double damagedMs = -1; // its first damage
    double frameMs = -1;
    double contentMs = -1;
    long frameInk = -1;
    int frameThreads = -1;
    int frameWidth = 0; // the window's size at its first frame
    int frameHeight = 0;
    int contentWidth = 0; // the window's size when its content showed
    int contentHeight = 0;
    int incomplete = 0; // covered but not yet drawn
    const auto done = [&] { return frameMs >= 0 && (ink <= 0 || contentMs >= 0); };
    const auto deadline = start + std::chrono::seconds(30);
    while (!done() && Clock::now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                const auto* e = reinterpret_cast<xcb_create_notify_event_t*>(event);
                if (e->parent == root && !e->override_redirect) {
                    Watched& w = windows[e->window];
                    w.createdMs = since();
                    w.resize(e->width, e->height);
                    const uint32_t props = XCB_EVENT_MASK_PROPERTY_CHANGE;
                    xcb_change_window_attributes(x, e->window, XCB_CW_EVENT_MASK, &props);
                    xcb_damage_create(x, xcb_generate_id(x), e->window,
                                      XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
                    xcb_flush(x);
                }
            } else if (type == XCB_CONFIGURE_NOTIFY) {
                const auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                auto w = windows.find(e->window);
                if (w != windows.end() &&
                    (w->second.width != e->width || w->second.height != e->height)) {
                    w->second.resize(e->width, e->height);
                }
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
                auto w = windows.find(e->window);
                if (w != windows.end() && e->atom == iconAtom &&
                    e->state == XCB_PROPERTY_NEW_VALUE && frameMs < 0) {
                    ++w->second.icons;
                }
            } else if (type == XCB_MAP_NOTIFY) {
                const auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (!window && windows.count(e->window)) {
                    window = e->window;
                    mappedMs = since();
                    createdMs = windows[window].createdMs;
                }
            } else if (type == damageNotify) {
                const auto* e = reinterpret_cast<xcb_damage_notify_event_t*>(event);
                const double at = since();
                const bool more = e->level & 0x80;
                if (window && e->drawable == window && !done()) {
                    Watched& w = windows[window];
                    if (damagedMs < 0) {
                        damagedMs = at;
                    }
                    w.damage(e->area);
                    if (!more && frameMs < 0 && w.full()) {
                        const Look seen = look(x, window, w.width, w.height);
                        if (seen.drawn) {
                            frameMs = at;
                            frameInk = seen.dark;
                            frameThreads = threadCount(pid);
                            frameWidth = w.width;
                            frameHeight = w.height;
                            if (ink > 0 && seen.dark >= ink) {
                                contentMs = at;
                                contentWidth = w.width;
                                contentHeight = w.height;
                            }
                        } else {
                            ++incomplete;
                            w.resize(w.width, w.height);
                        }
                    } else if (!more && frameMs >= 0 && ink > 0 && contentMs < 0 &&
                               look(x, window, w.width, w.height).dark >= ink) {
                        contentMs = at;
                        contentWidth = w.width;
                        contentHeight = w.height;
                    }
                }
            }
            std::free(event);
        }
        if (done() || ::waitpid(pid, nullptr, WNOHANG) == pid) {
            break;
        }
        pollfd fd{xcb_get_file_descriptor(x), POLLIN, 0};
        ::poll(&fd, 1, 100);
    }
    long hwm = -1;
    long rss = -1;
    if (mappedMs >= 0 && settleMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
        hwm = statusField(pid, "VmHWM");
        rss = statusField(pid, "VmRSS");
    }
    stop(pid);
    xcb_disconnect(x);
    std::printf("{\"created_ms\": %.3f, \"startup_ms\": %.3f, \"damaged_ms\": %.3f, "
                "\"frame_ms\": %.3f, \"content_ms\": %.3f, \"frame_ink\": %ld, "
                "\"incomplete\": %d, \"threads\": %d, \"width\": %d, \"height\": %d, "
                "\"content_width\": %d, \"content_height\": %d, \"hwm_kb\": %ld, "
                "\"rss_kb\": %ld, \"icons\": %d}\n",
                createdMs, mappedMs, damagedMs, frameMs, contentMs, frameInk, incomplete,
                frameThreads, frameWidth, frameHeight, contentWidth, contentHeight, hwm, rss,
                window ? windows[window].icons : -1);
    return frameMs >= 0 ? 0 : 1;
}
