// Window classes, the window, showing, focus, the cursor and the default
// window procedure. The page has one canvas, so the layer has one window:
// the canvas is its client area, at the size the program asks for (the page
// scales it to what the browser window or the screen offers, aspect kept).
#include "fixed_function.h"
#include "web_layer.h"

extern "C" {
void telvo_page_set_title(const char* title);
void telvo_page_show_canvas(int shown);
void telvo_page_set_canvas_size(int width, int height);
void telvo_page_show_cursor(int shown);
}

namespace telvo::web {
namespace {

constexpr uintptr_t kModuleHandle = 0x00400000;
constexpr UINT kWmDestroy = 0x0002;
constexpr UINT kWmNcDestroy = 0x0082;
constexpr LPARAM kMonitorPowerOff = 2;

}  // namespace
}  // namespace telvo::web

using namespace telvo::web;
namespace winapi = telvo::winapi;

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName)
{
    return lpModuleName ? nullptr : reinterpret_cast<HMODULE>(kModuleHandle);
}

HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName)
{
    return reinterpret_cast<HICON>(winapi::SystemIcon(hInstance, lpIconName));
}

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName)
{
    return reinterpret_cast<HCURSOR>(winapi::SystemCursor(hInstance, lpCursorName));
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass)
{
    return winapi::RegisterWindowClass(State().classes, lpWndClass);
}

HWND WINAPI CreateWindowExA(DWORD, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int, int, int nWidth,
                            int nHeight, HWND hWndParent, HMENU, HINSTANCE, LPVOID)
{
    PlatformState& s = State();
    const WNDCLASSA* cls = winapi::FindWindowClass(s.classes, lpClassName);
    if (!cls)
        return nullptr;
    // The canvas is the one window there is, and it has no parent.
    if (hWndParent || s.window)
        return nullptr;
    if (nWidth <= 0 || nHeight <= 0 || nWidth > 0x7fff || nHeight > 0x7fff)
        return nullptr;

    auto w = std::make_unique<Window>();
    w->handle = NewHandle();
    w->dcHandle = NewHandle();
    w->proc = cls->lpfnWndProc;
    w->popup = (dwStyle & WS_POPUP) != 0;
    // A page has no frame to take from the outer size: the canvas is the
    // whole window.
    w->width = nWidth;
    w->height = nHeight;
    uintptr_t handle = w->handle;
    s.window = std::move(w);
    telvo_page_set_canvas_size(nWidth, nHeight);
    telvo_page_set_title(lpWindowName ? lpWindowName : "");

    if (Window* created = FindWindow(ToHwnd(handle)))
        ReportSize(*created);
    if (dwStyle & WS_VISIBLE)
        ShowWindow(ToHwnd(handle), SW_SHOW);
    return FindWindow(ToHwnd(handle)) ? ToHwnd(handle) : nullptr;
}

BOOL WINAPI DestroyWindow(HWND hWnd)
{
    PlatformState& s = State();
    Window* w = FindWindow(hWnd);
    if (!w || w->destroying)
        return FALSE;
    uintptr_t handle = w->handle;
    w->destroying = true;
    if (w->reportedActive)
        ReportActivation(*w, false, w->reportedMinimized);
    SendToWindow(handle, kWmDestroy, 0, 0);
    SendToWindow(handle, kWmNcDestroy, 0, 0);
    PurgeMessagesOf(handle);
    if (s.focus == handle)
        s.focus = 0;
    s.contextCurrent = false;
    telvo::web::gl::MakeCurrent(false);
    telvo_page_show_canvas(0);
    s.window.reset();
    return TRUE;
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow)
{
    PlatformState& s = State();
    Window* w = FindWindow(hWnd);
    if (!w)
        return FALSE;
    BOOL wasVisible = w->visible ? TRUE : FALSE;
    if (nCmdShow == SW_HIDE) {
        telvo_page_show_canvas(0);
        w->visible = false;
        if (s.focus == w->handle)
            s.focus = 0;
        ReportActivation(*w, false, w->reportedMinimized);
        return wasVisible;
    }
    bool firstShow = !w->visible;
    telvo_page_show_canvas(1);
    w->visible = true;
    s.focus = w->handle;
    ReportActivation(*w, true, w->hidden);
    if (firstShow && (w = FindWindow(hWnd))) {
        // Asked once whether the screen saver may start; the page has none
        // to hold off, so the answer changes nothing.
        SendToWindow(w->handle, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
        if (FindWindow(hWnd))
            SendToWindow(w->handle, WM_SYSCOMMAND, SC_MONITORPOWER, kMonitorPowerOff);
    }
    return wasVisible;
}

BOOL WINAPI SetForegroundWindow(HWND hWnd)
{
    Window* w = FindWindow(hWnd);
    if (!w)
        return FALSE;
    State().focus = w->handle;
    ReportActivation(*w, true, w->hidden);
    return TRUE;
}

HWND WINAPI SetFocus(HWND hWnd)
{
    PlatformState& s = State();
    HWND previous = FindWindow(ToHwnd(s.focus)) ? ToHwnd(s.focus) : nullptr;
    if (!hWnd) {
        s.focus = 0;
        return previous;
    }
    Window* w = FindWindow(hWnd);
    if (!w)
        return nullptr;
    s.focus = w->handle;
    ReportActivation(*w, true, w->hidden);
    return previous;
}

HWND WINAPI GetFocus(void)
{
    uintptr_t focus = State().focus;
    return FindWindow(ToHwnd(focus)) ? ToHwnd(focus) : nullptr;
}

int WINAPI ShowCursor(BOOL bShow)
{
    PlatformState& s = State();
    s.cursorCount += bShow ? 1 : -1;
    telvo_page_show_cursor(s.cursorCount >= 0);
    return s.cursorCount;
}

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    constexpr LPARAM kAltDown = LPARAM{1} << 29;
    switch (Msg) {
    case WM_SYSKEYDOWN:
        // Alt+F4 is the keyboard's close command.
        if (wParam == VK_F4 && (lParam & kAltDown))
            return SendToWindow(reinterpret_cast<uintptr_t>(hWnd), WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE)
            return SendToWindow(reinterpret_cast<uintptr_t>(hWnd), WM_CLOSE, 0, 0);
        return 0;
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    default: return 0;
    }
}
