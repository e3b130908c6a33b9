// Window classes, windows, showing, focus, the cursor and the default window
// procedure.
#include "layer_hooks.h"
#include "platform_state.h"

#include <algorithm>
#include <cctype>

namespace telvo::sdl {
namespace {

constexpr DWORD kWsThickFrame = 0x00040000L;
constexpr DWORD kWsCaption = 0x00C00000L;
constexpr uintptr_t kModuleHandle = 0x00400000;

// The pixel format every window offers: what SDL was asked for when the
// window was created (SDL refuses to create the window otherwise).
void SetGlAttributes()
{
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // SDL's default 2.1 request without a profile gives a legacy context,
    // which on Mesa is a full compatibility context (GL 1.1 immediate mode).
}

// The window procedure is asked whether the screen saver and the monitor's
// power-down may start; one that swallows the commands instead of handing
// them to DefWindowProcA keeps both off while the window lives.
void AskAboutScreenSaver(uintptr_t hwnd)
{
    PlatformState& s = State();
    bool refused = false;
    for (auto [command, lParam] :
         {std::pair<WPARAM, LPARAM>{SC_SCREENSAVE, 0}, std::pair<WPARAM, LPARAM>{SC_MONITORPOWER, kMonitorPowerOff}}) {
        s.defaultHandledSysCommand = false;
        SendToWindow(hwnd, WM_SYSCOMMAND, command, lParam);
        if (!s.defaultHandledSysCommand)
            refused = true;
    }
    Window* w = FindWindow(ToHwnd(hwnd));
    if (!w || !refused || w->refusesScreenSaver)
        return;
    w->refusesScreenSaver = true;
    if (s.screenSaverRefusals++ == 0)
        SDL_DisableScreenSaver();
}

// A decorated window's outer size is what the program asked for; the frame
// is known only once the window manager has framed the mapped window.
void FitFrame(Window& w)
{
    if (w.popup || !w.sdl)
        return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(w.sdl.get(), &top, &left, &bottom, &right) != 0)
        return;
    if (top + left + bottom + right == 0)
        return;
    int cw = std::max(1, w.outerWidth - left - right);
    int ch = std::max(1, w.outerHeight - top - bottom);
    SDL_SetWindowSize(w.sdl.get(), cw, ch);
}

bool IsMinimized(const Window& w) { return w.minimized; }

}  // namespace
}  // namespace telvo::sdl

using namespace telvo::sdl;

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName)
{
    // The program's own module is the only one there is.
    return lpModuleName ? nullptr : reinterpret_cast<HMODULE>(kModuleHandle);
}

HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName)
{
    return reinterpret_cast<HICON>(telvo::winapi::SystemIcon(hInstance, lpIconName));
}

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName)
{
    return reinterpret_cast<HCURSOR>(telvo::winapi::SystemCursor(hInstance, lpCursorName));
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass)
{
    return telvo::winapi::RegisterWindowClass(State().classes, lpWndClass);
}

HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                            int nWidth, int nHeight, HWND hWndParent, HMENU, HINSTANCE, LPVOID)
{
    PlatformState& s = State();
    const WNDCLASSA* cls = telvo::winapi::FindWindowClass(s.classes, lpClassName);
    if (!cls)
        return nullptr;
    if (hWndParent && !FindWindow(hWndParent))
        return nullptr;
    if (nWidth <= 0 || nHeight <= 0 || !EnsureVideo())
        return nullptr;

    bool popup = (dwStyle & WS_POPUP) != 0;
    bool fullscreen = popup && s.changedMode.has_value();
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (popup)
        flags |= SDL_WINDOW_BORDERLESS;
    else if (!(dwStyle & kWsCaption))
        flags |= SDL_WINDOW_BORDERLESS;
    if (!popup && (dwStyle & kWsThickFrame))
        flags |= SDL_WINDOW_RESIZABLE;

    // The offscreen display shows its one window over the whole display.
    int width = Offscreen() ? Hooks().offscreenWidth : nWidth;
    int height = Offscreen() ? Hooks().offscreenHeight : nHeight;
    if (fullscreen) {
        FullScreenStart start = FullScreenWindowStart();
        flags |= start.flags;
        X = start.x;
        Y = start.y;
        width = start.width;
        height = start.height;
    }
    SetGlAttributes();
    SdlWindowPtr sdl(SDL_CreateWindow(lpWindowName ? lpWindowName : "", X, Y, width, height, flags));
    if (!sdl)
        return nullptr;

    auto w = std::make_unique<Window>();
    w->handle = NewHandle();
    w->dcHandle = NewHandle();
    w->proc = cls->lpfnWndProc;
    w->style = dwStyle;
    w->exStyle = dwExStyle;
    w->popup = popup;
    w->fullscreenMode = fullscreen;
    w->outerWidth = nWidth;
    w->outerHeight = nHeight;
    w->format.colorBits = SDL_BITSPERPIXEL(SDL_GetWindowPixelFormat(sdl.get()));
    w->format.depthBits = 16;
    w->sdl = std::move(sdl);
    if (fullscreen && !ApplyChangedModeTo(*w))
        return nullptr;
    uintptr_t handle = w->handle;
    s.windows[handle] = std::move(w);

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

    w = FindWindow(hWnd);
    if (!w)
        return TRUE;
    w->timers.clear();
    PurgeMessagesOf(handle);
    if (s.focus == handle)
        s.focus = 0;
    if (s.currentDcWindow == handle) {
        // The context stays alive; it just has no drawable any more.
        SDL_GL_MakeCurrent(w->sdl.get(), nullptr);
        s.currentContext = 0;
        s.currentDcWindow = 0;
    }
    if (w->refusesScreenSaver && --s.screenSaverRefusals == 0)
        SDL_EnableScreenSaver();
    s.windows.erase(handle);
    return TRUE;
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow)
{
    PlatformState& s = State();
    Window* w = FindWindow(hWnd);
    if (!w)
        return FALSE;
    uintptr_t handle = w->handle;
    BOOL wasVisible = w->visible ? TRUE : FALSE;

    if (nCmdShow == SW_HIDE) {
        SDL_HideWindow(w->sdl.get());
        w->visible = false;
        if (s.focus == handle)
            s.focus = 0;
        ReportActivation(*w, false, w->reportedMinimized);
        return wasVisible;
    }

    if (!Offscreen())
        SDL_ShowWindow(w->sdl.get());
    w->visible = true;
    bool firstShow = !w->everShown;
    w->everShown = true;
    if (firstShow)
        FitFrame(*w);
    // A window system tells a window later that it was made to fill the
    // screen; the offscreen display does the same through the queue, so the
    // report comes after whatever the program set up while showing.
    if (firstShow && Offscreen() &&
        (w->outerWidth != Hooks().offscreenWidth || w->outerHeight != Hooks().offscreenHeight))
        PostSizeReport(*w);
    // Showing activates the window.
    s.focus = handle;
    ReportActivation(*w, true, IsMinimized(*w));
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
    if (!Offscreen())
        SDL_RaiseWindow(w->sdl.get());
    State().focus = w->handle;
    ReportActivation(*w, true, IsMinimized(*w));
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
    if (w->visible && !Offscreen())
        SDL_SetWindowInputFocus(w->sdl.get());
    s.focus = w->handle;
    ReportActivation(*w, true, IsMinimized(*w));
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
    if (s.video && s.video->ok())
        SDL_ShowCursor(s.cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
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
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: return SendToWindow(reinterpret_cast<uintptr_t>(hWnd), WM_CLOSE, 0, 0);
        case SC_SCREENSAVE:
        case SC_MONITORPOWER: State().defaultHandledSysCommand = true; return 0;
        default: return 0;
        }
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    default: return 0;
    }
}
