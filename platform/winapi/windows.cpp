// Windows: the module, system icons and cursors, window classes, creating,
// showing and destroying windows, activation and focus, the cursor and the
// default window procedure. What the window procedure is told, and when, is
// decided here; the backend only makes, shows and drops the native surface.
#include "windowing.h"

#include <utility>

namespace telvo::winapi {
namespace {

constexpr uintptr_t kModuleHandle = 0x00400000;
// WM_SIZE carries the client area's sides in 16 bits each.
constexpr int kLargestSide = 0x7fff;

// The window procedure is asked once, when the window is first shown,
// whether the screen saver and the monitor's power-down may start; one that
// swallows the commands instead of handing them to DefWindowProcA keeps
// both off while the window lives.
void AskAboutScreenSaver(uintptr_t hwnd)
{
    Windowing& s = State();
    bool refused = false;
    for (auto [command, lParam] :
         {std::pair<WPARAM, LPARAM>{SC_SCREENSAVE, 0}, std::pair<WPARAM, LPARAM>{SC_MONITORPOWER, kMonitorPowerOff}}) {
        // Cleared before each command, or the first one's answer would still stand for the second.
        // DefWindowProcA sets it again if the command reaches it.
        s.defaultHandledSysCommand = false;
        SendToWindow(hwnd, WM_SYSCOMMAND, command, lParam);
        if (!s.defaultHandledSysCommand)
            refused = true;
    }
    // The procedure ran twice above and may have destroyed the window, so it is looked up afresh.
    Window* w = FindWindow(ToHwnd(hwnd));
    if (!w || !refused || w->refusesScreenSaver)
        return;
    w->refusesScreenSaver = true;
    // Counts refusing windows, not refusals: the first turns the hold on, and DestroyWindow lets
    // go when the last of them is destroyed.
    if (s.screenSaverRefusals++ == 0)
        native::HoldScreenSaver(true);
}

}  // namespace
}  // namespace telvo::winapi

using namespace telvo::winapi;

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName)
{
    // The program's own module is the only one there is.
    return lpModuleName ? nullptr : reinterpret_cast<HMODULE>(kModuleHandle);
}

HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName)
{
    return reinterpret_cast<HICON>(SystemIcon(hInstance, lpIconName));
}

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName)
{
    return reinterpret_cast<HCURSOR>(SystemCursor(hInstance, lpCursorName));
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass) { return RegisterWindowClass(State().classes, lpWndClass); }

HWND WINAPI CreateWindowExA(DWORD, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y, int nWidth,
                            int nHeight, HWND hWndParent, HMENU, HINSTANCE, LPVOID)
{
    Windowing& s = State();
    const WNDCLASSA* cls = FindWindowClass(s.classes, lpClassName);
    if (!cls)
        return nullptr;
    if (hWndParent && !FindWindow(hWndParent))
        return nullptr;
    if (nWidth <= 0 || nHeight <= 0 || nWidth > kLargestSide || nHeight > kLargestSide)
        return nullptr;

    auto w = std::make_unique<Window>();
    w->proc = cls->lpfnWndProc;
    w->popup = (dwStyle & WS_POPUP) != 0;
    SurfaceRequest request;
    request.title = lpWindowName ? lpWindowName : "";
    request.x = X;
    request.y = Y;
    request.width = nWidth;
    request.height = nHeight;
    request.style = dwStyle;
    request.hasParent = hWndParent != nullptr;
    // The record has no handle yet and is not in the table, so a failure here just frees it, with
    // no message sent.
    if (!native::CreateSurface(*w, request))
        return nullptr;
    w->handle = NewHandle();
    w->dcHandle = NewHandle();
    uintptr_t handle = w->handle;
    s.windows[handle] = std::move(w);

    // WM_SIZE goes out before the caller has the handle. The procedure may destroy the window
    // while handling it, so each later step goes by handle, not by pointer.
    if (Window* created = FindWindow(ToHwnd(handle)))
        ReportSize(*created);
    if (dwStyle & WS_VISIBLE)
        ShowWindow(ToHwnd(handle), SW_SHOW);
    // Null when the window was destroyed by its own procedure during the messages above.
    return FindWindow(ToHwnd(handle)) ? ToHwnd(handle) : nullptr;
}

