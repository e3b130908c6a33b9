// Device contexts, pixel formats, OpenGL rendering contexts and the swap.
// Every window has one private device context (as with CS_OWNDC) and offers
// one pixel format, number 1 (pixel_format.h), of the depth its surface
// has; a context is made for a window whose format is set and is current
// with one window's DC at a time.
#include "pixel_format.h"
#include "windowing.h"

namespace telvo::winapi {
namespace {

constexpr int kTheFormat = 1;

void ReleaseCurrent()
{
    Windowing& s = State();
    if (!s.currentContext)
        return;
    native::ReleaseCurrent(FindWindow(ToHwnd(s.currentDcWindow)));
    s.currentContext = 0;
    s.currentDcWindow = 0;
}

}  // namespace
}  // namespace telvo::winapi

using namespace telvo::winapi;

HDC WINAPI GetDC(HWND hWnd)
{
    Window* w = FindWindow(hWnd);
    return w ? ToHdc(w->dcHandle) : nullptr;
}

int WINAPI ReleaseDC(HWND hWnd, HDC hDC)
{
    // A private DC is not given back; releasing it just succeeds.
    Window* w = FindWindow(hWnd);
    return (w && hDC && w->dcHandle == reinterpret_cast<uintptr_t>(hDC)) ? 1 : 0;
}

int WINAPI ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* ppfd)
{
    Window* w = FindWindowOfDc(hdc);
    if (!w || !ppfd || ppfd->nSize != sizeof(PIXELFORMATDESCRIPTOR) || ppfd->nVersion != 1)
        return 0;
    return OffersPixelFormat(*ppfd, w->format.colorBits, w->format.depthBits) ? kTheFormat : 0;
}

BOOL WINAPI SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR*)
{
    Window* w = FindWindowOfDc(hdc);
    if (!w || format != kTheFormat)
        return FALSE;
    // A window's pixel format is set once for its life.
    if (w->pixelFormat != 0)
        return w->pixelFormat == format ? TRUE : FALSE;
    w->pixelFormat = format;
    return TRUE;
}

HGLRC WINAPI wglCreateContext(HDC hdc)
{
    Windowing& s = State();
    Window* w = FindWindowOfDc(hdc);
    if (!w || w->pixelFormat == 0)
        return nullptr;
    auto c = std::make_unique<RenderingContext>();
    c->format = w->format;
    // A new context is not current, as with WGL.
    if (!native::CreateContext(*c, *w))
        return nullptr;
    c->handle = NewHandle();
    uintptr_t handle = c->handle;
    s.contexts[handle] = std::move(c);
    return ToHglrc(handle);
}

BOOL WINAPI wglMakeCurrent(HDC hdc, HGLRC hglrc)
{
    Windowing& s = State();
    if (!hglrc) {
        ReleaseCurrent();
        return TRUE;
    }
    RenderingContext* c = FindContext(hglrc);
    Window* w = FindWindowOfDc(hdc);
    if (!c || !w || w->pixelFormat == 0)
        return FALSE;
    if (!native::MakeCurrent(*c, *w))
        return FALSE;
    s.currentContext = c->handle;
    s.currentDcWindow = w->handle;
    return TRUE;
}

BOOL WINAPI wglDeleteContext(HGLRC hglrc)
{
    Windowing& s = State();
    RenderingContext* c = FindContext(hglrc);
    if (!c)
        return FALSE;
    if (s.currentContext == c->handle)
        ReleaseCurrent();
    s.contexts.erase(c->handle);
    return TRUE;
}

BOOL WINAPI SwapBuffers(HDC hdc)
{
    Windowing& s = State();
    Window* w = FindWindowOfDc(hdc);
    if (!w || w->pixelFormat == 0)
        return FALSE;
    if (s.currentDcWindow != w->handle)
        return FALSE;
    bool drawn = DrawnSinceSwap();
    native::Present(*w, drawn);
    SetDrawnSinceSwap(false);
    return TRUE;
}
