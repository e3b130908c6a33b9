// Presenting what the program draws. The program's loop swaps on every idle
// pass, also when nothing was drawn (the show's 7-second hold between two
// pictures). OpenGL leaves the back buffer undefined after a swap, and
// drivers that flip buffers then show whatever it held: stale or garbage
// frames in turn. So a swap presents only a frame that was drawn since the
// swap before; otherwise the screen keeps the last one, and the call waits
// about one refresh instead, as a swap waiting for the retrace would, so the
// hold does not become a busy loop.
//
// (Drawing into a framebuffer of the layer's own and copying it to the back
// buffer on every swap shows the same, but the copy cost about a fifth of
// the frame rate under Mesa's software GL: see bench/README-fps.md.)
#include "platform_state.h"

namespace telvo::sdl {
namespace {

constexpr int kAssumedRefreshHz = 60;

void WaitOneRefresh(const Window& w)
{
    SDL_DisplayMode mode;
    int hz = 0;
    if (SDL_GetWindowDisplayMode(w.sdl.get(), &mode) == 0) hz = mode.refresh_rate;
    if (hz <= 0) hz = kAssumedRefreshHz;
    SDL_Delay(static_cast<Uint32>(1000 / hz));
}

}  // namespace

void PresentFrame(Window& w, bool drawn)
{
    if (drawn) SDL_GL_SwapWindow(w.sdl.get());
    else WaitOneRefresh(w);
}

}  // namespace telvo::sdl
