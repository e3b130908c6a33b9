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
#include "x11_display_guard.h"
#include "layer_hooks.h"
#include "platform_state.h"
#include "x11_screen_setup.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace telvo::sdl {
namespace {

constexpr DWORD kCdsTest = 0x00000002;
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

// The mode the layer has switched through XRandR: its own connection to
// the X server (none where the server has no XRandR and the mode is the
// desktop's own), the set-up to put back, and where the switched output
// shows. Kept until the restore.
struct RandrSwitch {
    Display* dpy = nullptr;
    x11::ScreenSetup desktop;
    x11::OutputArea area;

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

// Puts the recorded set-up back and closes the connection.
void EndRandrSwitch()
{
    if (randrSwitch && randrSwitch->dpy)
        x11::RestoreScreen(randrSwitch->dpy, randrSwitch->desktop);
    randrSwitch.reset();
}

// Switches the output SDL's first display is on to the mode; true when it
// now runs it. The set-up recorded before the first switch is the one a
// restore puts back. A server without XRandR runs only its desktop mode.
bool SwitchThroughRandr(const SDL_DisplayMode& mode)
{
    if (!randrSwitch) {
        auto fresh = std::make_unique<RandrSwitch>();
        fresh->dpy = XOpenDisplay(nullptr);
        if (!fresh->dpy)
            return false;
        if (!x11::RecordScreen(fresh->dpy, fresh->desktop)) {
            XCloseDisplay(fresh->dpy);
            fresh->dpy = nullptr;
            SDL_Rect screen;
            if (SDL_GetDisplayBounds(0, &screen) != 0 || screen.w != mode.w || screen.h != mode.h)
                return false;
            fresh->area = {screen.x, screen.y, screen.w, screen.h};
            randrSwitch = std::move(fresh);
            return true;
        }
        randrSwitch = std::move(fresh);
    }
    if (!randrSwitch->dpy)
        return randrSwitch->area.width == mode.w && randrSwitch->area.height == mode.h;
    if (x11::SwitchFirstOutput(randrSwitch->dpy, mode.w, mode.h, mode.refresh_rate, randrSwitch->area))
        return true;
    EndRandrSwitch();
    return false;
}

struct XWindowOf {
    Display* dpy = nullptr;
    ::Window window = 0;
};

std::optional<XWindowOf> XWindowFor(const Window& w)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!w.sdl || !SDL_GetWindowWMInfo(w.sdl.get(), &info) || info.subsystem != SDL_SYSWM_X11)
        return std::nullopt;
    return XWindowOf{info.info.x11.display, info.info.x11.window};
}

