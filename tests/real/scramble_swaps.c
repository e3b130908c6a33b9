/* Preloaded into the program by the real runs: after every buffer swap it
 * fills the window's back buffer with magenta, as a driver may leave it
 * anything at all (OpenGL leaves its content undefined after a swap). A
 * program that swaps without drawing then shows magenta. With
 * SCRAMBLE_COUNT=path, the number of buffers it scrambled is written to path
 * at exit. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

/* The few GL types and constants needed are declared here, so the build needs no GL headers. */
typedef unsigned int GLenum;
typedef unsigned int GLbitfield;
typedef unsigned int GLuint;
typedef int GLint;
typedef float GLfloat;
typedef unsigned char GLboolean;

#define GL_COLOR_BUFFER_BIT 0x00004000
#define GL_SCISSOR_TEST 0x0C11
#define GL_COLOR_CLEAR_VALUE 0x0C22
#define GL_COLOR_WRITEMASK 0x0C23
#define GL_DRAW_FRAMEBUFFER 0x8CA9
#define GL_DRAW_FRAMEBUFFER_BINDING 0x8CA6

typedef void (*SwapFn)(void* window);

/* Looks among the symbols already loaded first, then asks GLX; NULL when neither can answer. The
   GLX lookup is repeated until it succeeds. */
static void* Gl(const char* name)
{
    typedef void* (*GetProc)(const char*);
    static GetProc getProc;
    if (!getProc)
        getProc = (GetProc)dlsym(RTLD_DEFAULT, "glXGetProcAddressARB");
    void* f = dlsym(RTLD_DEFAULT, name);
    return f ? f : (getProc ? getProc(name) : NULL);
}

static void Scramble(void)
{
    void (*getIntegerv)(GLenum, GLint*) = (void (*)(GLenum, GLint*))Gl("glGetIntegerv");
    void (*getFloatv)(GLenum, GLfloat*) = (void (*)(GLenum, GLfloat*))Gl("glGetFloatv");
    void (*getBooleanv)(GLenum, GLboolean*) = (void (*)(GLenum, GLboolean*))Gl("glGetBooleanv");
    GLboolean (*isEnabled)(GLenum) = (GLboolean(*)(GLenum))Gl("glIsEnabled");
    void (*enable)(GLenum) = (void (*)(GLenum))Gl("glEnable");
    void (*disable)(GLenum) = (void (*)(GLenum))Gl("glDisable");
    void (*clearColor)(GLfloat, GLfloat, GLfloat, GLfloat) =
        (void (*)(GLfloat, GLfloat, GLfloat, GLfloat))Gl("glClearColor");
    void (*colorMask)(GLboolean, GLboolean, GLboolean, GLboolean) =
        (void (*)(GLboolean, GLboolean, GLboolean, GLboolean))Gl("glColorMask");
    void (*clear)(GLbitfield) = (void (*)(GLbitfield))Gl("glClear");
    void (*bindFramebuffer)(GLenum, GLuint) = (void (*)(GLenum, GLuint))Gl("glBindFramebuffer");
    /* glBindFramebuffer is left out of this check: without it the clear simply goes to whatever is
       bound. */
    if (!getIntegerv || !getFloatv || !getBooleanv || !isEnabled || !enable || !disable || !clearColor || !colorMask ||
        !clear)
        return;

    /* Stays 0 if the driver does not know the query. A program may swap with its own framebuffer
       bound, and the clear would then spoil that one instead of the window's. */
    GLint drawing = 0;
    getIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawing);
    if (drawing && bindFramebuffer)
        bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    /* The clear obeys the colour mask and the scissor box, so both are opened up for it; a small
       scissor box would otherwise limit the magenta to that rectangle. Everything changed is put
       back, as the program may rely on its state outlasting a swap. */
    GLfloat colour[4];
    GLboolean mask[4];
    getFloatv(GL_COLOR_CLEAR_VALUE, colour);
    getBooleanv(GL_COLOR_WRITEMASK, mask);
    GLboolean scissor = isEnabled(GL_SCISSOR_TEST);
    if (scissor)
        disable(GL_SCISSOR_TEST);
    colorMask(1, 1, 1, 1);
    clearColor(1, 0, 1, 1);
    clear(GL_COLOR_BUFFER_BIT);
    clearColor(colour[0], colour[1], colour[2], colour[3]);
    colorMask(mask[0], mask[1], mask[2], mask[3]);
    if (scissor)
        enable(GL_SCISSOR_TEST);
    if (drawing && bindFramebuffer)
        bindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)drawing);
}

static unsigned long scrambled;

static void WriteCount(void)
{
    const char* path = getenv("SCRAMBLE_COUNT");
    FILE* f = path && *path ? fopen(path, "w") : NULL;
    if (!f)
        return;
    fprintf(f, "%lu\n", scrambled);
    fclose(f);
}

/* Takes the place of SDL's function of the same name, and finds the real one as the next
   definition in the load order. */
void SDL_GL_SwapWindow(void* window)
{
    static SwapFn real;
    if (!real) {
        real = (SwapFn)dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
        /* Registered once, at the first swap, so a program that never swaps writes no count file. */
        atexit(WriteCount);
    }
    if (real)
        real(window);
    /* Has to follow the real swap: before it, the magenta itself would be presented. */
    Scramble();
    scrambled++;
}
