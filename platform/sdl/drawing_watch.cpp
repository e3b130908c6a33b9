// Whether anything was drawn since the last swap. The program's loop swaps on
// every idle pass, drawn or not (the hold between two pictures draws
// nothing): SwapBuffers presents only drawn frames, and the frame log tells
// the two apart. The program is linked with
// the GL calls that change a framebuffer's contents wrapped (-Wl,--wrap, see
// CMakeLists.txt): each wrapper notes the drawing and calls the real one.
#include "platform_state.h"

#include <GL/gl.h>

namespace telvo::sdl {
namespace {

bool drawnSinceSwap = false;

}  // namespace

bool DrawnSinceSwap() { return drawnSinceSwap; }
void SetDrawnSinceSwap(bool drawn) { drawnSinceSwap = drawn; }

}  // namespace telvo::sdl

using telvo::sdl::SetDrawnSinceSwap;

extern "C" {

void __real_glClear(GLbitfield mask);
void __real_glBegin(GLenum mode);
void __real_glDrawArrays(GLenum mode, GLint first, GLsizei count);
void __real_glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices);
void __real_glDrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels);
void __real_glCopyPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum type);
void __real_glBitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,
                     const GLubyte* bitmap);
void __real_glCallList(GLuint list);
void __real_glCallLists(GLsizei n, GLenum type, const GLvoid* lists);

void __wrap_glClear(GLbitfield mask)
{
    SetDrawnSinceSwap(true);
    __real_glClear(mask);
}

void __wrap_glBegin(GLenum mode)
{
    SetDrawnSinceSwap(true);
    __real_glBegin(mode);
}

void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    SetDrawnSinceSwap(true);
    __real_glDrawArrays(mode, first, count);
}

void __wrap_glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices)
{
    SetDrawnSinceSwap(true);
    __real_glDrawElements(mode, count, type, indices);
}

void __wrap_glDrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels)
{
    SetDrawnSinceSwap(true);
    __real_glDrawPixels(width, height, format, type, pixels);
}

void __wrap_glCopyPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum type)
{
    SetDrawnSinceSwap(true);
    __real_glCopyPixels(x, y, width, height, type);
}

void __wrap_glBitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,
                     const GLubyte* bitmap)
{
    SetDrawnSinceSwap(true);
    __real_glBitmap(width, height, xorig, yorig, xmove, ymove, bitmap);
}

// A display list may hold any of the above.
void __wrap_glCallList(GLuint list)
{
    SetDrawnSinceSwap(true);
    __real_glCallList(list);
}

void __wrap_glCallLists(GLsizei n, GLenum type, const GLvoid* lists)
{
    SetDrawnSinceSwap(true);
    __real_glCallLists(n, type, lists);
}

}  // extern "C"