// The window manager's full-screen state of an X window, set or cleared:
// the state it maps with while unmapped, a request to the window manager
// once mapped (EWMH). Where no window manager runs, the window's own place
// and size are what count.
void SetFullScreenState(const Window& w, bool on)
{
    std::optional<XWindowOf> x = XWindowFor(w);
    if (!x)
        return;
    Atom state = XInternAtom(x->dpy, "_NET_WM_STATE", False);
    Atom fullScreen = XInternAtom(x->dpy, "_NET_WM_STATE_FULLSCREEN", False);
    XWindowAttributes attrs;
    if (XGetWindowAttributes(x->dpy, x->window, &attrs) && attrs.map_state != IsUnmapped) {
        constexpr long kRemove = 0, kAdd = 1, kFromApplication = 1;
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = x->window;
        e.xclient.message_type = state;
        e.xclient.format = 32;
        e.xclient.data.l[0] = on ? kAdd : kRemove;
        e.xclient.data.l[1] = static_cast<long>(fullScreen);
        e.xclient.data.l[3] = kFromApplication;
        XSendEvent(x->dpy, DefaultRootWindow(x->dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    } else {
        std::vector<Atom> atoms;
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x->dpy, x->window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                               &data) == Success &&
            data) {
            if (format == 32) {
                auto* list = reinterpret_cast<Atom*>(data);
                atoms.assign(list, list + count);
            }
            XFree(data);
        }
        atoms.erase(std::remove(atoms.begin(), atoms.end(), fullScreen), atoms.end());
        if (on)
            atoms.push_back(fullScreen);
        XChangeProperty(x->dpy, x->window, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    }
    XFlush(x->dpy);
}

// Where the window manager has put the window, on the root window. SDL keeps
// a full-screen window's position as it asked for it, so the X server is
// asked; false under other window systems.
bool WhereXPlaced(const Window& w, int& x, int& y, int& width, int& height)
{
    std::optional<XWindowOf> xw = XWindowFor(w);
    if (!xw)
        return false;
    ::Window root, child;
    int rx, ry;
    unsigned ww, wh, border, depth;
    if (!XGetGeometry(xw->dpy, xw->window, &root, &rx, &ry, &ww, &wh, &border, &depth))
        return false;
    if (!XTranslateCoordinates(xw->dpy, xw->window, root, 0, 0, &x, &y, &child))
        return false;
    width = static_cast<int>(ww);
    height = static_cast<int>(wh);
    return true;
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

FullScreenStart FullScreenWindowStart()
{
    PlatformState& s = State();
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
    case ModeChange::kRandr:
        if (randrSwitch) {
            start.x = randrSwitch->area.x;
            start.y = randrSwitch->area.y;
            start.width = randrSwitch->area.width;
            start.height = randrSwitch->area.height;
        }
        break;
    case ModeChange::kSdl: start.flags = SDL_WINDOW_FULLSCREEN; break;
    }
    return start;
}

bool ApplyChangedModeTo(Window& w)
{
    PlatformState& s = State();
    if (!s.changedMode || !w.popup || !w.sdl)
        return false;
    switch (s.modeChange) {
    case ModeChange::kFitted:
        if (SDL_SetWindowFullscreen(w.sdl.get(), SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            return false;
        break;
    case ModeChange::kRandr: {
        FullScreenStart start = FullScreenWindowStart();
        std::optional<XWindowOf> x = XWindowFor(w);
        if (!x)
            return false;
        XMoveResizeWindow(x->dpy, x->window, start.x, start.y, static_cast<unsigned>(start.width),
                          static_cast<unsigned>(start.height));
        SetFullScreenState(w, true);
        break;
    }
    case ModeChange::kSdl:
        if (SDL_SetWindowDisplayMode(w.sdl.get(), &*s.changedMode) != 0)
            return false;
        if (SDL_SetWindowFullscreen(w.sdl.get(), SDL_WINDOW_FULLSCREEN) != 0)
            return false;
        break;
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
    if (s.modeChange != ModeChange::kFitted || !w.fullscreenMode || !w.visible || !w.sdl ||
        w.fullScreenRetries >= kMaxRetries)
        return;
    int display = SDL_GetWindowDisplayIndex(w.sdl.get());
    SDL_Rect screen;
    if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &screen) != 0)
        return;
    int x = 0, y = 0, width = 0, height = 0;
    if (!WhereXPlaced(w, x, y, width, height))
        return;
    if (x == screen.x && y == screen.y && width == screen.w && height == screen.h)
        return;
    ++w.fullScreenRetries;
    SDL_SetWindowFullscreen(w.sdl.get(), 0);
    SDL_SetWindowFullscreen(w.sdl.get(), SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void RestoreDesktopMode()
{
    PlatformState& s = State();
    for (auto& [handle, w] : s.windows) {
        if (!w->fullscreenMode)
            continue;
        if (s.modeChange == ModeChange::kRandr)
            SetFullScreenState(*w, false);
        else
            SDL_SetWindowFullscreen(w->sdl.get(), 0);
        w->fullscreenMode = false;
    }
    bool fitted = s.modeChange == ModeChange::kFitted;
    EndRandrSwitch();
    s.changedMode.reset();
    s.modeChange = ModeChange::kSdl;
    if (!fitted)
        DisarmDisplayGuard();
}

}  // namespace telvo::sdl

using namespace telvo::sdl;

LONG WINAPI ChangeDisplaySettingsA(DEVMODEA* lpDevMode, DWORD dwFlags)
{
    PlatformState& s = State();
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
    if (dwFlags & kCdsTest)
        return DISP_CHANGE_SUCCESSFUL;

    if (CompositorKeepsMode()) {
        if (s.changedMode && s.modeChange != ModeChange::kFitted)
            RestoreDesktopMode();
        s.changedMode = mode;
        s.modeChange = ModeChange::kFitted;
        for (auto& [handle, w] : s.windows)
            if (w->popup)
                ApplyChangedModeTo(*w);
        return DISP_CHANGE_SUCCESSFUL;
    }

    // The guard records the desktop set-up before anything changes it. With
    // no guard (no X server it can reach) the change still goes ahead: the
    // normal and the exit() paths restore the mode themselves.
    const char* driver = SDL_GetCurrentVideoDriver();
    bool x11 = driver && SDL_strcmp(driver, "x11") == 0;
    if (x11) {
        StartDisplayGuard();
        ArmDisplayGuard();
        if (!SwitchThroughRandr(*mode)) {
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
    s.modeChange = x11 ? ModeChange::kRandr : ModeChange::kSdl;
    for (auto& [handle, w] : s.windows)
        if (w->popup)
            ApplyChangedModeTo(*w);
    return DISP_CHANGE_SUCCESSFUL;
}
