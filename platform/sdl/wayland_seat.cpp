// A Wayland compositor without a seat: weston's headless backend, a kiosk or
// a remote session with no input devices. SDL 2's Wayland driver before 2.30
// sets up its mouse at video start-up on the input record it makes only when
// the compositor announces a seat (wl_seat), so without one the program
// crashes inside SDL_InitSubSystem. The layer asks the compositor itself
// first, with a registry round-trip of its own, and refuses the display with
// a line that says what to try instead.
#include "wayland_compositor.h"

#include "x11_display_probe.h"

#include <SDL.h>
#include <wayland-client.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace telvo::sdl {
namespace {

bool Set(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// Whether SDL's video start-up would take its Wayland driver: it tries the
// drivers SDL_VIDEODRIVER names, in their order, or else X11 before Wayland.
bool WaylandDriverAhead()
{
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (!asked || !*asked)
        return !(Set("DISPLAY") && X11ServerAnswers());
    for (const char* name = asked; *name;) {
        size_t length = std::strcspn(name, ",");
        std::string driver(name, length);
        if (SDL_strcasecmp(driver.c_str(), "wayland") == 0)
            return true;
        // Any other driver named first and able to start is SDL's choice.
        if (SDL_strcasecmp(driver.c_str(), "x11") != 0 || (Set("DISPLAY") && X11ServerAnswers()))
            return false;
        name += length;
        if (*name == ',')
            ++name;
    }
    return false;
}

void OnGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t)
{
    if (std::strcmp(interface, wl_seat_interface.name) == 0)
        *static_cast<bool*>(data) = true;
}

void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// Whether there is a compositor's socket where libwayland would look for
// one: WAYLAND_DISPLAY (wayland-0 by default) in XDG_RUNTIME_DIR, or the
// path WAYLAND_DISPLAY names. Where there is none, asking would only add
// libwayland's own complaint to stderr, and SDL finds no Wayland display.
bool CompositorSocketPresent()
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    std::string path = name && *name ? name : "wayland-0";
    if (path[0] != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime)
            return false;
        path = std::string(runtime) + "/" + path;
    }
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Whether the compositor SDL would connect to announces a seat; true where
// none answers (SDL then finds no Wayland display either).
bool CompositorOffersSeat()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return true;
    bool seat = false;
    wl_registry* registry = wl_display_get_registry(display);
    bool answered = registry && wl_registry_add_listener(registry, &kRegistryListener, &seat) == 0 &&
                    wl_display_roundtrip(display) >= 0;
    if (registry)
        wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return seat || !answered;
}

}  // namespace

std::string WaylandCompositorAt()
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return std::string("the Wayland compositor at ") + (name && *name ? name : "wayland-0");
}

std::string WaylandSeatMissing()
{
    SDL_version linked;
    SDL_GetVersion(&linked);
    if (SDL_VERSIONNUM(linked.major, linked.minor, linked.patch) >= SDL_VERSIONNUM(2, 30, 0))
        return "";
    // A socket handed over in WAYLAND_SOCKET can be connected to once only,
    // and that is SDL's. The cheap questions first: no compositor's socket
    // (a bare X server), then a compositor with a seat (every desktop);
    // only a compositor without one costs the look at the X server that
    // says whether SDL would take its Wayland driver at all.
    if (Set("WAYLAND_SOCKET") || !CompositorSocketPresent() || CompositorOffersSeat() || !WaylandDriverAhead())
        return "";
    std::string why = WaylandCompositorAt() + " offers no seat (keyboard or pointer), which SDL's Wayland driver needs";
    if (Set("DISPLAY") && X11ServerAnswers())
        return why + "; without SDL_VIDEODRIVER=wayland the show runs through its Xwayland at DISPLAY=" +
               std::getenv("DISPLAY");
    return why + "; with DISPLAY set to its Xwayland the show runs through that";
}

}  // namespace telvo::sdl
