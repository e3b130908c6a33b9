/* Preloaded into telvo-record by the recording runs: glGetString(GL_RENDERER)
 * names a graphics card in place of Mesa's software renderer, so that the
 * recorder reads its pictures back through buffer objects, a card's way,
 * while the software renderer still draws them. */
#define _GNU_SOURCE
#include <GL/gl.h>
#include <dlfcn.h>
#include <stddef.h>

const GLubyte* glGetString(GLenum name)
{
    static const GLubyte* (*real)(GLenum);
    if (name == GL_RENDERER)
        return (const GLubyte*)"telvo test card";
    if (!real)
        real = (const GLubyte* (*)(GLenum))dlsym(RTLD_NEXT, "glGetString");
    return real ? real(name) : NULL;
}
