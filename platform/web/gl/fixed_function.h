// OpenGL 1.1 over WebGL: the calls the program makes (fixed_function.cpp,
// glu.cpp), kept as a fixed-function state in C++ and drawn through the
// device (webgl_device.h). Quads are transformed on the CPU and appended
// to one vertex buffer, which goes to WebGL in one draw when something
// that changes how it is drawn comes (another texture, the depth test, the
// viewport, a clear) and at the swap: a frame of the show is a clear and
// two draws.
//
// A call or a value the GL does not carry out is reported once, on the
// page's console (telvo_gl_report), instead of drawing nothing unseen.
#ifndef TELVO_WEB_GL_FIXED_FUNCTION_H
#define TELVO_WEB_GL_FIXED_FUNCTION_H

namespace telvo::web::gl {

// The rendering context: made, in OpenGL's initial state, once the device
// has a WebGL context of that version (2 or 1); current or not, as
// wglMakeCurrent says. GL calls
// without a current context do nothing.
void ContextMade(int webglVersion);
void MakeCurrent(bool current);

// Hands what is still in the vertex buffer to the device: before the swap.
void Flush();

// Multiplies the current matrix by m, computed in double precision
// (gluPerspective's projection).
void MultiplyCurrent(const double m[16]);

// A call or value the GL does not carry out, reported once for each text.
void ReportUnsupported(const char* call, unsigned value);

}  // namespace telvo::web::gl

#endif
