// The SDL backend's own part of a window and of a rendering context
// (platform/winapi/backend.h): the SDL window behind the program's, and the
// SDL GL context behind its rendering context.
#ifndef TELVO_SDL_SDL_WINDOW_H
#define TELVO_SDL_SDL_WINDOW_H

#include "windowing.h"

#include <SDL.h>

#include <memory>

namespace telvo::winapi {

struct NativeWindow {
    struct Destroy {
        void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    };
    std::unique_ptr<SDL_Window, Destroy> sdl;
    bool fullscreenMode = false;  // full screen in the changed display mode
    int fullScreenRetries = 0;    // asked again for full screen (fitted mode)
    // The outer size the program asked for: a frame, once the window
    // manager has put one around the mapped window, comes off it.
    int outerWidth = 0;
    int outerHeight = 0;
};

struct NativeContext {
    SDL_GLContext context = nullptr;
    bool swapIntervalSet = false;
};

}  // namespace telvo::winapi

namespace telvo::sdl {

using winapi::Window;

inline SDL_Window* SdlWindowOf(const Window& w) { return w.native ? w.native->sdl.get() : nullptr; }
// The window of an SDL window id, null for none of ours.
Window* FindWindowOfSdl(Uint32 sdlWindowId);

}  // namespace telvo::sdl

#endif
