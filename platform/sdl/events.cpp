// SDL's events turned into window messages (platform/winapi/backend.h):
// keys posted to the queue, window events told to the window procedure at
// once, and the close request of a signal.
#include "close_signals.h"
#include "display_modes.h"
#include "fitted_viewport.h"
#include "keymap.h"
#include "lost_display.h"
#include "sdl_video.h"
#include "sdl_window.h"

#include <vector>

namespace telvo::sdl {
namespace {

using winapi::FindWindow;
using winapi::ReportActivation;
using winapi::ReportSize;
using winapi::ToHwnd;

void OnKey(const SDL_KeyboardEvent& e)
{
    Window* w = e.windowID ? FindWindowOfSdl(e.windowID) : FindWindow(ToHwnd(winapi::State().focus));
    if (!w)
        return;
    winapi::KeyStroke key;
    key.vk = VirtualKeyOf(e.keysym.sym, e.keysym.scancode);
    if (key.vk == 0)
        return;
    key.down = e.type == SDL_KEYDOWN;
    key.repeat = e.repeat != 0;
    key.altDown = (e.keysym.mod & KMOD_ALT) != 0;
    key.scanCode = e.keysym.scancode;
    winapi::PostKey(*w, key);
}

void OnWindowEvent(const SDL_WindowEvent& e)
{
    winapi::Windowing& s = winapi::State();
    Window* w = FindWindowOfSdl(e.windowID);
    if (!w || w->destroying)
        return;
    uintptr_t handle = w->handle;
    switch (e.event) {
    case SDL_WINDOWEVENT_MINIMIZED:
        w->minimized = true;
        ReportSize(*w);
        if ((w = FindWindow(ToHwnd(handle))))
            ReportActivation(*w, false, true);
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        w->minimized = false;
        ReportSize(*w);
        if ((w = FindWindow(ToHwnd(handle))))
            ReportActivation(*w, true, false);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
        ReportSize(*w);
        if (FindWindow(ToHwnd(handle)) && handle == s.currentDcWindow)
            RefitViewport();
        if ((w = FindWindow(ToHwnd(handle))))
            KeepCoveringScreen(*w);
        break;
    case SDL_WINDOWEVENT_MOVED: KeepCoveringScreen(*w); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        s.focus = handle;
        ReportActivation(*w, true, w->minimized);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (s.focus == handle)
            s.focus = 0;
        ReportActivation(*w, false, w->minimized);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        // The close button: the system command, whose default handling sends
        // WM_CLOSE, whose default handling destroys the window.
        winapi::SendToWindow(handle, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    default: break;
    }
}

// The close request of a signal goes where Windows sends a close request
// from outside: to the top-level windows. With no window to close, the
// signal's default action ends the process.
void DeliverCloseRequest()
{
    std::vector<uintptr_t> targets;
    for (auto& [handle, w] : winapi::State().windows)
        if (!w->destroying)
            targets.push_back(handle);
    if (targets.empty()) {
        ReRaiseCloseRequest();
        return;
    }
    for (uintptr_t h : targets)
        winapi::SendToWindow(h, WM_CLOSE, 0, 0);
}

}  // namespace
}  // namespace telvo::sdl

namespace telvo::winapi::native {

void PumpEvents()
{
    using namespace telvo::sdl;
    if (VideoUp()) {
        SDL_PumpEvents();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
            case SDL_KEYDOWN:
            case SDL_KEYUP: OnKey(e.key); break;
            case SDL_WINDOWEVENT: OnWindowEvent(e.window); break;
            // SDL's Wayland driver quits when its connection breaks.
            case SDL_QUIT: CheckWaylandConnection(); break;
            default: break;
            }
        }
    }
    if (TakeCloseRequest())
        DeliverCloseRequest();
}

}  // namespace telvo::winapi::native