BOOL WINAPI DestroyWindow(HWND hWnd)
{
    Windowing& s = State();
    Window* w = FindWindow(hWnd);
    // The flag makes a nested DestroyWindow, say from the handler of the destroy message, fail
    // instead of starting a second teardown.
    if (!w || w->destroying)
        return FALSE;
    uintptr_t handle = w->handle;
    w->destroying = true;
    // The deactivation and both destroy messages are sent while the window is still in the table,
    // as SendToWindow finds the procedure there.
    if (w->reportedActive)
        ReportActivation(*w, false, w->reportedMinimized);
    SendToWindow(handle, kWmDestroy, 0, 0);
    SendToWindow(handle, kWmNcDestroy, 0, 0);

    w = FindWindow(hWnd);
    if (!w)
        return TRUE;
    w->timers.clear();
    PurgeMessagesOf(s.queue, hWnd);
    if (s.focus == handle)
        s.focus = 0;
    // The context outlives the window: it is detached while the window's native surface still
    // exists, stays in the contexts table and can be made current with another window later.
    if (s.currentDcWindow == handle) {
        native::DetachContext(*w);
        s.currentContext = 0;
        s.currentDcWindow = 0;
    }
    if (w->refusesScreenSaver && --s.screenSaverRefusals == 0)
        native::HoldScreenSaver(false);
    s.windows.erase(handle);
    return TRUE;
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow)
{
    Windowing& s = State();
    Window* w = FindWindow(hWnd);
    if (!w)
        return FALSE;
    uintptr_t handle = w->handle;
    BOOL wasVisible = w->visible ? TRUE : FALSE;

    // Hiding takes this branch; any other command shows the window in the same way.
    if (nCmdShow == SW_HIDE) {
        native::HideSurface(*w);
        w->visible = false;
        if (s.focus == handle)
            s.focus = 0;
        ReportActivation(*w, false, w->reportedMinimized);
        return wasVisible;
    }

    // Read before everShown is set, as it also decides below whether the screen saver question is
    // asked.
    bool firstShow = !w->everShown;
    native::ShowSurface(*w, firstShow);
    w->visible = true;
    w->everShown = true;
    // Showing activates the window.
    s.focus = handle;
    // Focus is set first, so a procedure that calls GetFocus while handling WM_ACTIVATE already
    // sees this window.
    ReportActivation(*w, true, w->minimized);
    // Each report can run code that destroys the window, so it is looked up again before the size
    // and before the screen saver question.
    if ((w = FindWindow(hWnd)))
        ReportSize(*w);
    if (firstShow && FindWindow(hWnd))
        AskAboutScreenSaver(handle);
    return wasVisible;
}

BOOL WINAPI SetForegroundWindow(HWND hWnd)
{
    Window* w = FindWindow(hWnd);
    if (!w)
        return FALSE;
    native::RaiseSurface(*w);
    State().focus = w->handle;
    ReportActivation(*w, true, w->minimized);
    return TRUE;
}

HWND WINAPI SetFocus(HWND hWnd)
{
    Windowing& s = State();
    // A focus handle whose window is gone is returned as null.
    HWND previous = FindWindow(ToHwnd(s.focus)) ? ToHwnd(s.focus) : nullptr;
    if (!hWnd) {
        s.focus = 0;
        return previous;
    }
    Window* w = FindWindow(hWnd);
    if (!w)
        return nullptr;
    // A window not shown still becomes the focus window in the records and is told it is active;
    // only the native call is left out.
    if (w->visible)
        native::FocusSurface(*w);
    s.focus = w->handle;
    ReportActivation(*w, true, w->minimized);
    return previous;
}

HWND WINAPI GetFocus(void)
{
    uintptr_t focus = State().focus;
    return FindWindow(ToHwnd(focus)) ? ToHwnd(focus) : nullptr;
}

int WINAPI ShowCursor(BOOL bShow)
{
    Windowing& s = State();
    // The count starts at 0 and the cursor shows from 0 up: one hide gives -1, and after two hides
    // it takes two shows to bring it back.
    s.cursorCount += bShow ? 1 : -1;
    native::ShowCursor(s.cursorCount >= 0);
    return s.cursorCount;
}

// Closing runs in steps: Alt+F4 sends WM_SYSCOMMAND, that sends WM_CLOSE, and that destroys the
// window. Each step goes back through the window's own procedure, so the program can stop it by
// not passing the message on here.
LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    switch (Msg) {
    case WM_SYSKEYDOWN:
        // Alt+F4 is the keyboard's close command.
        if (wParam == VK_F4 && (lParam & kKeyAltDown))
            return SendToWindow(reinterpret_cast<uintptr_t>(hWnd), WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits are masked off before comparing, so 0xF063 still counts as SC_CLOSE,
        // 0xF060.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: return SendToWindow(reinterpret_cast<uintptr_t>(hWnd), WM_CLOSE, 0, 0);
        case SC_SCREENSAVE:
        // Tells AskAboutScreenSaver that the procedure passed the command on, which means it does
        // not refuse.
        case SC_MONITORPOWER: State().defaultHandledSysCommand = true; return 0;
        default: return 0;
        }
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    default: return 0;
    }
}
