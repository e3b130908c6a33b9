/* Preloaded by the first_frame_waits scenario: counts the sleeps the
 * program's main thread takes through nanosleep() (SDL_Delay's way of
 * waiting, as in its polls for a window manager's answer) before its first
 * buffer swap, and at that swap writes "SLEEPS MILLISECONDS" to the file
 * COUNT_WAITS_OUT. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static int swapped;
static long sleeps;
static double sleptMs;

int nanosleep(const struct timespec* request, struct timespec* remaining)
{
    static int (*real)(const struct timespec*, struct timespec*);
    if (!real)
        real = (int (*)(const struct timespec*, struct timespec*))dlsym(RTLD_NEXT, "nanosleep");
    if (!swapped && gettid() == getpid() && request) {
        ++sleeps;
        sleptMs += (double)request->tv_sec * 1e3 + (double)request->tv_nsec / 1e6;
    }
    return real(request, remaining);
}

void SDL_GL_SwapWindow(void* window)
{
    void (*real)(void*) = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    real(window);
    if (swapped++)
        return;
    const char* out = getenv("COUNT_WAITS_OUT");
    FILE* f = out ? fopen(out, "w") : NULL;
    if (!f)
        return;
    fprintf(f, "%ld %.0f\n", sleeps, sleptMs);
    fclose(f);
}
