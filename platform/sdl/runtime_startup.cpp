#include "runtime_startup.h"

#include "platform_state.h"
#include "x11_display_guard.h"

#include <cstdlib>
#include <cstring>

namespace telvo::sdl {

namespace {

// Whether SDL will take its X11 driver: the one that can change the X
// server's mode, which the guard restores. With SDL_VIDEODRIVER naming
// another driver first (wayland), or no X display, there is no X mode to
// guard.
bool X11DriverAhead()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return !asked || !*asked || std::strncmp(asked, "x11", 3) == 0;
}

}  // namespace

void StartRuntime()
{
    // The guard is forked here, before any thread of SDL's or the sound's.
    if (X11DriverAhead())
        StartDisplayGuard();
    CatchCloseSignals(OnCloseSignal);
}

}  // namespace telvo::sdl
