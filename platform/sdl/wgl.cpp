// Device contexts, pixel formats and OpenGL rendering contexts. Every window
// has one private device context (as with CS_OWNDC) and offers one pixel
// format, number 1: double-buffered RGBA of the window's colour depth, at
// least 16 depth bits, no alpha, accumulation, stencil or auxiliary buffers.
#include "layer_hooks.h"
#include "pixel_format.h"
#include "platform_state.h"

namespace telvo::sdl {
namespace {

constexpr int kTheFormat = 1;

void ReleaseCurrent()
{
    PlatformState& s = State();
    if (!s.currentContext)
        return;
    if (const auto& ending = Hooks().contextEnding)
        ending();
    Window* w = FindWindow(ToHwnd(s.currentDcWindow));
    SDL_GL_MakeCurrent(w ? w->sdl.get() : nullptr, nullptr);
    s.currentContext = 0;
    s.currentDcWindow = 0;
}

}  // namespace
}  // namespace telvo::sdl

using namespace telvo::sdl;
namespace winapi = telvo::winapi;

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
    return winapi::OffersPixelFormat(*ppfd, w->format.colorBits, w->format.depthBits) ? kTheFormat : 0;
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
    PlatformState& s = State();
    Window* w = FindWindowOfDc(hdc);
    if (!w || w->pixelFormat == 0)
        return nullptr;
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    SDL_GLContext context = SDL_GL_CreateContext(w->sdl.get());
    // SDL makes a new context current; WGL does not.
    if (previous)
        SDL_GL_MakeCurrent(previousWindow, previous);
    else
        SDL_GL_MakeCurrent(w->sdl.get(), nullptr);
    if (!context)
        return nullptr;
    auto c = std::make_unique<RenderingContext>();
    c->handle = NewHandle();
    c->context = context;
    c->format = w->format;
    uintptr_t handle = c->handle;
    s.contexts[handle] = std::move(c);
    return ToHglrc(handle);
}

BOOL WINAPI wglMakeCurrent(HDC hdc, HGLRC hglrc)
{
    PlatformState& s = State();
    if (!hglrc) {
        ReleaseCurrent();
        return TRUE;
    }
    RenderingContext* c = FindContext(hglrc);
    Window* w = FindWindowOfDc(hdc);
    if (!c || !w || w->pixelFormat == 0)
        return FALSE;
    if (SDL_GL_MakeCurrent(w->sdl.get(), c->context) != 0)
        return FALSE;
    s.currentContext = c->handle;
    s.currentDcWindow = w->handle;
    if (!c->swapIntervalSet) {
        // Swaps wait for the vertical retrace, as a Windows program's do
        // when it never sets the interval (the swap-control extension's
        // default). The first swap chooses the interval that gives the
        // show's pace on this display (presentation.cpp). The driver's and
        // the user's own settings (Mesa's vblank_mode, a driver's control
        // panel) still decide over these requests, as for any program.
        SDL_GL_SetSwapInterval(1);
        c->swapIntervalSet = true;
    }
    return TRUE;
}

BOOL WINAPI wglDeleteContext(HGLRC hglrc)
{
    PlatformState& s = State();
    RenderingContext* c = FindContext(hglrc);
    if (!c)
        return FALSE;
    if (s.currentContext == c->handle)
        ReleaseCurrent();
    SDL_GL_DeleteContext(c->context);
    s.contexts.erase(c->handle);
    return TRUE;
}

BOOL WINAPI SwapBuffers(HDC hdc)
{
    PlatformState& s = State();
    Window* w = FindWindowOfDc(hdc);
    if (!w || w->pixelFormat == 0)
        return FALSE;
    if (s.currentDcWindow != w->handle)
        return FALSE;
    bool drawn = DrawnSinceSwap();
    // The hook takes the frame in place of the screen.
    if (const auto& present = Hooks().present)
        present(drawn);
    else
        PresentFrame(*w, drawn);
    SetDrawnSinceSwap(false);
    LogFrameSwap(drawn);
    return TRUE;
}
