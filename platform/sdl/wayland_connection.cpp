// The Wayland compositor gone from under the program (natively, through
// SDL's Wayland driver). SDL notices it when reading the connection fails,
// and only posts a quit event; the show would then run on unseen, its sound
// playing. The layer asks the connection itself whether it broke, and if so
// ends the process as for a lost X server (lost_display.cpp).
//
// The connection is libwayland-client's, which SDL loads at run time: its
// error query is looked up in the library SDL has loaded, so the layer
// needs no Wayland library of its own to build or start.
#include "lost_display.h"
#include "sdl_window.h"
#include "wayland_compositor.h"

#include <SDL_syswm.h>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>

namespace telvo::sdl {
namespace {

using GetErrorFn = int (*)(void*);

GetErrorFn WaylandGetError()
{
    static GetErrorFn fn = [] {
        void* lib = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_NOLOAD);
        return lib ? reinterpret_cast<GetErrorFn>(dlsym(lib, "wl_display_get_error")) : nullptr;
    }();
    return fn;
}

std::string CompositorCause(int error)
{
    std::string compositor = WaylandCompositorAt();
    if (error == EPIPE || error == ECONNRESET)
        return compositor + " closed the connection";
    return compositor + ": " + std::strerror(error);
}

}  // namespace

void CheckWaylandConnection()
{
    GetErrorFn getError = WaylandGetError();
    if (!getError)
        return;
    for (auto& [handle, w] : winapi::State().windows) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SdlWindowOf(*w) || !SDL_GetWindowWMInfo(SdlWindowOf(*w), &info) || info.subsystem != SDL_SYSWM_WAYLAND)
            continue;
        if (int error = getError(info.info.wl.display))
            EndForLostDisplay(CompositorCause(error));
        return;  // one connection serves every window
    }
}

}  // namespace telvo::sdl
