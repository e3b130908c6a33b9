// Display-mode changes. ChangeDisplaySettingsA makes the change before it
// returns (a mode that does not take is the caller's cue to ask about a
// window), and the program's full-screen popup window then covers the
// screen in it.
// On an X server the layer switches the output itself through XRandR and
// puts the recorded set-up back on restore. The full-screen window is a
// borderless one over the switched output that maps with the window
// manager's full-screen state. SDL is not asked to make it full screen: for
// a window it has shown, it waits up to 100 ms for a window manager to move
// it, and where none answers (a bare X server, a kiosk) every such wait
// runs out.
// A Wayland compositor keeps its screen's mode, natively and through
// Xwayland: there the change is one the layer makes itself. The program's
// full-screen window covers the whole screen at the screen's own size and
// shows the program a client area of the mode's size, fitted to the screen
// as a monitor in that mode would show it (fitted_viewport.cpp). Nothing of
// the desktop changes, so there is nothing to restore.
// (Xwayland's own emulation of a mode change, and SDL's over the Wayland
// viewporter, both stretch the picture to the screen's shape, and weston's
// window manager ignores Xwayland's.)
// Under any other SDL video driver, SDL changes the mode for the
// full-screen window when it is shown.
// X11 and Wayland cannot change the colour depth: a mode of the requested
// size at the display's own depth, if that is at least the requested one,
// shows the program's 16-bit picture faithfully and counts as a match.
#include "display_modes.h"

#include "layer_hooks.h"
#include "sdl_video.h"
#include "x11_display_guard.h"
#include "x11_mode_switch.h"
#include "x11_window_manager.h"

#include <cstdlib>

namespace telvo::sdl {
namespace {

struct ModeState {
    std::optional<SDL_DisplayMode> changedMode;
    // How the changed mode was made.
    ModeChange modeChange = ModeChange::kSdl;
};
ModeState modes;

constexpr int kShowRefreshHz = 60;

std::optional<SDL_DisplayMode> FindMode(const DEVMODEA& dm)
{
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0)
        return std::nullopt;
    int width = (dm.dmFields & DM_PELSWIDTH) ? static_cast<int>(dm.dmPelsWidth) : desktop.w;
    int height = (dm.dmFields & DM_PELSHEIGHT) ? static_cast<int>(dm.dmPelsHeight) : desktop.h;
    // SDL lists the modes of a size from the highest refresh rate down;
    // Windows takes its default rate, and the show is paced for 60 frames a
    // second: of the rates offered, the one nearest 60 Hz (the higher of two
    // as near).
    std::optional<SDL_DisplayMode> best;
    auto distance = [](const SDL_DisplayMode& m) { return std::abs(m.refresh_rate - kShowRefreshHz); };
    int modes = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < modes; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) != 0)
            continue;
        if (m.w != width || m.h != height)
            continue;
        if (dm.dmFields & DM_BITSPERPEL) {
            int bits = static_cast<int>(SDL_BITSPERPIXEL(m.format));
            int want = static_cast<int>(dm.dmBitsPerPel);
            if (bits != want && !(want >= 15 && bits >= want))
                continue;
        }
        if ((dm.dmFields & DM_DISPLAYFREQUENCY) && dm.dmDisplayFrequency > 1 &&
            m.refresh_rate != static_cast<int>(dm.dmDisplayFrequency))
            continue;
        if (!best || distance(m) < distance(*best))
            best = m;
    }
    return best;
}

}  // namespace

bool CompositorKeepsMode()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver)
        return false;
    if (SDL_strcmp(driver, "wayland") == 0)
        return true;
    // Xwayland names its outputs XWAYLAND0, XWAYLAND1, ...; SDL names a
    // display without a monitor description after its output.
    const char* name = SDL_GetDisplayName(0);
    return SDL_strcmp(driver, "x11") == 0 && name && SDL_strncmp(name, "XWAYLAND", 8) == 0;
}

const std::optional<SDL_DisplayMode>& ChangedMode() { return modes.changedMode; }

FullScreenStart FullScreenWindowStart()
{
    ModeState& s = modes;
    FullScreenStart start;
    if (!s.changedMode)
        return start;
    start.width = s.changedMode->w;
    start.height = s.changedMode->h;
    switch (s.modeChange) {
    case ModeChange::kFitted: {
        // The window covers the whole screen from the start: a window
        // manager that misses the full-screen state (weston's, now and then,
        // when the window maps) still takes a borderless window the screen's
        // size at its corner for a full-screen one.
        start.flags = SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_DisplayMode screen;
        if (SDL_GetDesktopDisplayMode(0, &screen) == 0) {
            start.width = screen.w;
            start.height = screen.h;
        }
        break;
    }
    case ModeChange::kRandr: {
        x11::SwitchedArea area;
        if (x11::SwitchedOutput(area)) {
            start.x = area.x;
            start.y = area.y;
            start.width = area.width;
            start.height = area.height;
        }
        break;
    }
    case ModeChange::kSdl: start.flags = SDL_WINDOW_FULLSCREEN; break;
    }
    return start;
}

