// Whether anything was drawn since the last swap. The program's loop swaps on
// every idle pass, drawn or not (the hold between two pictures draws
// nothing): SwapBuffers presents only drawn frames, and the frame log tells
// the two apart. The program is linked with the OpenGL 1.1 calls that write
// to a framebuffer (drawing_calls.h) wrapped with -Wl,--wrap. The linker
// wraps only the references in the program's own objects and static
// libraries: what a shared library draws itself (GLU's quadrics, say) goes
// unnoticed, and so do calls made through pointers from a GetProcAddress.
//
// The same wrappers drop the drawing while the layer is told to
// (DropDrawing in layer_hooks.h): then neither the drawing calls nor the
// vertex calls of vertex_calls.h reach the GL.
#include "layer_hooks.h"
#include "platform_state.h"

#include <GL/gl.h>

namespace telvo::sdl {
namespace {

bool drawnSinceSwap = false;

}  // namespace

bool DrawnSinceSwap() { return drawnSinceSwap; }
void SetDrawnSinceSwap(bool drawn) { drawnSinceSwap = drawn; }

}  // namespace telvo::sdl

using telvo::sdl::DrawingDropped;
using telvo::sdl::SetDrawnSinceSwap;

// Each wrapper notes the drawing and calls the real one, unless the drawing
// is dropped.
#define DRAWING_CALL(name, parameters, arguments) \
    void __real_##name parameters;                \
    void __wrap_##name parameters                 \
    {                                             \
        SetDrawnSinceSwap(true);                  \
        if (!DrawingDropped())                    \
            __real_##name arguments;              \
    }
// A vertex belongs to the drawing of its glBegin, noted there.
#define VERTEX_CALL(name, parameters, arguments) \
    void __real_##name parameters;               \
    void __wrap_##name parameters                \
    {                                            \
        if (!DrawingDropped())                   \
            __real_##name arguments;             \
    }

extern "C" {
#include "drawing_calls.h"
#include "vertex_calls.h"
}

#undef DRAWING_CALL
#undef VERTEX_CALL
