/*
 * Keeps one display switch alive between calls in randrSwitch. The first SwitchThroughRandr opens
 * a connection and records the desktop, later calls reuse both, and EndRandrSwitch restores the
 * record and drops the state. Without XRandR the state is kept with a null dpy, and only the
 * desktop's own size is accepted.
 */
#include "x11_mode_switch.h"

#include "x11_screen_setup.h"

#include <SDL.h>

#include <memory>

namespace telvo::sdl::x11 {
namespace {

struct RandrSwitch {
    Display* dpy = nullptr;  // none where the server has no XRandR
    ScreenSetup desktop;
    OutputArea area;

    RandrSwitch() = default;
    RandrSwitch(const RandrSwitch&) = delete;
    RandrSwitch& operator=(const RandrSwitch&) = delete;
    ~RandrSwitch()
    {
        if (dpy)
            XCloseDisplay(dpy);
    }
};
std::unique_ptr<RandrSwitch> randrSwitch;

}  // namespace

void EndRandrSwitch()
{
    // A null dpy means no mode was changed. The restore has to come before the reset, which closes
    // the connection it uses.
    if (randrSwitch && randrSwitch->dpy)
        RestoreScreen(randrSwitch->dpy, randrSwitch->desktop);
    randrSwitch.reset();
}

bool SwitchThroughRandr(int width, int height, int refreshHz)
{
    if (!randrSwitch) {
        auto fresh = std::make_unique<RandrSwitch>();
        fresh->dpy = XOpenDisplay(nullptr);
        if (!fresh->dpy)
            return false;
        if (!RecordScreen(fresh->dpy, fresh->desktop)) {
            // No XRandR: the desktop's own mode is the one there is.
            XCloseDisplay(fresh->dpy);
            fresh->dpy = nullptr;
            SDL_Rect screen;
            if (SDL_GetDisplayBounds(0, &screen) != 0 || screen.w != width || screen.h != height)
                return false;
            fresh->area = {screen.x, screen.y, screen.w, screen.h};
            randrSwitch = std::move(fresh);
            return true;
        }
        randrSwitch = std::move(fresh);
    }
    if (!randrSwitch->dpy)
        return randrSwitch->area.width == width && randrSwitch->area.height == height;
    if (SwitchFirstOutput(randrSwitch->dpy, width, height, refreshHz, randrSwitch->area))
        return true;
    // A failed switch also undoes an earlier successful one; the next call then records the
    // desktop afresh.
    EndRandrSwitch();
    return false;
}

bool SwitchedOutput(SwitchedArea& area)
{
    if (!randrSwitch)
        return false;
    area = {randrSwitch->area.x, randrSwitch->area.y, randrSwitch->area.width, randrSwitch->area.height};
    return true;
}

}  // namespace telvo::sdl::x11
