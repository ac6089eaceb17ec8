// Starts a program and times it from exec to its first top-level window mapped on the X
// display, watched from outside through the root window's substructure events; then to its
// first complete frame (the window's pixels drawn: more than one colour in it), and with --ink
// N to its content (at least N dark pixels, such as a status text). With --settle it then waits
// and reads the program's peak RSS. Prints one JSON line.
//   bench_startup [--settle MS] [--ink N] -- PROGRAM [ARG...]
#include <xcb/xcb.h>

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
#include <string>
#include <thread>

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
Look look(xcb_connection_t* x, xcb_window_t window) {
    Look seen;
    auto* geo = xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr);
    if (!geo) {
        return seen;
    }
    auto* image = xcb_get_image_reply(
        x, xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geo->width, geo->height, ~0u),
        nullptr);
    std::free(geo);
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
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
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

    double mappedMs = -1;
    xcb_window_t window = 0;
    const auto since = [&] {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    const auto deadline = start + std::chrono::seconds(30);
    while (mappedMs < 0 && Clock::now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && !map->override_redirect &&
                mappedMs < 0) {
                mappedMs = since();
                window = map->window;
            }
            std::free(event);
        }
        if (mappedMs >= 0 || ::waitpid(pid, nullptr, WNOHANG) == pid) {
            break;
        }
        pollfd fd{xcb_get_file_descriptor(x), POLLIN, 0};
        ::poll(&fd, 1, 100);
    }
    // Then the pixels, read back as fast as the server answers.
    double frameMs = -1;
    double contentMs = -1;
    long frameInk = -1;
    while (window && (frameMs < 0 || (ink > 0 && contentMs < 0)) && Clock::now() < deadline) {
        const Look seen = look(x, window);
        if (seen.drawn && frameMs < 0) {
            frameMs = since();
            frameInk = seen.dark;
        }
        // Before its first frame a window shows the black root behind it: no ink of its own.
        if (ink > 0 && seen.drawn && seen.dark >= ink && contentMs < 0) {
            contentMs = since();
        }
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
    std::printf("{\"startup_ms\": %.3f, \"frame_ms\": %.3f, \"content_ms\": %.3f, "
                "\"frame_ink\": %ld, \"hwm_kb\": %ld, \"rss_kb\": %ld}\n",
                mappedMs, frameMs, contentMs, frameInk, hwm, rss);
    return mappedMs >= 0 ? 0 : 1;
}
