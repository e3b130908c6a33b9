// Presenting what the program draws. The program's loop swaps on every idle
// pass, also when nothing was drawn (the show's 7-second hold between two
// pictures). OpenGL leaves the back buffer undefined after a swap, and
// drivers that flip buffers then show whatever it held: stale or garbage
// frames in turn. So a swap presents only a frame that was drawn since the
// swap before; otherwise the screen keeps the last one, and the call waits
// one 1/60 s frame instead, as a swap waiting for the retrace would, so the
// hold does not become a busy loop.
//
// (Drawing into a framebuffer of the layer's own and copying it to the back
// buffer on every swap shows the same, but the copy cost about a fifth of
// the frame rate under Mesa's software GL: see bench/README-fps.md.)
//
// The swaps keep the pace of 60 frames a second (frame_pacer.h): by the
// retrace where the display's refresh is a whole multiple of 60 Hz and the
// driver takes the swap interval, by deadlines everywhere else.
#include "frame_pacer.h"
#include "layer_hooks.h"
#include "presentation.h"

#include <cerrno>
#include <chrono>
#include <ctime>

namespace telvo::sdl {
namespace {

using pace::FramePacer;
using pace::kShowFramesPerSecond;
using Micros = FramePacer::Micros;

Micros NowUs()
{
    using namespace std::chrono;
    return static_cast<Micros>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// steady_clock is CLOCK_MONOTONIC: sleeping to an absolute time on it
// neither drifts nor adds up the wake-up latencies.
void SleepUntil(Micros at)
{
    timespec ts{static_cast<time_t>(at / 1'000'000), static_cast<long>(at % 1'000'000) * 1000};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

int RefreshOf(const Window& w)
{
    int display = SDL_GetWindowDisplayIndex(SdlWindowOf(w));
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) != 0)
        return 0;
    return mode.refresh_rate;
}

pace::SwapPace swapPace;

// How the swaps go on this window system.
pace::SwapMode ModeOfSwaps()
{
    if (Hooks().unpaced)
        return pace::SwapMode::kUnpaced;
    if (SDL_strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0) {
        // A Wayland compositor has no retrace to wait for. SDL's Wayland
        // driver stands in for a swap interval by waiting, before each swap,
        // for the compositor's frame callback (up to ten frames), and a
        // compositor sends those only as fast as it repaints the window:
        // slower when it is busy or scales the window for a HiDPI screen,
        // never faster than its refresh, so a frame lost to a stall (the
        // sound kit's polls) is never caught up. The deadlines alone pace
        // the swaps there, and the compositor shows the newest frame at
        // each repaint, as it does for a window through Xwayland. (Nothing
        // tears on Wayland, whatever the interval.)
        return pace::SwapMode::kDeadlines;
    }
    return pace::SwapMode::kRetrace;
}

}  // namespace

void PresentFrame(Window& w, bool drawn)
{
    FramePacer* pacer = swapPace.For(winapi::State().currentContext, w.handle, RefreshOf(w), ModeOfSwaps(),
                                     [](int interval) { return SDL_GL_SetSwapInterval(interval) == 0; });
    if (!pacer) {
        if (drawn)
            SDL_GL_SwapWindow(SdlWindowOf(w));
        else
            SleepUntil(NowUs() + 1'000'000 / kShowFramesPerSecond);
        return;
    }
    Micros at = pacer->SwapAt(NowUs(), drawn);
    SleepUntil(at);
    if (drawn)
        SDL_GL_SwapWindow(SdlWindowOf(w));
    pacer->Swapped(NowUs(), drawn);
}

}  // namespace telvo::sdl
