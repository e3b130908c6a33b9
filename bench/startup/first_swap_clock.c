/* Preloaded into a program by the start-up benchmark: at the program's first
 * buffer swap (its first frame; the show swaps through SDL only when it has
 * drawn), finishes the GL's work and writes the milliseconds since
 * TELVO_BENCH_START_NS (CLOCK_REALTIME, set just before the program was
 * started) to the file TELVO_BENCH_OUT. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

void SDL_GL_SwapWindow(void* window)
{
    static int swapped;
    void (*real)(void*) = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    real(window);
    if (swapped++)
        return;
    void (*finish)(void) = (void (*)(void))dlsym(RTLD_DEFAULT, "glFinish");
    if (finish)
        finish();
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const char* start = getenv("TELVO_BENCH_START_NS");
    const char* out = getenv("TELVO_BENCH_OUT");
    if (!start || !out)
        return;
    double ms = ((double)now.tv_sec * 1e9 + (double)now.tv_nsec - strtod(start, NULL)) / 1e6;
    FILE* f = fopen(out, "w");
    if (!f)
        return;
    fprintf(f, "%.1f\n", ms);
    fclose(f);
}
