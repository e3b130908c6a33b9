// SDL's GL contexts behind the program's rendering contexts, and the swap
// (platform/winapi/backend.h). Swaps wait for the vertical retrace, at the
// show's pace (presentation.cpp), unless a hook takes the frame in place of
// the screen.
#include "frame_log.h"
#include "layer_hooks.h"
#include "presentation.h"
#include "sdl_window.h"

namespace telvo::winapi::native {

using namespace telvo::sdl;

bool CreateContext(RenderingContext& c, Window& w)
{
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    SDL_GLContext context = SDL_GL_CreateContext(SdlWindowOf(w));
    // SDL makes a new context current; WGL does not.
    if (previous)
        SDL_GL_MakeCurrent(previousWindow, previous);
    else
        SDL_GL_MakeCurrent(SdlWindowOf(w), nullptr);
    if (!context)
        return false;
    c.native.reset(new NativeContext);
    c.native->context = context;
    return true;
}

bool MakeCurrent(RenderingContext& c, Window& w)
{
    if (SDL_GL_MakeCurrent(SdlWindowOf(w), c.native->context) != 0)
        return false;
    if (!c.native->swapIntervalSet) {
        // Swaps wait for the vertical retrace, as a Windows program's do
        // when it never sets the interval (the swap-control extension's
        // default). The first swap chooses the interval that gives the
        // show's pace on this display (presentation.cpp). The driver's and
        // the user's own settings (Mesa's vblank_mode, a driver's control
        // panel) still decide over these requests, as for any program.
        SDL_GL_SetSwapInterval(1);
        c.native->swapIntervalSet = true;
    }
    return true;
}

void ReleaseCurrent(Window* drawable)
{
    if (const auto& ending = Hooks().contextEnding)
        ending();
    SDL_GL_MakeCurrent(drawable ? SdlWindowOf(*drawable) : nullptr, nullptr);
}

// The context stays alive; it just has no drawable any more.
void DetachContext(Window& w) { SDL_GL_MakeCurrent(SdlWindowOf(w), nullptr); }

void Present(Window& w, bool drawn)
{
    // The hook takes the frame in place of the screen.
    if (const auto& present = Hooks().present)
        present(drawn);
    else
        PresentFrame(w, drawn);
    LogFrameSwap(drawn);
}

}  // namespace telvo::winapi::native
