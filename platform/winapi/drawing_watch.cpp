// Whether anything was drawn since the last swap. The program's loop swaps on
// every idle pass, drawn or not (the hold between two pictures draws
// nothing): a swap presents only drawn frames where the backend needs that,
// and the frame logs tell the two apart. The program is linked with the
// OpenGL 1.1 calls that write to a framebuffer (drawing_calls.h) wrapped
// with -Wl,--wrap. The linker wraps only the references in the program's own
// objects and static libraries: what a shared library draws itself (GLU's
// quadrics, say) goes unnoticed, and so do calls made through pointers from
// a GetProcAddress.
//
// The same wrappers drop the drawing while a backend's hook says so
// (SetDrawingDropped): the calls still count as drawing, but do not reach
// the GL.
#include "windowing.h"

#include <GL/gl.h>

using telvo::winapi::DrawingDropped;
using telvo::winapi::SetDrawnSinceSwap;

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

extern "C" {
#include "drawing_calls.h"
}

#undef DRAWING_CALL
