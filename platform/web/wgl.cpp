// Device contexts, pixel formats, the OpenGL rendering context and the swap.
// The window offers one pixel format, number 1: double-buffered RGBA with a
// depth buffer, no alpha, accumulation, stencil or auxiliary buffers, as a
// WebGL canvas draws. The rendering context is the OpenGL 1.1 of gl/ over
// the canvas's WebGL context.
//
// A swap hands the frame to the browser, which shows it at the display's
// next refresh: SwapBuffers waits for the next animation frame, as a
// Windows swap waits for the retrace. On a display faster than 60 Hz it
// lets animation frames pass on the shared pace's schedule
// (platform/pace), so the show keeps the pace it was made for.
#include "fixed_function.h"
#include "frame_pacer.h"
#include "pixel_format.h"
#include "web_layer.h"

extern "C" {
int telvo_page_create_gl(int depthBits);
double telvo_page_wait_frame(void);
void telvo_page_log_swap(int drawn);
int telvo_page_held(void);
}

namespace telvo::web {
namespace {

constexpr int kTheFormat = 1;
constexpr int kColorBits = 24;
constexpr int kDepthBits = 16;

// Animation frames come a little early now and then; one that early still
// counts as the one due.
constexpr double kEarlyMs = 2.0;

// Every swap takes one animation frame: the frame the display refreshes
// with, whether it shows a new picture or not. So to the pacer each swap
// presents, and a display at 60 Hz paces them by its refresh alone.
pace::FramePacer pacer(true);

pace::FramePacer::Micros ToMicros(double ms) { return static_cast<pace::FramePacer::Micros>(ms * 1000.0); }

// Waits for the animation frame that shows the frame just drawn: the next
// one, or on a faster display the first at or after the time the pace
// allows.
void WaitForPresent()
{
    double t = telvo_page_wait_frame();
    pace::FramePacer::Micros at = pacer.SwapAt(ToMicros(t), true);
    while (ToMicros(t + kEarlyMs) < at)
        t = telvo_page_wait_frame();
    pacer.Swapped(ToMicros(t), true);
}

}  // namespace
}  // namespace telvo::web

using namespace telvo::web;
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
    if (!FindWindowOfDc(hdc) || !ppfd || ppfd->nSize != sizeof(PIXELFORMATDESCRIPTOR) || ppfd->nVersion != 1)
        return 0;
    return winapi::OffersPixelFormat(*ppfd, kColorBits, kDepthBits) ? kTheFormat : 0;
}

BOOL WINAPI SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR*)
{
    Window* w = FindWindowOfDc(hdc);
    if (!w || format != kTheFormat)
        return FALSE;
    if (w->pixelFormat != 0)
        return w->pixelFormat == format ? TRUE : FALSE;
    w->pixelFormat = format;
    return TRUE;
}

HGLRC WINAPI wglCreateContext(HDC hdc)
{
    PlatformState& s = State();
    Window* w = FindWindowOfDc(hdc);
    // The canvas has one WebGL context for its life.
    if (!w || w->pixelFormat == 0 || s.context)
        return nullptr;
    int version = telvo_page_create_gl(kDepthBits);
    if (version == 0)
        return nullptr;
    s.webglVersion = version;
    telvo::web::gl::ContextMade(version);
    s.context = NewHandle();
    s.contextCurrent = false;
    return ToHglrc(s.context);
}

BOOL WINAPI wglMakeCurrent(HDC hdc, HGLRC hglrc)
{
    PlatformState& s = State();
    if (!hglrc) {
        s.contextCurrent = false;
        telvo::web::gl::MakeCurrent(false);
        return TRUE;
    }
    Window* w = FindWindowOfDc(hdc);
    if (!w || w->pixelFormat == 0 || !s.context || reinterpret_cast<uintptr_t>(hglrc) != s.context)
        return FALSE;
    s.contextCurrent = true;
    telvo::web::gl::MakeCurrent(true);
    return TRUE;
}

BOOL WINAPI wglDeleteContext(HGLRC hglrc)
{
    PlatformState& s = State();
    if (!s.context || reinterpret_cast<uintptr_t>(hglrc) != s.context)
        return FALSE;
    s.context = 0;
    s.contextCurrent = false;
    telvo::web::gl::MakeCurrent(false);
    return TRUE;
}

BOOL WINAPI SwapBuffers(HDC hdc)
{
    PlatformState& s = State();
    Window* w = FindWindowOfDc(hdc);
    if (!w || w->pixelFormat == 0 || !s.contextCurrent)
        return FALSE;
    // A canvas keeps showing its last frame until something is drawn into
    // it again, so a swap with nothing drawn (the hold between two
    // pictures) leaves the screen as it is; it waits all the same.
    telvo::web::gl::Flush();
    bool drawn = telvo::web::gl::DrawnSinceSwap();
    WaitForPresent();
    telvo::web::gl::SetDrawnSinceSwap(false);
    telvo_page_log_swap(drawn ? 1 : 0);
    // Kept on the screen for a test that looks at a given frame.
    while (telvo_page_held())
        telvo_page_wait_frame();
    return TRUE;
}
