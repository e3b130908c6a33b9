// The program's viewport fitted to a full-screen window of the screen's own
// size (fitted_viewport.cpp).
#ifndef TELVO_SDL_FITTED_VIEWPORT_H
#define TELVO_SDL_FITTED_VIEWPORT_H

namespace telvo::sdl {

// Sets the program's last viewport again, fitted to the current window's
// drawable as it is now (after the window system changed its size).
void RefitViewport();

}  // namespace telvo::sdl

#endif