bool ApplyChangedModeTo(Window& w)
{
    ModeState& s = modes;
    SDL_Window* sdl = SdlWindowOf(w);
    if (!s.changedMode || !w.popup || !sdl)
        return false;
    switch (s.modeChange) {
    case ModeChange::kFitted:
        if (SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            return false;
        break;
    case ModeChange::kRandr: {
        FullScreenStart start = FullScreenWindowStart();
        if (!x11::PlaceWindow(sdl, start.x, start.y, start.width, start.height))
            return false;
        x11::SetFullScreenState(sdl, true);
        break;
    }
    case ModeChange::kSdl:
        if (SDL_SetWindowDisplayMode(sdl, &*s.changedMode) != 0)
            return false;
        if (SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN) != 0)
            return false;
        break;
    }
    w.native->fullscreenMode = true;
    return true;
}

void KeepCoveringScreen(Window& w)
{
    // weston's window manager now and then misses the full-screen state of
    // a window that maps with it (it reads the state again when the
    // window's surface arrives, and may find it cleared by then) and places
    // the window on the desktop as an ordinary one. Leaving full screen and
    // entering it again is a change of state that it does act on.
    constexpr int kMaxRetries = 3;
    SDL_Window* sdl = SdlWindowOf(w);
    if (modes.modeChange != ModeChange::kFitted || !sdl || !w.native->fullscreenMode || !w.visible ||
        w.native->fullScreenRetries >= kMaxRetries)
        return;
    int display = SDL_GetWindowDisplayIndex(sdl);
    SDL_Rect screen;
    if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &screen) != 0)
        return;
    int x = 0, y = 0, width = 0, height = 0;
    if (!x11::WhereWindowIs(sdl, x, y, width, height))
        return;
    if (x == screen.x && y == screen.y && width == screen.w && height == screen.h)
        return;
    ++w.native->fullScreenRetries;
    SDL_SetWindowFullscreen(sdl, 0);
    SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void RestoreDesktopMode()
{
    ModeState& s = modes;
    for (auto& [handle, w] : winapi::State().windows) {
        if (!w->native->fullscreenMode)
            continue;
        if (s.modeChange == ModeChange::kRandr)
            x11::SetFullScreenState(SdlWindowOf(*w), false);
        else
            SDL_SetWindowFullscreen(SdlWindowOf(*w), 0);
        w->native->fullscreenMode = false;
    }
    bool fitted = s.modeChange == ModeChange::kFitted;
    x11::EndRandrSwitch();
    s.changedMode.reset();
    s.modeChange = ModeChange::kSdl;
    if (!fitted)
        DisarmDisplayGuard();
}

}  // namespace telvo::sdl

using namespace telvo::sdl;

LONG WINAPI ChangeDisplaySettingsA(DEVMODEA* lpDevMode, DWORD dwFlags)
{
    ModeState& s = modes;
    // An offscreen display has no screen to switch: it takes every mode, and
    // the full-screen window fills it whatever the mode's size.
    if (Offscreen())
        return lpDevMode && lpDevMode->dmSize < offsetof(DEVMODEA, dmDisplayFrequency) ? DISP_CHANGE_BADMODE
                                                                                       : DISP_CHANGE_SUCCESSFUL;
    if (!lpDevMode) {
        if (s.changedMode)
            RestoreDesktopMode();
        return DISP_CHANGE_SUCCESSFUL;
    }
    if (lpDevMode->dmSize < offsetof(DEVMODEA, dmDisplayFrequency))
        return DISP_CHANGE_BADMODE;
    if (!EnsureVideo())
        return DISP_CHANGE_FAILED;
    std::optional<SDL_DisplayMode> mode = FindMode(*lpDevMode);
    if (!mode)
        return DISP_CHANGE_BADMODE;
    if (dwFlags & telvo::winapi::kCdsTest)
        return DISP_CHANGE_SUCCESSFUL;

    if (CompositorKeepsMode()) {
        if (s.changedMode && s.modeChange != ModeChange::kFitted)
            RestoreDesktopMode();
        s.changedMode = mode;
        s.modeChange = ModeChange::kFitted;
        for (auto& [handle, w] : telvo::winapi::State().windows)
            if (w->popup)
                ApplyChangedModeTo(*w);
        return DISP_CHANGE_SUCCESSFUL;
    }

    // The guard records the desktop set-up before anything changes it. With
    // no guard (no X server it can reach) the change still goes ahead: the
    // normal and the exit() paths restore the mode themselves.
    const char* driver = SDL_GetCurrentVideoDriver();
    bool onX = driver && SDL_strcmp(driver, "x11") == 0;
    if (onX) {
        StartDisplayGuard();
        ArmDisplayGuard();
        if (!x11::SwitchThroughRandr(mode->w, mode->h, mode->refresh_rate)) {
            if (s.changedMode)
                RestoreDesktopMode();
            else
                DisarmDisplayGuard();
            return DISP_CHANGE_FAILED;
        }
    } else if (s.changedMode && s.modeChange == ModeChange::kFitted) {
        RestoreDesktopMode();
    }
    s.changedMode = mode;
    s.modeChange = onX ? ModeChange::kRandr : ModeChange::kSdl;
    for (auto& [handle, w] : telvo::winapi::State().windows)
        if (w->popup)
            ApplyChangedModeTo(*w);
    return DISP_CHANGE_SUCCESSFUL;
}
