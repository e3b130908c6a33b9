// The layer's tables, and SDL's video start-up and tear-down.
#include "platform_state.h"

#include "held_stderr.h"
#include "layer_hooks.h"
#include "lost_display.h"
#include "wayland_compositor.h"
#include "x11_display_probe.h"

#include <cstdlib>

namespace telvo::sdl {
namespace {

void TearDownAtExit()
{
    PlatformState& s = State();
    // Restore the mode before the windows go, as an explicit restore would.
    if (s.changedMode)
        RestoreDesktopMode();
    for (auto& [handle, c] : s.contexts)
        SDL_GL_DeleteContext(c->context);
    s.contexts.clear();
    s.windows.clear();
    s.video.reset();
}

}  // namespace

SdlVideo::SdlVideo()
{
    // The program installs its own handlers for SIGINT/SIGTERM; a message
    // box must not minimise the full-screen window; the screen saver stays
    // allowed unless a window procedure refuses it.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // No decoration library for SDL's Wayland windows, which leaves SDL on
    // plain xdg-shell. Through the library SDL 2.26 commits the window
    // geometry the library sets on a surface with no buffer (after the first
    // configure, before the first frame, and again when it hides the window
    // at the end); mutter takes that for an invalid geometry and warns that
    // it will end the client for it. SDL sets no geometry of its own, and
    // the show's full-screen window has no decorations to draw. (Only the
    // windowed fall-back, on a screen smaller than the mode, could have
    // had any; SDL_VIDEO_WAYLAND_ALLOW_LIBDECOR=1 in the environment still
    // asks for them.)
    SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
    if (Offscreen()) {
        // GL without any window system comes from EGL; where that cannot be
        // loaded, a window system's hidden windows do instead.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        ok_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        glLoaded_ = ok_ && SDL_GL_LoadLibrary(nullptr) == 0;
        if (glLoaded_)
            return;
        if (ok_)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }
    HeldStderr probing;
    refusal_ = WaylandSeatMissing();
    if (!refusal_.empty()) {
        probing.Drop();
        return;
    }
    ok_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    // Finding no display, SDL falls back to its drivers without one
    // (offscreen, dummy): then the show would run unseen. Those count only
    // when asked for by name (SDL_VIDEODRIVER, or the hint).
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const char* driver = ok_ ? SDL_GetCurrentVideoDriver() : nullptr;
    if (driver && (!asked || !*asked) && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_SetError("only SDL's %s video driver started", driver);
        ok_ = false;
    }
    if (!ok_)
        probing.Drop();
}

SdlVideo::~SdlVideo()
{
    if (glLoaded_)
        SDL_GL_UnloadLibrary();
    if (ok_)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

PlatformState& State()
{
    static PlatformState* state = new PlatformState;  // outlives every exit handler
    return *state;
}

bool EnsureVideo()
{
    PlatformState& s = State();
    if (!s.video) {
        s.video = std::make_unique<SdlVideo>();
        if (s.video->ok()) {
            static bool registered = false;
            if (!registered) {
                registered = true;
                std::atexit(TearDownAtExit);
            }
            SDL_ShowCursor(s.cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
            if (SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0)
                WatchXConnection();
        }
    }
    return s.video->ok();
}

std::string WhyNoDisplay()
{
    std::string sdlError = SDL_GetError();
    if (const char* driver = std::getenv("SDL_VIDEODRIVER"); driver && *driver)
        return "SDL_VIDEODRIVER=" + std::string(driver) + ": " + sdlError;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!wayland || !*wayland))
        return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    if (x && *x && !X11ServerAnswers())
        return "no X server answers at DISPLAY=" + std::string(x);
    return sdlError;
}

std::string DisplayRefusal()
{
    const PlatformState& s = State();
    return s.video ? s.video->refusal() : "";
}

uintptr_t NewHandle()
{
    PlatformState& s = State();
    s.nextHandle += 4;
    return s.nextHandle;
}

Window* FindWindow(HWND hwnd)
{
    auto& windows = State().windows;
    auto it = windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == windows.end() ? nullptr : it->second.get();
}

Window* FindWindowOfDc(HDC hdc)
{
    uintptr_t h = reinterpret_cast<uintptr_t>(hdc);
    if (h == 0)
        return nullptr;
    for (auto& [handle, w] : State().windows)
        if (w->dcHandle == h)
            return w.get();
    return nullptr;
}

Window* FindWindowOfSdl(Uint32 sdlWindowId)
{
    for (auto& [handle, w] : State().windows)
        if (w->sdl && SDL_GetWindowID(w->sdl.get()) == sdlWindowId)
            return w.get();
    return nullptr;
}

RenderingContext* FindContext(HGLRC hglrc)
{
    auto& contexts = State().contexts;
    auto it = contexts.find(reinterpret_cast<uintptr_t>(hglrc));
    return it == contexts.end() ? nullptr : it->second.get();
}

LRESULT SendToWindow(uintptr_t hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Window* w = FindWindow(ToHwnd(hwnd));
    if (!w || !w->proc)
        return 0;
    WNDPROC proc = w->proc;
    return proc(ToHwnd(hwnd), msg, wParam, lParam);
}

void ReportActivation(Window& w, bool active, bool minimized)
{
    if (w.reportedActive == active && w.reportedMinimized == minimized)
        return;
    w.reportedActive = active;
    w.reportedMinimized = minimized;
    WPARAM wParam = (active ? WA_ACTIVE : WA_INACTIVE) | (static_cast<WPARAM>(minimized ? 1 : 0) << 16);
    SendToWindow(w.handle, WM_ACTIVATE, wParam, 0);
}

void ReportSize(Window& w)
{
    PlatformState& s = State();
    int width = 0, height = 0;
    bool minimized = w.minimized;
    if (!minimized) {
        // A full-screen window in the changed mode shows the program a
        // client area of the mode's size: the whole window on a screen
        // switched to the mode, fitted into it on one that keeps its own
        // (fitted_viewport.cpp).
        if (w.fullscreenMode && s.changedMode) {
            width = s.changedMode->w;
            height = s.changedMode->h;
        } else if (w.sdl) {
            SDL_GetWindowSize(w.sdl.get(), &width, &height);
        }
    }
    if (width == w.reportedWidth && height == w.reportedHeight)
        return;
    w.reportedWidth = width;
    w.reportedHeight = height;
    WPARAM type = minimized ? SIZE_MINIMIZED : SIZE_RESTORED;
    LPARAM size = static_cast<LPARAM>((static_cast<uint32_t>(height & 0xffff) << 16) | (width & 0xffff));
    SendToWindow(w.handle, WM_SIZE, type, size);
}

}  // namespace telvo::sdl
