// The client area a full-screen window shows the program in a changed mode:
// the mode's size, whatever size the window system gave the window. A Wayland
// compositor keeps the screen at its own size (natively, or through Xwayland
// under a window manager that sizes a full-screen window to the screen), so
// there the layer itself shows the picture as a monitor in that mode would:
// scaled to the screen's full height (or width), centred, never stretched,
// black bars on a wider screen. The program's viewport is mapped into that
// rectangle of the real drawable when it is set, which costs nothing per
// frame; the program's glClear clears the whole drawable, bars included
// (glClear ignores the viewport), in its clear colour, black.
//
// glViewport is wrapped at link time, as the drawing calls are
// (drawing_watch.cpp).
#include "display_modes.h"
#include "fitted_area.h"
#include "fitted_viewport.h"

#include <GL/gl.h>

#include <cstdint>

extern "C" void __real_glViewport(GLint x, GLint y, GLsizei width, GLsizei height);

namespace telvo::sdl {
namespace {

// The last viewport the program set, in its client area's coordinates.
struct ProgramViewport {
    bool set = false;
    GLint x = 0, y = 0;
    GLsizei width = 0, height = 0;
};
ProgramViewport programViewport;

// The window whose client area the current context draws, when it is fitted
// to a drawable of another size; false otherwise.
bool FittedSizes(int& clientWidth, int& clientHeight, int& drawableWidth, int& drawableHeight)
{
    Window* w = winapi::FindWindow(winapi::ToHwnd(winapi::State().currentDcWindow));
    const std::optional<SDL_DisplayMode>& mode = ChangedMode();
    if (!w || !SdlWindowOf(*w) || !w->native->fullscreenMode || !mode)
        return false;
    clientWidth = mode->w;
    clientHeight = mode->h;
    SDL_GL_GetDrawableSize(SdlWindowOf(*w), &drawableWidth, &drawableHeight);
    if (drawableWidth <= 0 || drawableHeight <= 0)
        return false;
    return drawableWidth != clientWidth || drawableHeight != clientHeight;
}

// Client x (or y) to drawable x, for a fitted extent starting at offset.
GLint Scale(int64_t v, int64_t fitted, int64_t client, int64_t offset)
{
    return static_cast<GLint>(offset + v * fitted / client);
}

void SetMapped(const ProgramViewport& v)
{
    int cw, ch, dw, dh;
    if (!FittedSizes(cw, ch, dw, dh)) {
        __real_glViewport(v.x, v.y, v.width, v.height);
        return;
    }
    winapi::FittedRect r = winapi::FitClientArea(cw, ch, dw, dh);
    GLint x0 = Scale(v.x, r.width, cw, r.x);
    GLint y0 = Scale(v.y, r.height, ch, r.y);
    GLint x1 = Scale(int64_t{v.x} + v.width, r.width, cw, r.x);
    GLint y1 = Scale(int64_t{v.y} + v.height, r.height, ch, r.y);
    __real_glViewport(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace

void RefitViewport()
{
    if (programViewport.set && winapi::State().currentContext)
        SetMapped(programViewport);
}

}  // namespace telvo::sdl

extern "C" void __wrap_glViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    using namespace telvo::sdl;
    // Without a current context the call changes nothing, and nothing is
    // kept to be set later either.
    if (!telvo::winapi::State().currentContext)
        return __real_glViewport(x, y, width, height);
    programViewport = {true, x, y, width, height};
    SetMapped(programViewport);
}
