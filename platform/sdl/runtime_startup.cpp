#include "runtime_startup.h"

#include "close_signals.h"
#include "sdl_video.h"
#include "x11_display_guard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

bool StartProgram()
{
    StartRuntime();
    // A Windows program always has a desktop to show itself on. Here there
    // may be none, and nothing the program would do then (ask about a
    // window, fail to make one) tells the user why.
    if (!EnsureVideo()) {
        if (std::string refusal = DisplayRefusal(); !refusal.empty())
            std::fprintf(stderr, "telvo: %s\n", refusal.c_str());
        else
            std::fprintf(stderr, "telvo: cannot open a display: %s\n", WhyNoDisplay().c_str());
        return false;
    }
    return true;
}

}  // namespace telvo::sdl
