// The OpenGL 1.1 calls that write to a framebuffer on their own: everything
// the program draws goes through one of them (vertices only between glBegin
// and glEnd, display lists through glCallList/glCallLists). One entry each,
// DRAWING_CALL(name, (parameters), (arguments)). drawing_watch.cpp wraps
// every one, and CMakeLists.txt beside it reads the names from this file for
// the link options (-Wl,--wrap=name) that route the program's calls through
// the wrappers, in every backend that links the watch.
//
// No include guard: included once per use, with DRAWING_CALL defined.

DRAWING_CALL(glClear, (GLbitfield mask), (mask))
DRAWING_CALL(glAccum, (GLenum op, GLfloat value), (op, value))
DRAWING_CALL(glBegin, (GLenum mode), (mode))
DRAWING_CALL(glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))
DRAWING_CALL(glDrawElements, (GLenum mode, GLsizei count, GLenum type, const GLvoid* indices),
             (mode, count, type, indices))
DRAWING_CALL(glDrawPixels, (GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels),
             (width, height, format, type, pixels))
DRAWING_CALL(glCopyPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum type), (x, y, width, height, type))
DRAWING_CALL(glBitmap,
             (GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,
              const GLubyte* bitmap),
             (width, height, xorig, yorig, xmove, ymove, bitmap))
DRAWING_CALL(glRectd, (GLdouble x1, GLdouble y1, GLdouble x2, GLdouble y2), (x1, y1, x2, y2))
DRAWING_CALL(glRectf, (GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2), (x1, y1, x2, y2))
DRAWING_CALL(glRecti, (GLint x1, GLint y1, GLint x2, GLint y2), (x1, y1, x2, y2))
DRAWING_CALL(glRects, (GLshort x1, GLshort y1, GLshort x2, GLshort y2), (x1, y1, x2, y2))
DRAWING_CALL(glRectdv, (const GLdouble* v1, const GLdouble* v2), (v1, v2))
DRAWING_CALL(glRectfv, (const GLfloat* v1, const GLfloat* v2), (v1, v2))
DRAWING_CALL(glRectiv, (const GLint* v1, const GLint* v2), (v1, v2))
DRAWING_CALL(glRectsv, (const GLshort* v1, const GLshort* v2), (v1, v2))
DRAWING_CALL(glEvalMesh1, (GLenum mode, GLint i1, GLint i2), (mode, i1, i2))
DRAWING_CALL(glEvalMesh2, (GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2), (mode, i1, i2, j1, j2))
// A display list may hold any of the above.
DRAWING_CALL(glCallList, (GLuint list), (list))
DRAWING_CALL(glCallLists, (GLsizei n, GLenum type, const GLvoid* lists), (n, type, lists))
