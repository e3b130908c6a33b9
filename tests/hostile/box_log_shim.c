/* Preloaded into the program in the hostile runs. Writes the caption and
 * text of every message box to $TELVO_BOX_LOG (one "caption|text" line,
 * line feeds in the text written as \n) before the real box is shown, so a
 * run can check what the user was told; the box itself is answered as a
 * user would, through the X server.
 *
 * Only the leading fields of SDL's message-box record are read; they have
 * kept this order since the call first appeared. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

struct MessageBoxRecordStart {
    uint32_t flags;
    void* window;
    const char* title;
    const char* message;
};

typedef int (*ShowMessageBoxFn)(const struct MessageBoxRecordStart*, int*);

int SDL_ShowMessageBox(const struct MessageBoxRecordStart* box, int* button)
{
    static ShowMessageBoxFn real;
    const char* path = getenv("TELVO_BOX_LOG");
    if (path && *path && box) {
        FILE* f = fopen(path, "a");
        if (f) {
            fputs(box->title ? box->title : "", f);
            fputc('|', f);
            for (const char* p = box->message ? box->message : ""; *p; ++p) {
                if (*p == '\n')
                    fputs("\\n", f);
                else
                    fputc(*p, f);
            }
            fputc('\n', f);
            fclose(f);
        }
    }
    if (!real)
        real = (ShowMessageBoxFn)dlsym(RTLD_NEXT, "SDL_ShowMessageBox");
    return real ? real(box, button) : -1;
}

/* Modules stay loaded until the process ends: the leak checker runs after
 * libraries would have unloaded theirs (the GL driver, for one), and could
 * then neither name nor suppress what they leaked. */
int dlclose(void* handle)
{
    (void)handle;
    return 0;
}
