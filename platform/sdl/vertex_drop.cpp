// The vertex calls of vertex_calls.h, dropped with the drawing while the
// layer's hook says so (DropDrawing, layer_hooks.h): a vertex belongs to the
// drawing of its glBegin, which the drawing watch notes
// (platform/winapi/drawing_watch.cpp). Wrapped at link time as the drawing
// calls are.
#include "windowing.h"

#include <GL/gl.h>

using telvo::winapi::DrawingDropped;

#define VERTEX_CALL(name, parameters, arguments) \
    void __real_##name parameters;               \
    void __wrap_##name parameters                \
    {                                            \
        if (!DrawingDropped())                   \
            __real_##name arguments;             \
    }

extern "C" {
#include "vertex_calls.h"
}

#undef VERTEX_CALL
