// The thread's message queue: the backend's native events turned into
// window messages, posted messages, the quit message and window timers, in
// the order Windows hands them out (message_rules.h); and the millisecond
// clock.
#include "windowing.h"

namespace telvo::winapi {
namespace {

// The earliest due timer of the windows the filter lets through, and its
// window.
Timer* DueTimer(HWND filter, uint64_t now, Window** owner)
{
    Timer* best = nullptr;
    for (auto& [handle, w] : State().windows) {
        if (filter && ToHwnd(handle) != filter)
            continue;
        Timer* earlier = EarlierDue(w->timers, now, best);
        if (earlier != best)
            *owner = w.get();
        best = earlier;
    }
    return best;
}

}  // namespace

bool DispatchDueTimer()
{
    uint64_t now = native::NowMs();
    Window* owner = nullptr;
    Timer* t = DueTimer(nullptr, now, &owner);
    if (!t)
        return false;
    MSG m = TakeTimerMessage(ToHwnd(owner->handle), *t, now, true);
    DispatchMessageA(&m);
    return true;
}

}  // namespace telvo::winapi

using namespace telvo::winapi;

BOOL WINAPI PeekMessageA(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    if (!lpMsg)
        return FALSE;
    if (hWnd && !FindWindow(hWnd))
        return FALSE;
    native::PumpEvents();
    bool remove = (wRemoveMsg & PM_REMOVE) != 0;
    if (TakePosted(State().queue, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, remove, timeGetTime()))
        return TRUE;
    if (InRange(WM_TIMER, wMsgFilterMin, wMsgFilterMax)) {
        uint64_t now = native::NowMs();
        Window* owner = nullptr;
        if (Timer* t = DueTimer(hWnd, now, &owner)) {
            *lpMsg = TakeTimerMessage(ToHwnd(owner->handle), *t, now, remove);
            return TRUE;
        }
    }
    return FALSE;
}

BOOL WINAPI TranslateMessage(const MSG* lpMsg) { return IsKeyMessage(lpMsg) ? TRUE : FALSE; }

LRESULT WINAPI DispatchMessageA(const MSG* lpMsg)
{
    if (!lpMsg)
        return 0;
    Window* w = FindWindow(lpMsg->hwnd);
    if (!w)
        return 0;
    // A timer message calls the timer's procedure, if it has one, and only
    // a procedure the window's timer really holds.
    if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(lpMsg->lParam);
        if (HoldsTimerProc(w->timers, proc, lpMsg->wParam))
            proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, timeGetTime());
        return 0;
    }
    return SendToWindow(reinterpret_cast<uintptr_t>(lpMsg->hwnd), lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

void WINAPI PostQuitMessage(int nExitCode)
{
    PostedMessages& q = State().queue;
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
    return ArmTimer(w->timers, nIDEvent, uElapse, lpTimerFunc, native::NowMs());
}

// Milliseconds since an arbitrary start, wrapping at 2^32 (about 49.7 days)
// as on Windows.
DWORD WINAPI timeGetTime(void) { return static_cast<DWORD>(native::NowMs() & 0xffffffffu); }
