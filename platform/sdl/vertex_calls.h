// The OpenGL 1.1 calls that mean something only between glBegin and glEnd:
// glEnd itself and the calls that give a vertex (its position, or one
// evaluated from a map or an array). The calls that set the current
// colour, normal or texture coordinate are not among them: outside a
// glBegin they set state, and they keep doing so while the drawing is
// dropped (layer_hooks.h). One entry each, VERTEX_CALL(name, (parameters),
// (arguments)); vertex_drop.cpp wraps every one, and
// platform/sdl/CMakeLists.txt reads the names from this file for the link
// options, as platform/winapi does for drawing_calls.h.
//
// No include guard: included once per use, with VERTEX_CALL defined.

VERTEX_CALL(glEnd, (void), ())
VERTEX_CALL(glVertex2d, (GLdouble x, GLdouble y), (x, y))
VERTEX_CALL(glVertex2f, (GLfloat x, GLfloat y), (x, y))
VERTEX_CALL(glVertex2i, (GLint x, GLint y), (x, y))
VERTEX_CALL(glVertex2s, (GLshort x, GLshort y), (x, y))
VERTEX_CALL(glVertex3d, (GLdouble x, GLdouble y, GLdouble z), (x, y, z))
VERTEX_CALL(glVertex3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))
VERTEX_CALL(glVertex3i, (GLint x, GLint y, GLint z), (x, y, z))
VERTEX_CALL(glVertex3s, (GLshort x, GLshort y, GLshort z), (x, y, z))
VERTEX_CALL(glVertex4d, (GLdouble x, GLdouble y, GLdouble z, GLdouble w), (x, y, z, w))
VERTEX_CALL(glVertex4f, (GLfloat x, GLfloat y, GLfloat z, GLfloat w), (x, y, z, w))
VERTEX_CALL(glVertex4i, (GLint x, GLint y, GLint z, GLint w), (x, y, z, w))
VERTEX_CALL(glVertex4s, (GLshort x, GLshort y, GLshort z, GLshort w), (x, y, z, w))
VERTEX_CALL(glVertex2dv, (const GLdouble* v), (v))
VERTEX_CALL(glVertex2fv, (const GLfloat* v), (v))
VERTEX_CALL(glVertex2iv, (const GLint* v), (v))
VERTEX_CALL(glVertex2sv, (const GLshort* v), (v))
VERTEX_CALL(glVertex3dv, (const GLdouble* v), (v))
VERTEX_CALL(glVertex3fv, (const GLfloat* v), (v))
VERTEX_CALL(glVertex3iv, (const GLint* v), (v))
VERTEX_CALL(glVertex3sv, (const GLshort* v), (v))
VERTEX_CALL(glVertex4dv, (const GLdouble* v), (v))
VERTEX_CALL(glVertex4fv, (const GLfloat* v), (v))
VERTEX_CALL(glVertex4iv, (const GLint* v), (v))
VERTEX_CALL(glVertex4sv, (const GLshort* v), (v))
VERTEX_CALL(glArrayElement, (GLint i), (i))
VERTEX_CALL(glEvalCoord1d, (GLdouble u), (u))
VERTEX_CALL(glEvalCoord1f, (GLfloat u), (u))
VERTEX_CALL(glEvalCoord2d, (GLdouble u, GLdouble v), (u, v))
VERTEX_CALL(glEvalCoord2f, (GLfloat u, GLfloat v), (u, v))
VERTEX_CALL(glEvalCoord1dv, (const GLdouble* u), (u))
VERTEX_CALL(glEvalCoord1fv, (const GLfloat* u), (u))
VERTEX_CALL(glEvalCoord2dv, (const GLdouble* u), (u))
VERTEX_CALL(glEvalCoord2fv, (const GLfloat* u), (u))
VERTEX_CALL(glEvalPoint1, (GLint i), (i))
VERTEX_CALL(glEvalPoint2, (GLint i, GLint j), (i, j))
