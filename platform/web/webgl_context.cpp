// The program's rendering context: the OpenGL 1.1 of gl/ over the canvas's
// WebGL context, and the swap (platform/winapi/backend.h).
//
// A swap hands the frame to the browser, which shows it at the display's
// next refresh: SwapBuffers waits for the next animation frame, as a
// Windows swap waits for the retrace. On a display faster than 60 Hz it
// lets animation frames pass on the shared pace's schedule
// (platform/pace), so the show keeps the pace it was made for.
#include "fixed_function.h"
#include "frame_pacer.h"
#include "web_layer.h"

extern "C" {
int telvo_page_create_gl(int depthBits);
double telvo_page_wait_frame(void);
void telvo_page_swapped(int drawn);
}

namespace telvo::web {
namespace {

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

namespace telvo::winapi::native {

namespace gl = telvo::web::gl;

bool CreateContext(RenderingContext& c, Window& w)
{
    // The canvas has one WebGL context for its life.
    if (!State().contexts.empty())
        return false;
    int version = telvo_page_create_gl(w.format.depthBits);
    if (version == 0)
        return false;
    gl::ContextMade(version);
    c.native.reset(new NativeContext);
    return true;
}

bool MakeCurrent(RenderingContext&, Window&)
{
    gl::MakeCurrent(true);
    return true;
}

void ReleaseCurrent(Window*) { gl::MakeCurrent(false); }
void DetachContext(Window&) { gl::MakeCurrent(false); }

void Present(Window&, bool drawn)
{
    // A canvas keeps showing its last frame until something is drawn into
    // it again, so a swap with nothing drawn (the hold between two
    // pictures) leaves the screen as it is; it waits all the same.
    gl::Flush();
    telvo::web::WaitForPresent();
    telvo_page_swapped(drawn ? 1 : 0);
}

}  // namespace telvo::winapi::native
