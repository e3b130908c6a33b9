// The thread's message queue: SDL's events turned into window messages,
// posted messages, the quit message and window timers, in the order Windows
// hands them out (posted and input messages first, then the quit message once
// nothing else is posted, then timers that are due).
#include "lost_display.h"
#include "platform_state.h"

#include <algorithm>

namespace telvo::sdl {
namespace {

void PostInput(uintptr_t hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    winapi::Post(State().queue, ToHwnd(hwnd), message, wParam, lParam, timeGetTime());
}

void OnKey(const SDL_KeyboardEvent& e)
{
    PlatformState& s = State();
    Window* w = e.windowID ? FindWindowOfSdl(e.windowID) : FindWindow(ToHwnd(s.focus));
    if (!w)
        return;
    WPARAM vk = VirtualKeyOf(e.keysym.sym, e.keysym.scancode);
    if (vk == 0)
        return;
    // lParam: repeat count 1, scan code, context code (bit 29: Alt is
    // down), previous state (bit 30) and transition state (bit 31).
    LPARAM lParam = 1 | (static_cast<LPARAM>(e.keysym.scancode & 0xFF) << 16);
    // As on Windows, keys pressed or released while Alt is held, Alt itself
    // and F10 are system keys: WM_SYSKEYDOWN/WM_SYSKEYUP, which a window
    // procedure leaves to DefWindowProcA (Alt+F4 closes the window there).
    bool altDown = (e.keysym.mod & KMOD_ALT) != 0;
    bool systemKey = altDown || vk == VK_MENU || vk == VK_F10;
    if (altDown)
        lParam |= LPARAM{1} << 29;
    if (e.type == SDL_KEYDOWN) {
        if (e.repeat)
            lParam |= LPARAM{1} << 30;
        PostInput(w->handle, systemKey ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, lParam);
    } else {
        lParam |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
        PostInput(w->handle, systemKey ? WM_SYSKEYUP : WM_KEYUP, vk, lParam);
    }
}

void OnWindowEvent(const SDL_WindowEvent& e)
{
    PlatformState& s = State();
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
        SendToWindow(handle, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    default: break;
    }
}

// The close request of a signal goes where Windows sends a close request
// from outside: to the top-level windows. With no window to close, the
// signal's default action ends the process.
void DeliverCloseRequest()
{
    PlatformState& s = State();
    std::vector<uintptr_t> targets;
    for (auto& [handle, w] : s.windows)
        if (!w->destroying)
            targets.push_back(handle);
    if (targets.empty()) {
        ReRaiseCloseRequest();
        return;
    }
    for (uintptr_t h : targets)
        SendToWindow(h, WM_CLOSE, 0, 0);
}

Timer* DueTimer(HWND filter, uint64_t now, Window** owner)
{
    Timer* best = nullptr;
    for (auto& [handle, w] : State().windows) {
        if (filter && ToHwnd(handle) != filter)
            continue;
        Timer* earlier = winapi::EarlierDue(w->timers, now, best);
        if (earlier != best)
            *owner = w.get();
        best = earlier;
    }
    return best;
}

}  // namespace

void PostSizeReport(Window& w)
{
    int width = 0, height = 0;
    if (w.sdl)
        SDL_GetWindowSize(w.sdl.get(), &width, &height);
    LPARAM size = static_cast<LPARAM>((static_cast<uint32_t>(height & 0xffff) << 16) | (width & 0xffff));
    PostInput(w.handle, WM_SIZE, SIZE_RESTORED, size);
}

void PurgeMessagesOf(uintptr_t hwnd) { winapi::PurgeMessagesOf(State().queue, ToHwnd(hwnd)); }

void PumpSdlEvents()
{
    PlatformState& s = State();
    if (s.video && s.video->ok()) {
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

}  // namespace telvo::sdl

using namespace telvo::sdl;
namespace winapi = telvo::winapi;

BOOL WINAPI PeekMessageA(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    if (!lpMsg)
        return FALSE;
    if (hWnd && !FindWindow(hWnd))
        return FALSE;
    PumpSdlEvents();
    bool remove = (wRemoveMsg & PM_REMOVE) != 0;
    if (winapi::TakePosted(State().queue, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, remove, timeGetTime()))
        return TRUE;
    if (winapi::InRange(WM_TIMER, wMsgFilterMin, wMsgFilterMax)) {
        uint64_t now = NowMs();
        Window* owner = nullptr;
        if (Timer* t = DueTimer(hWnd, now, &owner)) {
            *lpMsg = winapi::TakeTimerMessage(ToHwnd(owner->handle), *t, now, remove);
            return TRUE;
        }
    }
    return FALSE;
}

BOOL WINAPI TranslateMessage(const MSG* lpMsg) { return winapi::IsKeyMessage(lpMsg) ? TRUE : FALSE; }

LRESULT WINAPI DispatchMessageA(const MSG* lpMsg)
{
    if (!lpMsg)
        return 0;
    if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(lpMsg->lParam);
        Window* w = FindWindow(lpMsg->hwnd);
        if (w && winapi::HoldsTimerProc(w->timers, proc, lpMsg->wParam))
            proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, timeGetTime());
        return 0;
    }
    if (!FindWindow(lpMsg->hwnd))
        return 0;
    return SendToWindow(reinterpret_cast<uintptr_t>(lpMsg->hwnd), lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

void WINAPI PostQuitMessage(int nExitCode)
{
    winapi::PostedMessages& q = State().queue;
    q.quitPending = true;
    q.quitCode = nExitCode;
}

UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc)
{
    // Thread timers (no window) are not offered; the program's timer lives on
    // its window.
    Window* w = FindWindow(hWnd);
    if (!w || w->destroying)
        return 0;
    return winapi::ArmTimer(w->timers, nIDEvent, uElapse, lpTimerFunc, NowMs());
}
