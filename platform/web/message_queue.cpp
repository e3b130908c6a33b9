// The thread's message queue: the page's events turned into window
// messages, posted messages, the quit message and window timers, in the
// order Windows hands them out (posted and input messages first, then the
// quit message once nothing else is posted, then timers that are due).
#include "web_layer.h"

extern "C" int telvo_page_next_event(int* out);

namespace telvo::web {
namespace {

// The page's events, as library_page.js numbers them.
enum PageEvent { kKeyDown = 1, kKeyUp = 2, kCloseRequest = 3, kFullscreenLeft = 4, kVisibility = 5 };

void OnKey(bool down, WPARAM vk, bool altDown)
{
    Window* w = FindWindow(ToHwnd(State().focus));
    if (!w)
        return;
    // As on Windows, keys pressed or released while Alt is held, Alt itself
    // and F10 are system keys, which a window procedure leaves to
    // DefWindowProcA (Alt+F4 closes the window there).
    bool systemKey = altDown || vk == VK_MENU || vk == VK_F10;
    LPARAM lParam = 1;
    if (altDown)
        lParam |= LPARAM{1} << 29;
    if (down)
        PostInput(w->handle, systemKey ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, lParam);
    else
        PostInput(w->handle, systemKey ? WM_SYSKEYUP : WM_KEYUP, vk, lParam | (LPARAM{1} << 30) | (LPARAM{1} << 31));
}

// The due timer of the window, if the filter lets its messages through.
winapi::Timer* DueTimer(HWND filter, uint64_t now)
{
    Window* w = State().window.get();
    if (!w || (filter && ToHwnd(w->handle) != filter))
        return nullptr;
    return winapi::EarlierDue(w->timers, now, nullptr);
}

}  // namespace

void PostInput(uintptr_t hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    winapi::Post(State().queue, ToHwnd(hwnd), message, wParam, lParam, timeGetTime());
}

void PurgeMessagesOf(uintptr_t hwnd) { winapi::PurgeMessagesOf(State().queue, ToHwnd(hwnd)); }

void PumpPageEvents()
{
    int e[3];
    while (telvo_page_next_event(e)) {
        Window* w = State().window.get();
        switch (e[0]) {
        case kKeyDown:
        case kKeyUp: OnKey(e[0] == kKeyDown, WPARAM(e[1] & 0xff), e[2] != 0); break;
        case kFullscreenLeft:
            // The browser takes full screen back on Esc and keeps the key
            // from the page: it is the Esc key going down.
            if (w && !w->destroying)
                PostInput(w->handle, WM_KEYDOWN, VK_ESCAPE, 1);
            break;
        case kVisibility:
            // A hidden page is a minimised window: nothing is drawn, the
            // timers (and with them the sound) go on.
            if (w && !w->destroying) {
                w->hidden = e[1] != 0;
                ReportActivation(*w, !w->hidden, w->hidden);
            }
            break;
        case kCloseRequest:
            // Closing the tab: the system's close command.
            if (w && !w->destroying)
                SendToWindow(w->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        default: break;
        }
    }
    TakeAudioReports();
}

void DispatchDueTimers()
{
    uint64_t now = NowMs();
    for (winapi::Timer* t; (t = DueTimer(nullptr, now));) {
        MSG m = winapi::TakeTimerMessage(ToHwnd(State().window->handle), *t, now, true);
        DispatchMessageA(&m);
        TakeAudioReports();
    }
}

}  // namespace telvo::web

using namespace telvo::web;
namespace winapi = telvo::winapi;

BOOL WINAPI PeekMessageA(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    if (!lpMsg)
        return FALSE;
    if (hWnd && !FindWindow(hWnd))
        return FALSE;
    PumpPageEvents();
    bool remove = (wRemoveMsg & PM_REMOVE) != 0;
    if (winapi::TakePosted(State().queue, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, remove, timeGetTime()))
        return TRUE;
    if (winapi::InRange(WM_TIMER, wMsgFilterMin, wMsgFilterMax)) {
        uint64_t now = NowMs();
        if (winapi::Timer* t = DueTimer(hWnd, now)) {
            *lpMsg = winapi::TakeTimerMessage(ToHwnd(State().window->handle), *t, now, remove);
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
    Window* w = FindWindow(lpMsg->hwnd);
    if (!w)
        return 0;
    if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(lpMsg->lParam);
        if (winapi::HoldsTimerProc(w->timers, proc, lpMsg->wParam))
            proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, timeGetTime());
        return 0;
    }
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
