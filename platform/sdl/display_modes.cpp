// Display-mode changes. SDL changes the mode only for a visible full-screen
// window, while ChangeDisplaySettingsA must make the change before it returns
// (a mode that does not take is the caller's cue to ask about a window). So
// the change is made on a blank borderless window of the layer's own, which
// holds the mode until the program's full-screen popup window is shown in it;
// restoring takes every window out of the changed mode.
// A Wayland compositor keeps its screen's mode, natively and through
// Xwayland: there the change is one the layer makes itself. The program's
// full-screen window covers the whole screen at the screen's own size and
// shows the program a client area of the mode's size, fitted to the screen
// as a monitor in that mode would show it (fitted_viewport.cpp). Nothing of
// the desktop changes, so there is nothing to hold and nothing to restore.
// (Xwayland's own emulation of a mode change, and SDL's over the Wayland
// viewporter, both stretch the picture to the screen's shape, and weston's
// window manager ignores Xwayland's.)
// X11 and Wayland cannot change the colour depth: a mode of the requested
// size at the display's own depth, if that is at least the requested one,
// shows the program's 16-bit picture faithfully and counts as a match.
#include "x11_display_guard.h"
#include "layer_hooks.h"
#include "platform_state.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdlib>

namespace telvo::sdl {
namespace {

constexpr DWORD kCdsTest = 0x00000002;
constexpr int kShowRefreshHz = 60;

std::optional<SDL_DisplayMode> FindMode(const DEVMODEA& dm)
{
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return std::nullopt;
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
        if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
        if (m.w != width || m.h != height) continue;
        if (dm.dmFields & DM_BITSPERPEL) {
            int bits = static_cast<int>(SDL_BITSPERPIXEL(m.format));
            int want = static_cast<int>(dm.dmBitsPerPel);
            if (bits != want && !(want >= 15 && bits >= want)) continue;
        }
        if ((dm.dmFields & DM_DISPLAYFREQUENCY) && dm.dmDisplayFrequency > 1 &&
            m.refresh_rate != static_cast<int>(dm.dmDisplayFrequency))
            continue;
        if (!best || distance(m) < distance(*best)) best = m;
    }
    return best;
}

// Switches to the mode and checks that the display now runs it.
bool SwitchTo(const SDL_DisplayMode& mode)
{
    PlatformState& s = State();
    s.modeHolder.reset();
    SdlWindowPtr holder(SDL_CreateWindow("", 0, 0, mode.w, mode.h, SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN));
    if (!holder) return false;
    if (SDL_SetWindowDisplayMode(holder.get(), &mode) != 0) return false;
    if (SDL_SetWindowFullscreen(holder.get(), SDL_WINDOW_FULLSCREEN) != 0) return false;
    SDL_ShowWindow(holder.get());
    int display = SDL_GetWindowDisplayIndex(holder.get());
    SDL_DisplayMode now;
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &now) != 0) return false;
    if (now.w != mode.w || now.h != mode.h) return false;  // the holder takes SDL back to the desktop mode
    s.modeHolder = std::move(holder);
    return true;
}

// Where the window manager has put the window, on the root window. SDL keeps
// a full-screen window's position as it asked for it, so the X server is
// asked; false under other window systems.
bool WhereXPlaced(const Window& w, int& x, int& y, int& width, int& height)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w.sdl.get(), &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* dpy = info.info.x11.display;
    ::Window root, child;
    int rx, ry;
    unsigned ww, wh, border, depth;
    if (!XGetGeometry(dpy, info.info.x11.window, &root, &rx, &ry, &ww, &wh, &border, &depth)) return false;
    if (!XTranslateCoordinates(dpy, info.info.x11.window, root, 0, 0, &x, &y, &child)) return false;
    width = static_cast<int>(ww);
    height = static_cast<int>(wh);
    return true;
}

}  // namespace

bool CompositorKeepsMode()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    if (SDL_strcmp(driver, "wayland") == 0) return true;
    // Xwayland names its outputs XWAYLAND0, XWAYLAND1, ...; SDL names a
    // display without a monitor description after its output.
    const char* name = SDL_GetDisplayName(0);
    return SDL_strcmp(driver, "x11") == 0 && name && SDL_strncmp(name, "XWAYLAND", 8) == 0;
}

void ReleaseModeHolder() { State().modeHolder.reset(); }

bool ApplyChangedModeTo(Window& w)
{
    PlatformState& s = State();
    if (!s.changedMode || !w.popup) return false;
    if (s.modeFitted) {
        if (SDL_SetWindowFullscreen(w.sdl.get(), SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return false;
    } else {
        if (SDL_SetWindowDisplayMode(w.sdl.get(), &*s.changedMode) != 0) return false;
        if (SDL_SetWindowFullscreen(w.sdl.get(), SDL_WINDOW_FULLSCREEN) != 0) return false;
    }
    w.fullscreenMode = true;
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
    PlatformState& s = State();
    if (!s.modeFitted || !w.fullscreenMode || !w.visible || !w.sdl || w.fullScreenRetries >= kMaxRetries) return;
    int display = SDL_GetWindowDisplayIndex(w.sdl.get());
    SDL_Rect screen;
    if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &screen) != 0) return;
    int x = 0, y = 0, width = 0, height = 0;
    if (!WhereXPlaced(w, x, y, width, height)) return;
    if (x == screen.x && y == screen.y && width == screen.w && height == screen.h) return;
    ++w.fullScreenRetries;
    SDL_SetWindowFullscreen(w.sdl.get(), 0);
    SDL_SetWindowFullscreen(w.sdl.get(), SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void RestoreDesktopMode()
{
    PlatformState& s = State();
    for (auto& [handle, w] : s.windows) {
        if (!w->fullscreenMode) continue;
        SDL_SetWindowFullscreen(w->sdl.get(), 0);
        w->fullscreenMode = false;
    }
    s.modeHolder.reset();
    s.changedMode.reset();
    if (s.modeFitted) s.modeFitted = false;
    else DisarmDisplayGuard();
}

}  // namespace telvo::sdl

using namespace telvo::sdl;

LONG WINAPI ChangeDisplaySettingsA(DEVMODEA* lpDevMode, DWORD dwFlags)
{
    PlatformState& s = State();
    // An offscreen display has no screen to switch: it takes every mode, and
    // the full-screen window fills it whatever the mode's size.
    if (Offscreen()) return lpDevMode && lpDevMode->dmSize < offsetof(DEVMODEA, dmDisplayFrequency) ? DISP_CHANGE_BADMODE : DISP_CHANGE_SUCCESSFUL;
    if (!lpDevMode) {
        if (s.changedMode) RestoreDesktopMode();
        return DISP_CHANGE_SUCCESSFUL;
    }
    if (lpDevMode->dmSize < offsetof(DEVMODEA, dmDisplayFrequency)) return DISP_CHANGE_BADMODE;
    if (!EnsureVideo()) return DISP_CHANGE_FAILED;
    std::optional<SDL_DisplayMode> mode = FindMode(*lpDevMode);
    if (!mode) return DISP_CHANGE_BADMODE;
    if (dwFlags & kCdsTest) return DISP_CHANGE_SUCCESSFUL;

    if (CompositorKeepsMode()) {
        if (s.changedMode && !s.modeFitted) RestoreDesktopMode();
        s.changedMode = mode;
        s.modeFitted = true;
        for (auto& [handle, w] : s.windows)
            if (w->popup) ApplyChangedModeTo(*w);
        return DISP_CHANGE_SUCCESSFUL;
    }

    // The guard records the desktop set-up before anything changes it. With
    // no guard (no X server it can reach) the change still goes ahead: the
    // normal and the exit() paths restore the mode themselves.
    StartDisplayGuard();
    ArmDisplayGuard();
    if (!SwitchTo(*mode)) {
        if (s.changedMode) RestoreDesktopMode();
        else DisarmDisplayGuard();
        return DISP_CHANGE_FAILED;
    }
    s.changedMode = mode;
    bool taken = false;
    for (auto& [handle, w] : s.windows)
        if (w->popup && ApplyChangedModeTo(*w) && w->visible) taken = true;
    if (taken) ReleaseModeHolder();
    return DISP_CHANGE_SUCCESSFUL;
}
